#!/usr/bin/env bash
# Soak of the real program: 1000 prints of the typical receipt in one process,
# then 86,400 clock ticks, printing the growth of the peak resident memory of each
# phase (measured from /proc/self/status after a warm-up of ten prints). Nothing
# is asserted about the figures.
#
#   bench/soak.sh [PRINTS [TICKS [BUILD_DIR]]]    defaults: 1000, 86400, build-bench
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prints="${1:-1000}"
ticks="${2:-86400}"
build="${3:-$here/build-bench}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" --target bench_soak >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen LC_ALL=sv_SE.UTF-8 XDG_RUNTIME_DIR="$work" \
  "$build/bench/bench_soak" "$work/soak.pdf" "$prints" "$ticks"
