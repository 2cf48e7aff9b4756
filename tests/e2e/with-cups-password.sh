#!/usr/bin/env bash
# Runs a command beside the private scheduler of with-cups.sh that also listens over
# TCP on a loopback address of its own, with a second queue that asks for a password
# (AuthType Basic). The one user it accepts exists only in this run's own account
# files: /etc/passwd, /etc/group and /etc/shadow are copies (the shadow file holds
# that user alone) bound over the machine's, with /etc/pam.d/cups, in a private mount
# namespace, in which the scheduler and the command run; the machine's own files are
# read, never changed.
#
#   tests/e2e/with-cups-password.sh COMMAND [ARGS...]
#
# The command sees what with-cups.sh gives it and CUPS_SERVER=ADDRESS:631 (the TCP
# listener), ZELVUR_CUPS_LOCKED_QUEUE (the queue with the password, the default),
# ZELVUR_CUPS_USER and ZELVUR_CUPS_PASSWORD (made for this run).
#
# Exit status: the command's, or 77 (skipped) when this machine cannot host it.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
queue=Zelvur-Kassa

if [ "${1:-}" = --inside ]; then
    # In the namespace, beside the scheduler: the queue with the password.
    shift
    lpadmin -p "$queue" -E -v cups-pdf:/ -P "$ZELVUR_CUPS_PPD" 2>/dev/null
    lpadmin -d "$queue"
    export ZELVUR_CUPS_LOCKED_QUEUE="$queue"
    export CUPS_SERVER="$ZELVUR_CUPS_PASSWORD_SERVER"
    exec "$@"
fi

skip() {
    echo "SKIP: $*" >&2
    exit 77
}
[ $# -ge 1 ] || {
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
}
[ "$(id -u)" -eq 0 ] || skip "binding account files needs root"
[ -f /etc/pam.d/cups ] || skip "the scheduler's PAM service /etc/pam.d/cups is missing"
for tool in openssl unshare mount; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

accounts=$(mktemp -d "${TMPDIR:-/tmp}/zelvur-accounts.XXXXXX")
trap 'rm -rf -- "$accounts"' EXIT
user=zelvur-kassa
password=$(openssl rand -hex 12)
cp /etc/passwd "$accounts/passwd"
cp /etc/group "$accounts/group"
echo "$user:x:64987:64987:Zelvur test:/nonexistent:/usr/sbin/nologin" >>"$accounts/passwd"
echo "$user:x:64987:" >>"$accounts/group"
# The scheduler's PAM service, on these files alone and without the 2 s pause after a
# wrong password, so that the run's answer limit is spent on the exchange.
mkdir "$accounts/pam.d"
cat >"$accounts/pam.d/cups" <<'PAM'
auth required pam_unix.so nodelay
account required pam_unix.so
session required pam_permit.so
PAM
(
    umask 077
    printf '%s:%s:19000:0:99999:7:::\n' "$user" "$(openssl passwd -6 "$password")" >"$accounts/shadow"
)

# An address of the loopback network that a parallel run is unlikely to have taken.
address="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))"
export ZELVUR_CUPS_PASSWORD_SERVER="$address:631"
export ZELVUR_CUPS_USER="$user"
export ZELVUR_CUPS_PASSWORD="$password"
export ZELVUR_CUPSD_CONF="Listen $address:631
<Location /printers/$queue>
  AuthType Basic
  Require valid-user
  Order allow,deny
  Allow 127.0.0.1
</Location>"

status=0
# The inner shell expands its own arguments.
# shellcheck disable=SC2016
unshare --mount --propagation private -- sh -c '
    dir=$1
    shift
    mount --bind "$dir/passwd" /etc/passwd &&
        mount --bind "$dir/group" /etc/group &&
        mount --bind "$dir/shadow" /etc/shadow &&
        mount --bind "$dir/pam.d/cups" /etc/pam.d/cups &&
        exec "$@"' zelvur-accounts "$accounts" \
    "$here/with-cups.sh" "$here/with-cups-password.sh" --inside "$@" || status=$?
exit "$status"
