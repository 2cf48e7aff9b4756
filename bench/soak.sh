#!/usr/bin/env bash
# Soak of the real program: 1000 prints of the typical receipt in one process,
# then 86,400 clock ticks, printing the growth of the peak resident memory of each
# phase (measured from /proc/self/status after a warm-up of ten prints). Nothing
# is asserted about the figures.
#
#   bench/soak.sh [PRINTS [TICKS]]    defaults: 1000, 86400; built with the bench
#   preset in build-bench/
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/preset.sh
. "$here/tools/preset.sh"
prints="${1:-1000}"
ticks="${2:-86400}"

zelvur_configure bench >/dev/null
zelvur_build bench --target bench_soak >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/seal.sh
. "$here/bench/seal.sh"
bench_seal "$work"
QT_QPA_PLATFORM=offscreen LC_ALL=sv_SE.UTF-8 XDG_RUNTIME_DIR="$work" \
  "$here/build-bench/bench/bench_soak" "$work/soak.pdf" "$prints" "$ticks"
