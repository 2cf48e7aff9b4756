#!/usr/bin/env bash
# Checks the sources in git: every C++ source follows the committed .clang-format,
# every shell script passes shellcheck and every Python file pyflakes. Prints the
# places that do not and fails. Fix the C++ with the format-fix target
# (cmake --build --preset format-fix) or clang-format -i FILE...
#
#   tools/check-format.sh [CLANG_FORMAT]     default: clang-format-14, else clang-format
#
# Exit status: 0 when everything passes, 1 when something does not, 77 (skipped) when
# the rest passes but a checker is not installed, or outside a git checkout.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || {
    echo "SKIP: not a git checkout" >&2
    exit 77
}

# The files that git knows of, tracked or new (a tracked file deleted in the work tree is
# not there to check), whose name matches one of the patterns or, for a name without a
# dot, whose first line names an interpreter matching the regular expression
# `interpreter` ("" for none). NUL-separated.
collect() {
    local interpreter=$1 file first pattern
    shift
    while IFS= read -r -d '' file; do
        [ -f "$file" ] || continue
        if [[ ${file##*/} != *.* ]]; then
            IFS= read -r first <"$file" || true
            if [ -n "$interpreter" ] && [[ $first =~ ^\#!.*$interpreter ]]; then
                printf '%s\0' "$file"
            fi
            continue
        fi
        for pattern in "$@"; do
            # shellcheck disable=SC2053 # the pattern is a glob on purpose
            if [[ $file == $pattern ]]; then
                printf '%s\0' "$file"
                break
            fi
        done
    done < <(git ls-files -z --cached --others --exclude-standard)
}

failed=0
skipped=0
# Runs a checker over files, unless it is not installed.
check() {
    local what=$1 tool=$2
    shift 2
    if [ -z "$tool" ]; then
        echo "SKIP: $what: no checker installed" >&2
        skipped=1
        return
    fi
    local files=()
    while IFS= read -r -d '' file; do files+=("$file"); done
    [ ${#files[@]} -gt 0 ] || return 0
    if "$tool" "$@" "${files[@]}"; then
        echo "$what: ${#files[@]} files pass $(basename "$tool")"
    else
        failed=1
    fi
}

clang_format=${1:-}
if [ -z "$clang_format" ] || [ ! -x "$(command -v "$clang_format" 2>/dev/null)" ]; then
    clang_format=$(command -v clang-format-14 || command -v clang-format || true)
fi
check "C++" "$clang_format" --style=file --dry-run --Werror < <(collect '' '*.cpp' '*.h')
check "shell" "$(command -v shellcheck || true)" --external-sources \
    < <(collect '(ba)?sh\b' '*.sh')
check "Python" "$(command -v pyflakes3 || command -v pyflakes || true)" \
    < <(collect 'python' '*.py')

[ "$failed" -eq 0 ] || exit 1
[ "$skipped" -eq 0 ] || exit 77
