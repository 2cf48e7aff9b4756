#!/usr/bin/env bash
# Starts the built program on a private X server (Xvfb) with a private D-Bus session
# and accessibility bus, types the typical receipt with real X11 key events and reads
# the window back over AT-SPI (x11_receipt.py). Everything it starts is stopped when it
# ends.
#
#   tests/e2e/x11-receipt.sh PROGRAM [SCREENSHOT.png]
#
# No window manager runs unless ZELVUR_E2E_WM names one (openbox, say): then it is
# started on the display first. Nothing else gives the window the focus; the
# program asks for it itself. Qt's environment (QT_QPA_PLATFORMTHEME,
# QT_SCALE_FACTOR, XDG_CONFIG_HOME; breeze-dark/ holds KDE's Breeze Dark colours
# for Qt's own KDE theme) reaches the program as it stands.
#
# ZELVUR_E2E_SCRIPT names another script of this folder to run in the same setting
# in place of x11_receipt.py (x11_screenreader.py: the same with the screen reader;
# x11_printing.py, run inside with-cups.sh: printing beside the person;
# x11_printnotice.py: a print report while typing, PROGRAM being noticeshow).
#
# Exit status: 0 when every check holds, 1 otherwise, 77 (skipped) when a tool is missing.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -ge 1 ] || {
    echo "usage: $0 PROGRAM [SCREENSHOT.png]" >&2
    exit 2
}
program=$1
screenshot=${2:-}
[ -x "$program" ] || {
    echo "no program at $program" >&2
    exit 1
}

skip() {
    echo "SKIP: $*" >&2
    exit 77
}
for tool in Xvfb setxkbmap xdotool xprop dbus-run-session import; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
python=/usr/bin/python3
"$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    skip "python3-gi with gir1.2-atspi-2.0 is not installed"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed"

wm=${ZELVUR_E2E_WM:-}
if [ -n "$wm" ]; then
    command -v "$wm" >/dev/null || skip "the window manager $wm is not installed"
    command -v xprop >/dev/null || skip "xprop is not installed"
fi

xvfb_pid=
wm_pid=
cleanup() {
    local status=$?
    if [ -n "$wm_pid" ]; then
        kill -TERM "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number and writes it to the pipe once it accepts clients.
# The screen holds the window also at twice its size.
# -noreset: by default the server resets when its last client disconnects (setxkbmap
# below, the accessibility bus launcher), refuses connections while it does and drops
# the keyboard layout; the program could then not connect at all.
exec {display_fd}< <(Xvfb -displayfd 1 -noreset -screen 0 1600x1200x24 -nolisten tcp 2>/dev/null & echo "pid $!")
# Two lines in either order: "pid N" from the shell, the display number from Xvfb.
display=
for _ in 1 2; do
    read -r -t 20 line <&"$display_fd" || {
        echo "Xvfb did not start" >&2
        exit 1
    }
    case $line in
    pid\ *) xvfb_pid=${line#pid } ;;
    *) display=$line ;;
    esac
done
if [ -z "$display" ] || [ -z "$xvfb_pid" ]; then
    echo "Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=":$display"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
# A Swedish keyboard, as the program's users have: å, ä and ö are keys of their own,
# so xdotool types them as they are instead of briefly mapping a spare key to each
# letter, which a slow program may look up only after it has been mapped back.
setxkbmap se

if [ -n "$wm" ]; then
    "$wm" >/dev/null 2>&1 &
    wm_pid=$!
    # Ready when it has announced itself on the root window.
    for _ in $(seq 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        kill -0 "$wm_pid" 2>/dev/null || {
            echo "$wm ended early" >&2
            exit 1
        }
        sleep 0.05
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || {
        echo "$wm did not start" >&2
        exit 1
    }
fi

# A session bus of its own; the accessibility bus and registry start on demand on it.
dbus-run-session -- "$python" "$here/${ZELVUR_E2E_SCRIPT:-x11_receipt.py}" "$program" ${screenshot:+"$screenshot"}
