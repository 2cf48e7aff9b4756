#!/usr/bin/env bash
# Benchmarks the print button of the real program against the receipt window's
# widgets in bare Qt printing through Qt alone, as whole processes, beside a private
# CUPS scheduler (tests/e2e/with-cups.sh), first with 1 queue and then, beside a fresh
# scheduler, with 50:
#   click to dialog: bench_baseline_form_print dialog (the bare window; its print
#                    button makes a QPrinter and opens a QPrintDialog on it) vs
#                    bench_print dialog (the real window and print path); each ends
#                    at the dialog's first paint;
#   click to queue:  bench_baseline_form_print queue (the dialog accepted as soon as
#                    it is shown, the floors' page through QPrinter and Qt's own
#                    CUPS path) vs bench_print queue (the same, through the program's
#                    own path); each ends once its own code has handed the job to the
#                    scheduler, and every run must have made exactly one job.
# Every queue is the scheduler's cups-pdf queue with the same driver and holds its
# jobs (job-hold-until-default=indefinite): the scheduler takes, spools and keeps each
# job, on either path, and runs no filter or backend for it. All on one Xvfb.
# bench/measure.py runs them in turn (A B A B ...) after one warm-up run of each and
# prints the medians and ratios; nothing is asserted.
#
#   bench/print-run.sh [RUNS]      default: 30 runs; built with the bench preset in build-bench/
#
# Needs root (the scheduler), cups, printer-driver-cups-pdf, Xvfb and python3.
# Exit status 77 (skipped) when this machine cannot host the scheduler.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Beside the scheduler (run by with-cups.sh): the queues, then the measurement.
if [ "${1:-}" = --beside-scheduler ]; then
    queues=$2 runs=$3 display=$4 work=$5 bin=$6
    quiet_lpadmin() { # without its notice that printer drivers are deprecated
        lpadmin "$@" 2>&1 | { grep -v 'drivers are deprecated' >&2 || true; }
    }
    quiet_lpadmin -p "$ZELVUR_CUPS_QUEUE" -o job-hold-until-default=indefinite
    for n in $(seq 2 "$queues"); do
        quiet_lpadmin -p "$(printf 'q%02d' "$n")" -E -v cups-pdf:/ -P "$ZELVUR_CUPS_PPD" \
            -o job-hold-until-default=indefinite
    done
    [ "$(lpstat -v | wc -l)" -eq "$queues" ] || {
        echo "the scheduler does not have $queues queues" >&2
        exit 1
    }
    XDG_RUNTIME_DIR="$work" python3 "$here/bench/measure.py" "$runs" "$display" "$work" "$bin" \
        print "$queues"
    exit
fi

# shellcheck source=tools/preset.sh
. "$here/tools/preset.sh"
runs="${1:-30}"
build="$here/build-bench" # the bench preset's folder
[ "$runs" -ge 10 ] || { echo "at least 10 runs" >&2; exit 2; }

zelvur_configure bench >/dev/null
zelvur_build bench --target bench_baseline_form_print bench_print >/dev/null

# shellcheck source=bench/xvfb.sh
. "$here/bench/xvfb.sh"
# shellcheck source=bench/seal.sh
. "$here/bench/seal.sh"
bench_start_xvfb
bench_seal "$work"

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg)"
for queues in 1 50; do
    "$here/tests/e2e/with-cups.sh" "$here/bench/print-run.sh" --beside-scheduler \
        "$queues" "$runs" "$display" "$work" "$build/bench"
done
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
