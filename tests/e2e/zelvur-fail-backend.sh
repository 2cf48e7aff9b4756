#!/bin/sh
# A CUPS backend that behaves as a troubled printer does, by its device URI:
#   zelvur-fail:/plain  fails every job with only the message "paper jam"
#   zelvur-fail:/jam    fails with the message and the printer state media-jam-error
#   zelvur-fail:/slowN  a slow printer: takes N seconds over every job, then succeeds
#   zelvur-fail:/hang   a printer that never finishes: holds the job until cancelled
# A failing job says why on standard error in the backend protocol and exits with a
# failure, so that the queue's error policy decides what becomes of the job.
# Without arguments (the scheduler asking for devices) it lists none.
[ $# -eq 0 ] && exit 0
if [ $# -ge 6 ]; then
    cat "$6" >/dev/null
else
    cat >/dev/null
fi
case "${DEVICE_URI:-}" in
*/slow[0-9]*)
    sleep "${DEVICE_URI##*/slow}"
    exit 0
    ;;
*/hang)
    echo "INFO: printing" >&2
    exec sleep 86400
    ;;
*/jam) echo "STATE: +media-jam-error" >&2 ;;
esac
echo "ERROR: paper jam" >&2
exit 1
