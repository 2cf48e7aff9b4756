#!/usr/bin/env bash
# Checks that every C++ source in git follows the committed .clang-format; prints the
# places that do not and fails. Fix them with: clang-format -i FILE...
#
#   tools/check-format.sh [CLANG_FORMAT]     default: clang-format-14, else clang-format
#
# Exit status: 0 when the tree is formatted, 1 when it is not, 77 (skipped) without
# clang-format or outside a git checkout.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool=${1:-}
if [ -z "$tool" ] || [ ! -x "$(command -v "$tool" 2>/dev/null)" ]; then
    tool=$(command -v clang-format-14 || command -v clang-format || true)
fi
[ -n "$tool" ] || {
    echo "SKIP: clang-format is not installed" >&2
    exit 77
}
cd "$here"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || {
    echo "SKIP: not a git checkout" >&2
    exit 77
}
# Tracked and new files alike; a tracked file deleted in the work tree is not there to check.
sources=()
while IFS= read -r -d '' file; do
    [ -f "$file" ] && sources+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
[ ${#sources[@]} -gt 0 ] || exit 0
"$tool" --style=file --dry-run --Werror "${sources[@]}"
echo "${#sources[@]} files follow .clang-format"
