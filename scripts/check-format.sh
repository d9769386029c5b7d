#!/usr/bin/env bash
# Checks that every C++ file git lists is formatted as .clang-format says; lists the ones that are not.
# Usage: scripts/check-format.sh   (exit 1 when a file needs formatting; `make format` formats them all)
set -euo pipefail
cd "$(dirname "$0")/.."
# clang-format takes 100 files a run, spread over the cores: starting it once a file cost most of the check's time.
# Each file it finds unformatted it names as "FILE:LINE:COL: error: ...".
status=0
report=$(git ls-files -z '*.cpp' '*.h' | xargs -0 -n 100 -P "$(nproc)" clang-format --dry-run -Werror 2>&1) ||
    status=$?
unformatted=$(printf '%s\n' "$report" | grep -E '^[^ :]+:[0-9]+:[0-9]+: (error|warning):' | cut -d: -f1 | sort -u) ||
    true
if [ -n "$unformatted" ]; then
    printf 'not formatted (run make format): %s\n' $unformatted
    exit 1
fi
if [ "$status" -ne 0 ]; then
    printf 'clang-format failed:\n%s\n' "$report" >&2
    exit 1
fi
echo "all files formatted"
