#!/usr/bin/env bash
# Takes a picture of the receipt window: starts the built program under a virtual
# X server, waits until the clock has ticked, and saves the window as a PNG.
#   tools/screenshot.sh BUILT_BINARY [OUTPUT.png]     (default ./zelvur-window.png)
# The README's pictures come from the end-to-end test instead (docs/development.md).
# Builds nothing; needs xvfb-run (xvfb, xauth), xwininfo (x11-utils) and import
# (imagemagick).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILT_BINARY [OUTPUT.png]" >&2
  exit 2
fi
binary=$(realpath -- "$1")
output=$(realpath -m -- "${2:-zelvur-window.png}")
if [ ! -x "$binary" ]; then
  echo "$0: not an executable: $binary" >&2
  exit 1
fi
mkdir -p -- "$(dirname -- "$output")"

# Inside the virtual display (this script runs itself there): start the
# program, wait for its window, capture it, stop the program.
if [ "${ZELVUR_SCREENSHOT_INSIDE:-}" = 1 ]; then
  "$binary" &
  pid=$!
  window=
  for _ in $(seq 50); do
    window=$(xwininfo -name Zelvur 2>/dev/null | awk '/Window id:/ { print $4 }') || true
    [ -n "$window" ] && break
    sleep 0.2
  done
  if [ -z "$window" ]; then
    echo "$0: the window Zelvur did not appear" >&2
    kill "$pid"
    exit 1
  fi
  sleep 2 # the clock's first ticks
  import -window "$window" "$output"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  exit 0
fi

ZELVUR_SCREENSHOT_INSIDE=1 xvfb-run -a -s "-noreset -screen 0 1024x768x24 -dpi 96" \
  "$here/tools/screenshot.sh" "$binary" "$output"
echo "$output"
