#!/usr/bin/env bash
# Benchmarks the real program against bare Qt, group by group:
#   start-up:        bench_baseline_window (an empty 657 x 556 window, one paint) and
#                    bench_baseline_form (the window's widgets without behaviour,
#                    one paint) vs bench_startup (the real window, quit after its
#                    first paint), on a real X server (Xvfb);
#   Print Support linked: bench_baseline_form vs bench_baseline_form_printsupport
#                    (the same with Qt Print Support loaded at start): what start-up
#                    would gain from loading it only at the first print (Xvfb);
#   Network linked:  bench_baseline_form and bench_baseline_form_printsupport vs
#                    bench_baseline_form_network (Qt Print Support and Qt Network
#                    loaded at start, as the program links them) (Xvfb);
#   receipt to PDF:  bench_baseline_pdf (one QPdfWriter page of 33 lines, no window),
#                    bench_baseline_window_pdf and bench_baseline_form_pdf (the empty
#                    window or the bare widgets painted once, then one QPrinter page
#                    of 33 lines in the receipt's faces) vs bench_receipt (the
#                    typical receipt typed with real key events into the real
#                    window, printed through the real print path), all offscreen.
# bench/measure.py runs them: after one warm-up run of each program the programs of
# a group run in turn (A B C A B C ...); it prints the median wall time, CPU time
# (user + system) and peak resident memory of each program and the ratio of the
# program's medians to each floor of its group. Nothing is asserted.
#
#   bench/run.sh [RUNS]      default: 15 runs; built with the bench preset in build-bench/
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
  bench_baseline_form_printsupport bench_baseline_form_network \
  bench_baseline_pdf bench_baseline_window_pdf bench_baseline_form_pdf bench_receipt >/dev/null

# shellcheck source=bench/xvfb.sh
. "$here/bench/xvfb.sh"
# shellcheck source=bench/seal.sh
. "$here/bench/seal.sh"
bench_start_xvfb
bench_seal "$work"

XDG_RUNTIME_DIR="$work" python3 "$here/bench/measure.py" "$runs" "$display" "$work" "$build/bench"
