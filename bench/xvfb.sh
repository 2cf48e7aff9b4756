# shellcheck shell=bash
# Sourced by the benchmark scripts: one X server for the whole run, so that its start
# is in no measurement.
#
#   bench_start_xvfb
#
# makes a temporary folder ($work) and starts Xvfb ($display); both go when the script
# exits. The server writes its display number once it accepts clients. -noreset:
# without it the server resets each time a run's program disconnects, and the next
# run waits for that reset.

bench_start_xvfb() {
  work=$(mktemp -d)
  xvfb_pid=
  trap bench_stop_xvfb EXIT
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -noreset -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # shellcheck disable=SC2034 # $display is for the script that sourced this
  read -r -t 10 display <&"$displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
  exec {displayfd}<&-
}

bench_stop_xvfb() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
