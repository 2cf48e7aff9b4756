#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 (the fuzz preset, in build-fuzz/) and
# runs each for a bounded time on a copy of its committed seed corpus (the corpus in
# the repository is not changed).
#   fuzz/run.sh [SECONDS]     default: 30 seconds per target
# Exits non-zero as soon as a target fails; the input that broke it is kept under
# build-fuzz/findings/.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/preset.sh
. "$here/tools/preset.sh"
build="$here/build-fuzz" # the fuzz preset's folder
seconds="${1:-30}"
targets=(parse_amount amount_round_trip format_amount)

zelvur_configure fuzz
zelvur_build fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/findings"

for target in "${targets[@]}"; do
  mkdir "$work/$target"
  cp "$here/fuzz/corpus/$target/"* "$work/$target/"
  seeds=("$work/$target"/*)
  echo "fuzz_$target: ${seconds} s on ${#seeds[@]} seed inputs"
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
