#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 and runs each for a bounded time on a
# copy of its committed seed corpus (the corpus in the repository is not changed).
#   fuzz/run.sh [BUILD_DIR [SECONDS]]     defaults: build-fuzz, 30 seconds per target
# Exits non-zero as soon as a target fails; the input that broke it is kept under
# BUILD_DIR/findings/.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${1:-$here/build-fuzz}"
seconds="${2:-30}"
targets=(parse_amount amount_round_trip format_amount)

# The same configuration as `cmake --preset fuzz`, in BUILD_DIR. A folder configured
# from another source folder (fuzz/ on its own, as it once was) is configured afresh.
fresh=()
if [ -f "$build/CMakeCache.txt" ] &&
  ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$here" "$build/CMakeCache.txt"; then
  fresh=(--fresh)
fi
if [ ! -f "$build/CMakeCache.txt" ] || [ ${#fresh[@]} -gt 0 ]; then
  cmake "${fresh[@]}" -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVUR_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++-14
fi
cmake --build "$build" --parallel "${ZELVUR_JOBS:-$(nproc)}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/findings"

for target in "${targets[@]}"; do
  mkdir "$work/$target"
  cp "$here/fuzz/corpus/$target/"* "$work/$target/"
  echo "fuzz_$target: ${seconds} s on $(ls "$work/$target" | wc -l) seed inputs"
  # Findings of ASan/UBSan or of the target's own checks abort the run with a
  # non-zero exit; the fuzzer writes the input to findings/.
  if ! ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$work/$target" >"$work/$target.log" 2>&1; then
    tail -n 60 "$work/$target.log"
    echo "fuzz_$target FAILED; input kept in $build/findings/" >&2
    exit 1
  fi
  grep -E '^(stat::number_of_executed_units|Done )' "$work/$target.log" || true
done
echo "fuzzing: ${#targets[@]} targets clean"
