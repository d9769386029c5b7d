#!/usr/bin/env bash
# Checks that every C++ file git lists is formatted as .clang-format says; lists the ones that are not.
# Usage: scripts/check-format.sh   (exit 1 when a file needs formatting; `make format` formats them all)
set -euo pipefail
cd "$(dirname "$0")/.."
# One clang-format per file, spread over the cores: the check runs in seconds, not minutes.
unformatted=$(git ls-files -z '*.cpp' '*.h' | xargs -0 -n 40 -P "$(nproc)" sh -c \
    'for f; do clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' _ | sort)
if [ -n "$unformatted" ]; then
    printf 'not formatted (run make format): %s\n' $unformatted
    exit 1
fi
echo "all files formatted"
