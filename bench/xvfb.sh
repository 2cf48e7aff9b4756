# shellcheck shell=bash
# Sourced by the benchmark scripts: one X server for the whole run, so that its start
# is in no measurement.
#
#   bench_start_xvfb
#
# makes a temporary folder ($work) and starts Xvfb ($display) on a display number that
# no other server holds; both go when the script exits. The server writes its display
# number once it accepts clients. -noreset: without it the server resets each time a
# run's program disconnects, and the next run waits for that reset.

bench_start_xvfb() {
  work=$(mktemp -d)
  xvfb_pid=
  trap bench_stop_xvfb EXIT
  exec {displayfd}<> <(:)
  # A display number of its own, far above those that desktops and Xvfb -displayfd
  # take (:0, :1, ...), and one that no server holds: no lock file, no socket in the
  # file system, none in the abstract namespace. A server that starts there all the
  # same while another one holds it fails, and the next number is tried.
  display=
  local n
  for n in $(shuf -i 200-899 -n 40); do
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] ||
      grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null; then
      continue
    fi
    Xvfb ":$n" -displayfd "$displayfd" -noreset -screen 0 1024x768x24 -nolisten tcp \
      >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local _
    for _ in $(seq 100); do
      # shellcheck disable=SC2034 # $display is for the script that sourced this
      read -r -t 0.1 display <&"$displayfd" && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
    done
    [ -n "$display" ] && break
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  done
  exec {displayfd}<&-
  [ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
}

bench_stop_xvfb() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
