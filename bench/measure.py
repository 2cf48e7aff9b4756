#!/usr/bin/env python3
"""Runs the benchmark groups of bench/run.sh and prints their medians.

    measure.py RUNS DISPLAY WORK_DIR BIN_DIR

Each group is its floors and then the program measured against them. After one
warm-up run of each program of a group the programs run in turn (A B A B ... or
A B C A B C ...); the median wall time, CPU time (user + system) and peak resident
memory of each are printed, and the ratio of the program's medians to each floor's.
Nothing is asserted.
"""
import os
import statistics
import subprocess
import sys
import time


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


def main():
    runs, display, work, bin_dir = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    # The receipt's locale, as the tests use it.
    x11 = dict(os.environ, LC_ALL="sv_SE.UTF-8", QT_QPA_PLATFORM="xcb", DISPLAY=":" + display)
    offscreen = dict(os.environ, LC_ALL="sv_SE.UTF-8", QT_QPA_PLATFORM="offscreen")
    pdf = os.path.join(work, "out.pdf")

    def program(name, *args):
        return (os.path.join(bin_dir, name),) + args

    # Each group: its floors, then the program measured against them.
    groups = [
        ("start-up",
         [program("bench_baseline_window"), program("bench_baseline_form")],
         program("bench_startup"), x11),
        ("receipt to PDF",
         [program("bench_baseline_pdf", pdf), program("bench_baseline_window_pdf", pdf),
          program("bench_baseline_form_pdf", pdf)],
         program("bench_receipt", pdf), offscreen),
    ]
    print(f"{runs} runs of each, in turn, after one warm-up run; medians")
    print(f"{'':44} {'wall ms':>9} {'CPU ms':>9} {'peak KiB':>9}   "
          f"{'wall':>6} {'CPU':>6} {'memory':>6}")
    for name, floors, measured, env in groups:
        members = floors + [measured]
        for argv in members:  # warm-up: page cache, font cache
            measure(argv, env)
        results = {argv: [] for argv in members}
        for _ in range(runs):
            for argv in members:
                results[argv].append(measure(argv, env))
        med = {k: [statistics.median(r[i] for r in v) for i in range(3)]
               for k, v in results.items()}
        for argv in members:
            wall, cpu, rss = med[argv]
            label = f"{name}: {os.path.basename(argv[0])}"
            print(f"{label:44} {wall * 1000:9.1f} {cpu * 1000:9.1f} {rss:9.0f}")
        for floor in floors:
            ratio = "".join(f" {m / base:6.2f}" for m, base in zip(med[measured], med[floor]))
            label = f"  {os.path.basename(measured[0])} / {os.path.basename(floor[0])}"
            print(f"{label:44} {'':29}   {ratio}")


if __name__ == "__main__":
    main()
