#!/bin/bash
# Times the edit-build-test loop of docs/development.md ("Where to change what"): for
# each one-line edit, from a build that is up to date, the edit (a comment added at
# the end of one line), `cmake --build --preset dev` and `ctest --preset quick`; then
# the file is put back and built again, untimed. Prints the units compiled, the
# programs and libraries linked, the build's and the tests' seconds and the load.
#
#   tools/loop-times.sh [ROUNDS]     default: 3 rounds of every edit
#
# A file with changes of its own that git has not committed is left alone (its edit
# is skipped). ZELVUR_JOBS sets the build's parallel jobs, as for tools/dev.sh.
set -euo pipefail
export LC_ALL=C # the figures with a decimal point

here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
log=$(mktemp -d)
edited= # the file that carries the edit, put back however the script ends
restore() {
  if [ -n "$edited" ]; then
    cp "$log/original" "$edited"
  fi
  rm -rf "$log"
}
trap restore EXIT

# The file, and the line (a sed pattern) that gets the comment.
edits=(
  "arith/receiptops.cpp|^constexpr double VatFactor = "
  "window/entryorder.cpp|^constexpr EnterStep EnterPath\[\] = {"
  "window/controltable.h|^inline constexpr FontSpec Default{};"
  "print/page/receiptpage.cpp|^constexpr std::size_t MaxItemsPerLine = "
  "app/printmessages.cpp|^constexpr QStringView FailedTitle = "
  "print/delivery/cupsclient.cpp|^void Client::setLimit("
  "print/delivery/cupsanswers.cpp|^JobsAnswer jobsOf("
)

build() {
  cmake --build --preset dev ${ZELVUR_JOBS:+--parallel "$ZELVUR_JOBS"}
}

now() { date +%s.%N; }

cd "$here"
cmake --preset dev >/dev/null
build >/dev/null

printf '%-32s %5s %5s %7s %7s %7s  %s\n' edit units links build tests total load
for ((round = 1; round <= rounds; round++)); do
  for edit in "${edits[@]}"; do
    file=${edit%%|*}
    line=${edit#*|}
    if ! git diff --quiet HEAD -- "$file"; then
      echo "$file: changed and not committed, skipped" >&2
      continue
    fi
    if ! grep -q -- "$line" "$file"; then
      echo "$file: no line matches '$line', skipped" >&2
      continue
    fi
    load=$(cut -d' ' -f1 /proc/loadavg)
    cp "$file" "$log/original"
    edited=$file
    sed -i "0,/$line/s/$line.*/&  \/\/ timed edit/" "$file"
    start=$(now)
    status=0
    build >"$log/build" 2>&1 || status=$?
    built=$(now)
    ctest --preset quick >"$log/tests" 2>&1 || status=$?
    tested=$(now)
    cp "$log/original" "$file"
    edited=
    build >/dev/null 2>&1 || true
    units=$(grep -c 'Building CXX' "$log/build" || true)
    links=$(grep -c 'Linking' "$log/build" || true)
    printf '%-32s %5s %5s %6.1fs %6.1fs %6.1fs  %s%s\n' "$file" "$units" "$links" \
      "$(echo "$built - $start" | bc)" "$(echo "$tested - $built" | bc)" \
      "$(echo "$tested - $start" | bc)" "$load" "$([ "$status" = 0 ] || echo ' FAILED')"
  done
done
