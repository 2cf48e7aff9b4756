#!/usr/bin/env bash
# Starts the built program under a private headless weston through Qt's Wayland
# plugin, checks in weston's own scene graph that the window "Zelvur" is mapped with
# a client area of 657 x 556 pixels, and ends everything it started.
#
#   tests/e2e/wayland-smoke.sh PROGRAM [SCREENSHOT.png]
#
# Exit status: 0 when the window appears at its size, 1 otherwise, 77 (skipped) when
# weston or Qt's Wayland plugin is missing.
set -euo pipefail

[ $# -ge 1 ] || {
    echo "usage: $0 PROGRAM [SCREENSHOT.png]" >&2
    exit 2
}
program=$1
screenshot=${2:+$(realpath -m -- "$2")}
[ -x "$program" ] || {
    echo "no program at $program" >&2
    exit 1
}

skip() {
    echo "SKIP: $*" >&2
    exit 77
}
for tool in weston weston-debug; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -z "$screenshot" ] || command -v weston-screenshooter >/dev/null ||
    skip "weston-screenshooter is not installed"
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
    skip "Qt's Wayland plugin (qt6-wayland) is not installed"

runtime=$(mktemp -d)
chmod 0700 "$runtime"
socket="zelvur-smoke-$$"
weston_pid=
program_pid=
cleanup() {
    local status=$?
    for pid in $program_pid $weston_pid; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$runtime"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket
unset DISPLAY

# --debug offers the scene graph (and the screenshooter) to clients; pixman renders
# only when a picture is wanted.
renderer=()
[ -z "$screenshot" ] || renderer=(--use-pixman)
weston --backend=headless-backend.so "${renderer[@]}" --socket="$socket" --width=1024 \
    --height=768 --idle-time=0 --no-config --debug >"$runtime/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 200); do
    [ -S "$runtime/$socket" ] && break
    kill -0 "$weston_pid" 2>/dev/null || {
        cat "$runtime/weston.log" >&2
        echo "weston ended early" >&2
        exit 1
    }
    sleep 0.05
done
[ -S "$runtime/$socket" ] || {
    echo "weston did not open its socket" >&2
    exit 1
}

QT_QPA_PLATFORM=wayland "$program" &
program_pid=$!

# The toplevel's entry in the scene graph, once it has a client area: the opaque
# region, which excludes Qt's own window decoration.
view=
for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || {
        echo "the program ended early" >&2
        exit 1
    }
    view=$(timeout 5 weston-debug scene-graph 2>/dev/null |
        grep -A3 "role xdg_toplevel.*top-level window 'Zelvur'" || true)
    grep -q 'opaque: (' <<<"$view" && break
    sleep 0.2
done
echo "$view"
size=$(sed -n 's/.*opaque: (\([0-9]*\), \([0-9]*\)) -> (\([0-9]*\), \([0-9]*\)).*/\1 \2 \3 \4/p' <<<"$view")
[ -n "$size" ] || {
    echo "FAIL the window Zelvur did not appear in weston's scene graph" >&2
    exit 1
}
read -r x1 y1 x2 y2 <<<"$size"
if [ $((x2 - x1)) -ne 657 ] || [ $((y2 - y1)) -ne 556 ]; then
    echo "FAIL the window's client area is $((x2 - x1)) x $((y2 - y1)), expected 657 x 556" >&2
    exit 1
fi
echo "ok   the window Zelvur is mapped with a client area of 657 x 556"

if [ -n "$screenshot" ]; then
    sleep 1.5 # the clock's first ticks
    (cd "$runtime" && weston-screenshooter)
    mv "$runtime"/wayland-screenshot-*.png "$screenshot"
    echo "ok   screenshot $screenshot"
fi
