#!/bin/sh
# A CUPS backend that fails every job as a jammed printer does: it reads the job,
# says why on standard error in the backend protocol and exits with a failure, so
# that the queue's error policy decides what becomes of the job.
#   zelvur-fail:/plain  only the message "paper jam"
#   zelvur-fail:/jam    the message and the printer state media-jam-error
# Without arguments (the scheduler asking for devices) it lists none.
[ $# -eq 0 ] && exit 0
if [ $# -ge 6 ]; then
    cat "$6" >/dev/null
else
    cat >/dev/null
fi
case "${DEVICE_URI:-}" in
*/jam) echo "STATE: +media-jam-error" >&2 ;;
esac
echo "ERROR: paper jam" >&2
exit 1
