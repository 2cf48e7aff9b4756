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
# The scheduler checks passwords without pam_unix's pause after a wrong one, unless
# ZELVUR_PAM_DELAY=1: then with it (about 2 s for each refusal, as on a machine with
# the usual PAM settings). The whole queue asks for the password (its attributes and
# driver too, which the toolkit asks for on the window's thread), unless
# ZELVUR_CUPS_PASSWORD_FOR=jobs: then only the operations that make a job (a policy of
# the queue's own), and the program's own exchanges are the ones asked.
#
# Exit status: the command's, or 77 (skipped) when this machine cannot host it.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
queue=Zelvur-Kassa

if [ "${1:-}" = --inside ]; then
    # In the namespace, beside the scheduler: the queue with the password.
    shift
    lpadmin -p "$queue" -E -v cups-pdf:/ -P "$ZELVUR_CUPS_PPD" 2>/dev/null
    if [ "${ZELVUR_CUPS_PASSWORD_FOR:-}" = jobs ]; then
        lpadmin -p "$queue" -o printer-op-policy=zelvur-jobs
    fi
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
# The scheduler's PAM service, on these files alone; without the 2 s pause after a
# wrong password unless the run asks for it.
mkdir "$accounts/pam.d"
nodelay=" nodelay"
[ "${ZELVUR_PAM_DELAY:-}" = 1 ] && nodelay=
cat >"$accounts/pam.d/cups" <<PAM
auth required pam_unix.so$nodelay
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
if [ "${ZELVUR_CUPS_PASSWORD_FOR:-}" = jobs ]; then
    export ZELVUR_CUPSD_CONF="Listen $address:631
DefaultAuthType Basic
<Policy zelvur-jobs>
  <Limit Create-Job Print-Job Print-URI Validate-Job Send-Document>
    AuthType Default
    Require valid-user
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>"
else
    export ZELVUR_CUPSD_CONF="Listen $address:631
<Location /printers/$queue>
  AuthType Basic
  Require valid-user
  Order allow,deny
  Allow 127.0.0.1
</Location>"
fi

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
