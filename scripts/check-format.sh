#!/usr/bin/env bash
# Checks that every C++ file git lists is formatted as .clang-format says; lists the ones that are not.
# Usage: scripts/check-format.sh   (exit 1 when a file needs formatting; `make format` formats them all)
set -euo pipefail
cd "$(dirname "$0")/.."
unformatted=()
while IFS= read -r -d '' file; do
    if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done < <(git ls-files -z '*.cpp' '*.h')
if ((${#unformatted[@]})); then
    printf 'not formatted (run make format): %s\n' "${unformatted[@]}"
    exit 1
fi
echo "all files formatted"
