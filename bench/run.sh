#!/usr/bin/env bash
# Benchmarks the real program against bare Qt, group by group:
#   start-up:        bench_baseline_window (an empty 657 x 556 window, one paint),
#                    bench_baseline_form (the window's widgets without behaviour,
#                    one paint) and bench_baseline_form_printsupport (the same with
#                    Qt Print Support linked, as the program links it for its print
#                    button: the fair floor) vs bench_startup (the real window, quit
#                    after its first paint), on a real X server (Xvfb);
#   Print Support linked: bench_baseline_form vs bench_baseline_form_printsupport:
#                    what start-up would gain from loading it only at the first
#                    print (Xvfb);
#   receipt to PDF:  bench_baseline_pdf (one QPdfWriter page of 33 lines, no window),
#                    bench_baseline_window_pdf and bench_baseline_form_pdf (the empty
#                    window or the bare widgets painted once, then one QPrinter page
#                    of 33 lines in the receipt's faces) vs bench_receipt (the
#                    typical receipt typed with real key events into the real
#                    window, printed through the real print path), all offscreen.
# bench/measure.py runs them: after one warm-up run of each program a group runs in
# rounds, each program once a round and the last floor twice, in a shuffled order; it
# prints the median wall time, CPU time (user + system) and peak resident memory of
# each program, the ratio of the program's medians to each floor of its group, and the
# median of the per-round ratios to the last floor with its 95 % interval, beside the
# same for the last floor against itself (the noise). Nothing is asserted.
#
#   bench/run.sh [RUNS]      default: 15 rounds; built with the bench preset in build-bench/
#   BENCH_ALSO=/copy/of/an/older/bench_startup bench/run.sh 200
#                            measures an older start-up beside the program, paired
#
# The print button (click to the printer dialog's first paint, click to the job in
# the queue, against the same window in bare Qt, with 1 and with 50 queues beside a
# private scheduler; needs root) has a command of its own:
#
#   bench/print-run.sh [RUNS]    default: 30 runs
#
# Needs: Xvfb (package xvfb), python3 (for wait4(): microsecond CPU times and the
# peak resident set of each run).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/preset.sh
. "$here/tools/preset.sh"
runs="${1:-15}"
build="$here/build-bench" # the bench preset's folder
[ "$runs" -ge 10 ] || { echo "at least 10 runs" >&2; exit 2; }

zelvur_configure bench >/dev/null
zelvur_build bench --target bench_baseline_window bench_baseline_form bench_startup \
  bench_baseline_form_printsupport \
  bench_baseline_pdf bench_baseline_window_pdf bench_baseline_form_pdf bench_receipt >/dev/null

# shellcheck source=bench/xvfb.sh
. "$here/bench/xvfb.sh"
# shellcheck source=bench/seal.sh
. "$here/bench/seal.sh"
bench_start_xvfb
bench_seal "$work"

XDG_RUNTIME_DIR="$work" python3 "$here/bench/measure.py" "$runs" "$display" "$work" "$build/bench"
