#!/usr/bin/env bash
# Benchmarks the real program against bare Qt, group by group:
#   start-up:        bench_baseline_window (empty 657 x 556 window, one paint)
#                    vs bench_startup (the real window, quit after its first paint),
#                    both on a real X server (Xvfb);
#   receipt to PDF:  bench_baseline_pdf (one QPdfWriter page of 33 lines, no window),
#                    bench_baseline_window_pdf (an empty 657 x 556 window painted
#                    once, then one QPrinter page of 33 lines in the receipt's faces)
#                    vs bench_receipt (the typical receipt typed with real key
#                    events into the real window, printed through the real print
#                    path), all offscreen.
# After one warm-up run of each program the programs of a group run in turn
# (A B A B ... or A B C A B C ...). Prints the median wall time, CPU time (user +
# system) and peak resident memory of each program and the ratio of each median to
# each floor of its group. Nothing is asserted.
#
#   bench/run.sh [RUNS]      default: 15 runs; built with the bench preset in build-bench/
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
zelvur_build bench --target bench_baseline_window bench_startup bench_baseline_pdf \
  bench_baseline_window_pdf bench_receipt >/dev/null

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# One X server for the whole run, so that its start is in no measurement. It writes
# its display number once it accepts clients. -noreset: without it the server resets
# each time a run's program disconnects, and the next run waits for that reset.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -noreset -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 10 display <&"$displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
exec {displayfd}<&-

bin="$build/bench"
XDG_RUNTIME_DIR="$work" python3 - "$runs" "$display" "$work" \
  "$bin/bench_baseline_window" "$bin/bench_startup" \
  "$bin/bench_baseline_pdf" "$bin/bench_baseline_window_pdf" "$bin/bench_receipt" <<'PY'
import os, statistics, subprocess, sys, time

runs, display, work = int(sys.argv[1]), sys.argv[2], sys.argv[3]
base_window, startup, base_pdf, base_window_pdf, receipt = sys.argv[4:9]
# The receipt's locale, as the tests use it.
x11 = dict(os.environ, LC_ALL="sv_SE.UTF-8", QT_QPA_PLATFORM="xcb", DISPLAY=":" + display)
offscreen = dict(os.environ, LC_ALL="sv_SE.UTF-8", QT_QPA_PLATFORM="offscreen")
pdf = os.path.join(work, "out.pdf")

def measure(argv, env):
    """Wall seconds, CPU seconds and peak resident KiB of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} failed ({proc.returncode}):\n{err}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss

# Each group: its floors first, then the program measured against them.
groups = [
    ("start-up", [(base_window,)], (startup,), x11),
    ("receipt to PDF", [(base_pdf, pdf), (base_window_pdf, pdf)], (receipt, pdf), offscreen),
]
print(f"{runs} runs of each, in turn, after one warm-up run; medians")
print(f"{'':40} {'wall ms':>9} {'CPU ms':>9} {'peak KiB':>9}   {'wall':>6} {'CPU':>6} {'memory':>6}")
for name, floors, program, env in groups:
    members = floors + [program]
    for argv in members:  # warm-up: page cache, font cache
        measure(argv, env)
    results = {argv: [] for argv in members}
    for _ in range(runs):
        for argv in members:
            results[argv].append(measure(argv, env))
    med = {k: [statistics.median(r[i] for r in v) for i in range(3)] for k, v in results.items()}
    for argv in members:
        wall, cpu, rss = med[argv]
        label = f"{name}: {os.path.basename(argv[0])}"
        print(f"{label:40} {wall * 1000:9.1f} {cpu * 1000:9.1f} {rss:9.0f}")
    for floor in floors:
        ratio = "".join(f" {m / base:6.2f}" for m, base in zip(med[program], med[floor]))
        label = f"  {os.path.basename(program[0])} / {os.path.basename(floor[0])}"
        print(f"{label:40} {'':29}   {ratio}")
PY
