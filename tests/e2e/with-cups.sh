#!/usr/bin/env bash
# Runs a command beside a CUPS scheduler of its own: a private cupsd with its own
# configuration, spool, logs and a local socket, all in one fresh folder, and a
# cups-pdf queue as its default printer that writes its PDFs into that folder. The
# scheduler is stopped and every file removed when the command ends, however it ends.
# A CUPS that the machine may run already is neither needed nor touched.
#
#   tests/e2e/with-cups.sh COMMAND [ARGS...]
#
# The command sees CUPS_SERVER=FOLDER/cupsd.sock (so every CUPS client, Qt's print
# support too, talks to this scheduler and no other), ZELVUR_CUPS_QUEUE (the queue's
# name), ZELVUR_CUPS_PDF_DIR (where the queue puts its PDFs), ZELVUR_CUPS_SPOOL_DIR (where
# the scheduler keeps each job's document as the client sent it: d<job>-001),
# ZELVUR_CUPS_PPD (the queue's driver, for more queues like it) and ZELVUR_CUPSD_PID
# (the scheduler's process, for a test that stops it). A queue whose device URI is
# zelvur-fail:/plain or zelvur-fail:/jam fails every job, one on zelvur-fail:/slowN
# takes N seconds over each, one on zelvur-fail:/hang never ends one
# (zelvur-fail-backend.sh).
#
# cups-pdf reads its settings from /etc/cups/cups-pdf.conf only, so the scheduler
# runs in a mount namespace of its own in which a private copy is bound over that
# file; the machine's file is left as it is.
#
# With ZELVUR_CUPS_TCP=1 the scheduler listens on loopback TCP as well: on 127.0.0.1 and
# 127.0.0.21 at the port ZELVUR_CUPS_PORT, and on [::1] only at ZELVUR_CUPS_PORT6 (nothing
# listens on 127.0.0.1 there). It then makes its own self-signed certificate for TLS, as a
# client asks for it (CUPS_ENCRYPTION=Required upgrades, Always starts with TLS). With
# ZELVUR_CUPS_TCP=tls the command itself talks to it that way: CUPS_SERVER is
# 127.0.0.1:ZELVUR_CUPS_PORT and CUPS_ENCRYPTION=Required; with ZELVUR_CUPS_TCP=address,
# CUPS_SERVER is 127.0.0.21:ZELVUR_CUPS_PORT.
#
# ZELVUR_CUPSD_CONF, when set, is added to the end of the scheduler's cupsd.conf
# (tests/e2e/with-cups-password.sh adds a TCP address and a queue with a password).
# ZELVUR_CUPSD_SETTINGS holds lines of cupsd.conf, parted by "|", that replace the
# defaults for a scheduler set up as a shop may set it ("PreserveJobHistory No|MaxJobs 2").
#
# Exit status: the command's, or 77 (skipped) when this machine cannot host the
# scheduler (not root, or a missing program).
set -euo pipefail

skip() {
    echo "SKIP: $*" >&2
    exit 77
}

[ $# -ge 1 ] || {
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
}
[ "$(id -u)" -eq 0 ] || skip "the cups-pdf backend runs only under a scheduler started as root"
for tool in cupsd lpadmin lpstat unshare mount; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
backend=/usr/lib/cups/backend/cups-pdf
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
if [ ! -x "$backend" ] || [ ! -f "$ppd" ]; then
    skip "printer-driver-cups-pdf is not installed"
fi
[ -f /etc/cups/cups-pdf.conf ] || skip "/etc/cups/cups-pdf.conf is missing"
unshare --mount --propagation private true 2>/dev/null || skip "no mount namespace available"

root=$(mktemp -d "${TMPDIR:-/tmp}/zelvur-cups.XXXXXX")
cupsd_pid=
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
    local status=$?
    if [ -n "$cupsd_pid" ] && kill -0 "$cupsd_pid" 2>/dev/null; then
        kill -TERM "$cupsd_pid" 2>/dev/null || true
        wait "$cupsd_pid" 2>/dev/null || true
    fi
    if [ "$status" -ne 0 ] && [ -f "$root/log/error_log" ]; then
        echo "---- cupsd error_log ----" >&2
        tail -n 60 "$root/log/error_log" >&2 || true
    fi
    rm -rf -- "$root"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Filters run as the unprivileged user lp: the folders they read must be reachable.
chmod 0755 "$root"
mkdir -p "$root"/{etc/ppd,etc/ssl,spool/tmp,cache,state,log,pdf,pdf-spool,lib/backend}
chgrp lp "$root/spool" "$root/spool/tmp" "$root/cache" "$root/state"
chmod 0770 "$root/spool/tmp"
chmod 0710 "$root/spool"
chmod 0755 "$root/pdf"

