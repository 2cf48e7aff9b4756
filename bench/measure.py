#!/usr/bin/env python3
"""Runs the benchmark groups of bench/run.sh or bench/print-run.sh and prints their medians.

    measure.py RUNS DISPLAY WORK_DIR BIN_DIR             start-up, receipt to PDF
    measure.py RUNS DISPLAY WORK_DIR BIN_DIR print N     the print button, N queues

Each group is its floors and then the program measured against them. After one
warm-up run of each program of a group the programs run in turn (A B A B ... or
A B C A B C ...); the median wall time, CPU time (user + system) and peak resident
memory of each are printed, and the ratio of the program's medians to each floor's.
The print groups run beside a scheduler of their own (bench/print-run.sh): the jobs
in its queues are counted before and after each group, and a group whose runs did
not make exactly one job each (or, for the dialog, none) stops the measurement.
Nothing is asserted about the figures.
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


def queued_jobs():
    """The jobs that the scheduler of CUPS_SERVER holds in its queues."""
    out = subprocess.run(["lpstat", "-o"], check=True, capture_output=True, text=True).stdout
    return len(out.splitlines())


def run_group(name, floors, measured, env, runs, jobs_per_run=None):
    members = floors + [measured]
    before = queued_jobs() if jobs_per_run is not None else 0
    for argv in members:  # warm-up: page cache, font cache
        measure(argv, env)
    results = {argv: [] for argv in members}
    for _ in range(runs):
        for argv in members:
            results[argv].append(measure(argv, env))
    if jobs_per_run is not None:
        made = queued_jobs() - before
        expected = jobs_per_run * (runs + 1) * len(members)
        if made != expected:
            sys.exit(f"{name}: {made} jobs in the queues, expected {expected}")
    med = {k: [statistics.median(r[i] for r in v) for i in range(3)]
           for k, v in results.items()}
    for argv in members:
        wall, cpu, rss = med[argv]
        # The program and its mode (an output file's path says nothing).
        words = [os.path.basename(argv[0])] + [a for a in argv[1:] if "/" not in a]
        label = f"{name}: {' '.join(words)}"
        print(f"{label:60} {wall * 1000:9.1f} {cpu * 1000:9.1f} {rss:9.0f}")
    for floor in floors:
        ratio = "".join(f" {m / base:6.2f}" for m, base in zip(med[measured], med[floor]))
        label = f"  {os.path.basename(measured[0])} / {os.path.basename(floor[0])}"
        print(f"{label:60} {'':29}   {ratio}")
    if jobs_per_run:
        print(f"  each of the {(runs + 1) * len(members)} runs made one job")
    sys.stdout.flush()


def main():
    runs, display, work, bin_dir = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    print_queues = int(sys.argv[6]) if len(sys.argv) == 7 and sys.argv[5] == "print" else None
    # The receipt's locale, as the tests use it.
    x11 = dict(os.environ, LC_ALL="sv_SE.UTF-8", QT_QPA_PLATFORM="xcb", DISPLAY=":" + display)
    # The receipt's print asks the print system first: it finds none (nothing listens on
    # this socket) and offers the file, as on a machine without one.
    offscreen = dict(os.environ, LC_ALL="sv_SE.UTF-8", QT_QPA_PLATFORM="offscreen",
                     CUPS_SERVER=os.path.join(work, "no-scheduler.sock"))
    pdf = os.path.join(work, "out.pdf")

    def program(name, *args):
        return (os.path.join(bin_dir, name),) + args

    # Each group: its floors, then the program measured against them, its display,
    # and how many jobs each run hands to the scheduler (None: no scheduler).
    if print_queues is None:
        groups = [
            ("start-up",
             [program("bench_baseline_window"), program("bench_baseline_form")],
             program("bench_startup"), x11, None),
            ("Print Support linked",
             [program("bench_baseline_form")],
             program("bench_baseline_form_printsupport"), x11, None),
            ("Network linked",
             [program("bench_baseline_form"), program("bench_baseline_form_printsupport")],
             program("bench_baseline_form_network"), x11, None),
            ("receipt to PDF",
             [program("bench_baseline_pdf", pdf), program("bench_baseline_window_pdf", pdf),
              program("bench_baseline_form_pdf", pdf)],
             program("bench_receipt", pdf), offscreen, None),
        ]
    else:
        queue_count = f"{print_queues} queue" + ("s" if print_queues != 1 else "")
        groups = [
            (f"click to dialog, {queue_count}",
             [program("bench_baseline_form_print", "dialog")],
             program("bench_print", "dialog"), x11, 0),
            (f"click to queue, {queue_count}",
             [program("bench_baseline_form_print", "queue")],
             program("bench_print", "queue"), x11, 1),
        ]
    print(f"{runs} runs of each, in turn, after one warm-up run; medians")
    print(f"{'':60} {'wall ms':>9} {'CPU ms':>9} {'peak KiB':>9}   "
          f"{'wall':>6} {'CPU':>6} {'memory':>6}")
    for name, floors, measured, env, jobs_per_run in groups:
        run_group(name, floors, measured, env, runs, jobs_per_run)


if __name__ == "__main__":
    main()
