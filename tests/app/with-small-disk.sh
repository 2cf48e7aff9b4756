#!/usr/bin/env bash
# Runs a command beside a small disk of its own: a 64 KiB tmpfs mounted in a private
# mount namespace, so that a test can fill it and print onto a full disk. The mount
# ends with the namespace, and the machine's mounts are not touched.
#
#   tests/app/with-small-disk.sh COMMAND [ARGS...]
#
# The command sees ZELVUR_SMALL_DISK, the folder of that disk. Where this machine
# cannot mount one (not root, no mount namespace), the command runs without it and
# ZELVUR_SMALL_DISK_SKIPPED says why, so that only the tests needing it are skipped.
set -euo pipefail

[ $# -ge 1 ] || {
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
}

why=
if [ "$(id -u)" -ne 0 ]; then
    why="mounting a tmpfs needs root"
elif ! command -v unshare >/dev/null || ! unshare --mount --propagation private true 2>/dev/null; then
    why="no mount namespace available"
fi
if [ -n "$why" ]; then
    export ZELVUR_SMALL_DISK_SKIPPED="$why"
    exec "$@"
fi

disk=$(mktemp -d "${TMPDIR:-/tmp}/zelvur-disk.XXXXXX")
trap 'rm -rf -- "$disk"' EXIT
status=0
# The inner shell expands its own variables and arguments.
# shellcheck disable=SC2016
ZELVUR_SMALL_DISK="$disk" unshare --mount --propagation private -- sh -c \
    'mount -t tmpfs -o size=64k,mode=0755 zelvur-small-disk "$ZELVUR_SMALL_DISK" && exec "$@"' \
    zelvur-small-disk "$@" || status=$?
exit "$status"