# A socket of its own in the private folder: no port that a scheduler of a parallel
# run (or the machine's) could hold or be asked by mistake.
server="$root/cupsd.sock"
[ ${#server} -lt 100 ] || {
    echo "the socket path $server is too long for a local socket; set TMPDIR to a shorter folder" >&2
    exit 1
}
queue=Zelvur-PDF

# Two loopback ports that nothing listens on now. Another run may take one of them before
# the scheduler does (a client's connection gets its own port from the same range): the
# scheduler then lacks that listener, and it is started again on two other ports.
listen=
loglevel=info
pick_ports() {
    read -r tcp_port tcp6_port < <(python3 -c '
import socket
ports = []
for family, address in ((socket.AF_INET, "127.0.0.21"), (socket.AF_INET6, "::1")):
    with socket.socket(family) as s:
        s.bind((address, 0))
        ports.append(str(s.getsockname()[1]))
print(" ".join(ports))') || skip "no loopback port for TCP"
    listen="Listen 127.0.0.1:$tcp_port
Listen 127.0.0.21:$tcp_port
Listen [::1]:$tcp6_port"
}
# Whether the scheduler accepts on each of its TCP listeners.
tcp_listening() {
    python3 - "$tcp_port" "$tcp6_port" <<'PY'
import socket, sys
port, port6 = int(sys.argv[1]), int(sys.argv[2])
for family, address in ((socket.AF_INET, ("127.0.0.1", port)),
                        (socket.AF_INET, ("127.0.0.21", port)),
                        (socket.AF_INET6, ("::1", port6))):
    with socket.socket(family) as s:
        s.settimeout(2)
        try:
            s.connect(address)
        except OSError:
            sys.exit(1)
PY
}
if [ -n "${ZELVUR_CUPS_TCP:-}" ]; then
    # Debug: the log says which connections were encrypted.
    loglevel=debug
fi

# The scheduler's programs are the machine's, but for a backend folder of its own:
# the machine's backends and a test backend of troubled printers (zelvur-fail:/plain
# and /jam fail every job, /slowN and /hang are slow and endless printers).
for dir in /usr/lib/cups/*; do
    [ "$(basename "$dir")" = backend ] || ln -s "$dir" "$root/lib/"
done
for backend_program in /usr/lib/cups/backend/*; do
    ln -s "$backend_program" "$root/lib/backend/"
done
install -m 0755 "$(dirname "${BASH_SOURCE[0]}")/zelvur-fail-backend.sh" "$root/lib/backend/zelvur-fail"

cat >"$root/etc/cups-files.conf" <<EOF
ServerRoot $root/etc
ServerBin $root/lib
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
ServerKeychain $root/etc/ssl
CreateSelfSignedCerts yes
ErrorLog $root/log/error_log
AccessLog $root/log/access_log
PageLog $root/log/page_log
Printcap $root/printcap
User lp
Group lp
SystemGroup root
FileDevice No
EOF

cat >"$root/cups-pdf.conf" <<EOF
Out $root/pdf
AnonDirName $root/pdf
Spool $root/pdf-spool
Grp root
UserUMask 0022
Label 0
LogType 1
EOF

# Writes the scheduler's settings, starts it and waits until it answers on its socket;
# fails when it does not.
start_scheduler() {
cat >"$root/etc/cupsd.conf" <<EOF
Listen $server
$listen
ServerName localhost
ServerAlias *
LogLevel ${loglevel}
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType None
MaxJobs 0
PreserveJobHistory Yes
PreserveJobFiles Yes
$(printf '%s' "${ZELVUR_CUPSD_SETTINGS:-}" | tr '|' '\n')
<Location />
  Order allow,deny
  Allow 127.0.0.0/8
  Allow ::1
</Location>
<Location /admin>
  Order allow,deny
  Allow 127.0.0.0/8
  Allow ::1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow 127.0.0.0/8
    Allow ::1
  </Limit>
</Policy>
${ZELVUR_CUPSD_CONF:-}
EOF


    # The bind mount lives in the scheduler's own mount namespace and ends with it.
    # The inner shell expands its own arguments. The scheduler neither browses nor
    # shares (above), and reaches no system bus: no avahi, whatever the machine runs.
    # shellcheck disable=SC2016
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$root/no-system-bus" unshare --mount --propagation private -- sh -c \
        'mount --bind "$1" /etc/cups/cups-pdf.conf && exec cupsd -f -c "$2" -s "$3"' \
        zelvur-cupsd "$root/cups-pdf.conf" "$root/etc/cupsd.conf" "$root/etc/cups-files.conf" &
    cupsd_pid=$!

    local _
    for _ in $(seq 1 100); do
        lpstat -r 2>/dev/null | grep -q 'is running' && return 0
        kill -0 "$cupsd_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the private cupsd did not start" >&2
    exit 1
}

export CUPS_SERVER="$server"
if [ -n "${ZELVUR_CUPS_TCP:-}" ]; then
    for attempt in 1 2 3 4 5; do
        pick_ports
        start_scheduler
        tcp_listening && break
        echo "the private cupsd lacks a TCP listener (attempt $attempt); again on other ports" >&2
        kill -TERM "$cupsd_pid" 2>/dev/null || true
        wait "$cupsd_pid" 2>/dev/null || true
        cupsd_pid=
        [ "$attempt" -lt 5 ] || {
            echo "the private cupsd found no free TCP ports" >&2
            exit 1
        }
    done
else
    start_scheduler
fi

lpadmin -p "$queue" -E -v cups-pdf:/ -P "$ppd" -D "Zelvur PDF" -o printer-error-policy=abort-job
lpadmin -d "$queue"

export ZELVUR_CUPS_QUEUE="$queue"
export ZELVUR_CUPS_PDF_DIR="$root/pdf"
export ZELVUR_CUPS_SPOOL_DIR="$root/spool"
export ZELVUR_CUPS_PPD="$ppd"
export ZELVUR_CUPSD_PID="$cupsd_pid"
if [ -n "$listen" ]; then
    export ZELVUR_CUPS_PORT="$tcp_port" ZELVUR_CUPS_PORT6="$tcp6_port"
fi
case "${ZELVUR_CUPS_TCP:-}" in
tls) export CUPS_SERVER="127.0.0.1:$tcp_port" CUPS_ENCRYPTION=Required ;;
address) export CUPS_SERVER="127.0.0.21:$tcp_port" ;;
esac
status=0
"$@" || status=$?
exit "$status"
