#!/usr/bin/env python3
"""Runs the benchmark groups of bench/run.sh or bench/print-run.sh and prints their medians.

    measure.py RUNS DISPLAY WORK_DIR BIN_DIR             start-up, receipt to PDF
    measure.py RUNS DISPLAY WORK_DIR BIN_DIR print N     the print button, N queues

Each group is its floors and then the program measured against them. After one
warm-up run of each, the group runs in rounds: in each round every program runs once,
and the last floor twice, in an order shuffled afresh (with a fixed seed) so that no
program always follows the same one. The median wall time, CPU time (user + system)
and peak resident memory of each are printed, and the ratio of the program's medians
to each floor's. Then the paired figures, which the machine's changing load hardly
moves: per round the program's time over the last floor's in the same round, and the
last floor's second run over its first (the floor against itself, the noise of the
measurement); of each the median, its quartiles and a 95 % confidence interval of
the median (order statistics). A difference that the interval of the floor against
itself covers is not shown. BENCH_ALSO names further programs (paths, separated by
colons, such as an older build of bench_startup) measured in the start-up group
beside the program. The load average is printed before and after each group.
The print groups run beside a scheduler of their own (bench/print-run.sh): the jobs
in its queues are counted before and after each group, and a group whose runs did
not make exactly one job each (or, for the dialog, none) stops the measurement.
Nothing is asserted about the figures.
"""
import math
import os
import random
import statistics
import subprocess
import sys
import time


# Further programs measured in the start-up group (an older build, say).
ALSO = [path for path in os.environ.get("BENCH_ALSO", "").split(":") if path]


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


def median_interval(values):
    """The median of `values`, its quartiles and a 95 % interval of the median."""
    ordered = sorted(values)
    n = len(ordered)
    quartiles = statistics.quantiles(ordered, n=4)
    half = 0.98 * math.sqrt(n)  # 1.96 standard deviations of the binomial count / 2
    low = max(0, math.floor(n / 2 - half))
    high = min(n - 1, math.ceil(n / 2 + half) - 1)
    return statistics.median(ordered), quartiles[0], quartiles[2], ordered[low], ordered[high]


def label_of(argv, again=False):
    """The program and its mode (an output file's path says nothing); a program of
    BENCH_ALSO by its path."""
    program = argv[0] if argv[0] in ALSO else os.path.basename(argv[0])
    words = [program] + [a for a in argv[1:] if "/" not in a]
    return " ".join(words) + (" again" if again else "")


def print_paired(label, pairs):
    """Per-round ratios of (wall, CPU): median [quartiles] (interval)."""
    cells = []
    for i, what in ((0, "wall"), (1, "CPU")):
        med, q1, q3, low, high = median_interval([p[i] for p in pairs])
        cells.append(f"{what} {med:5.3f} [{q1:5.3f}-{q3:5.3f}] ({low:5.3f}-{high:5.3f})")
    print(f"  {label:58} {'   '.join(cells)}")


def run_group(name, floors, measured, env, runs, jobs_per_run=None):
    programs = floors + measured
    reference = floors[-1]
    # Each member: (argv, again); the reference floor runs twice a round.
    members = [(argv, False) for argv in programs] + [(reference, True)]
    before = queued_jobs() if jobs_per_run is not None else 0
    load = os.getloadavg()[0]
    for argv, _ in members:  # warm-up: page cache, font cache
        measure(argv, env)
    results = {member: [] for member in members}
    order = random.Random(name)
    for _ in range(runs):
        round_order = members[:]
        order.shuffle(round_order)
        for member in round_order:
            results[member].append(measure(member[0], env))
    if jobs_per_run is not None:
        made = queued_jobs() - before
        expected = jobs_per_run * (runs + 1) * len(members)
        if made != expected:
            sys.exit(f"{name}: {made} jobs in the queues, expected {expected}")
    med = {k: [statistics.median(r[i] for r in v) for i in range(3)]
           for k, v in results.items()}
    print(f"{name} (load {load:.1f} to {os.getloadavg()[0]:.1f})")
    for member in members:
        wall, cpu, rss = med[member]
        label = f"  {label_of(*member)}"
        print(f"{label:60} {wall * 1000:9.1f} {cpu * 1000:9.1f} {rss:9.0f}")
    for program in measured:
        for floor in floors:
            ratio = "".join(f" {m / base:6.2f}"
                            for m, base in zip(med[(program, False)], med[(floor, False)]))
            label = f"  {label_of(program)} / {label_of(floor)}"
            print(f"{label:60} {'':29}   {ratio}")
    print("  paired, per round: median [quartiles] (95 % interval of the median)")
    base = results[(reference, False)]
    for program in measured:
        pairs = [(m[0] / b[0], m[1] / b[1]) for m, b in zip(results[(program, False)], base)]
        print_paired(f"{label_of(program)} / {label_of(reference)}", pairs)
    noise = [(m[0] / b[0], m[1] / b[1]) for m, b in zip(results[(reference, True)], base)]
    print_paired(f"{label_of(reference)} again / itself (noise)", noise)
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
    also = [(path,) for path in ALSO]

    def program(name, *args):
        return (os.path.join(bin_dir, name),) + args

    # Each group: its floors, then the program measured against them, its display,
    # and how many jobs each run hands to the scheduler (None: no scheduler).
    if print_queues is None:
        groups = [
            # The fair floor last: the widgets with Qt Print Support linked, as a
            # program with a print button has them.
            ("start-up",
             [program("bench_baseline_window"), program("bench_baseline_form"),
              program("bench_baseline_form_printsupport")],
             [program("bench_startup")] + also, x11, None),
            ("Print Support linked",
             [program("bench_baseline_form")],
             [program("bench_baseline_form_printsupport")], x11, None),
            ("receipt to PDF",
             [program("bench_baseline_pdf", pdf), program("bench_baseline_window_pdf", pdf),
              program("bench_baseline_form_pdf", pdf)],
             [program("bench_receipt", pdf)], offscreen, None),
        ]
    else:
        queue_count = f"{print_queues} queue" + ("s" if print_queues != 1 else "")
        groups = [
            (f"click to dialog, {queue_count}",
             [program("bench_baseline_form_print", "dialog")],
             [program("bench_print", "dialog")], x11, 0),
            (f"click to queue, {queue_count}",
             [program("bench_baseline_form_print", "queue")],
             [program("bench_print", "queue")], x11, 1),
        ]
    print(f"{runs} rounds, each program once a round (the last floor twice), in a shuffled "
          "order, after one warm-up run; medians")
    print(f"{'':60} {'wall ms':>9} {'CPU ms':>9} {'peak KiB':>9}   "
          f"{'wall':>6} {'CPU':>6} {'memory':>6}")
    for name, floors, measured, env, jobs_per_run in groups:
        run_group(name, floors, measured, env, runs, jobs_per_run)


if __name__ == "__main__":
    main()
