# shellcheck shell=bash
# Sourced by the benchmark scripts: what the measured programs see of the machine.
#
#   bench_seal FOLDER
#
# Nothing of it: no printer (CUPS_SERVER names a socket in FOLDER that does not exist;
# print-run.sh's with-cups.sh then names its private scheduler), no client.conf or
# lpoptions of the machine (CUPS_SERVERROOT) or of the user (HOME), and no system or
# session bus, so neither libcups' DNS-SD browsing (avahi) nor anything else of the
# machine's is reached. Called after the build, which keeps the user's own caches.

bench_seal() {
  local sealed="$1/sealed-from-the-machine" # never made
  export CUPS_SERVER="$sealed/no-cups-scheduler" CUPS_SERVERROOT="$sealed/cups"
  export HOME="$sealed/home" XDG_CONFIG_HOME="$sealed/config" XDG_DATA_HOME="$sealed/data"
  export XDG_CACHE_HOME="$sealed/cache"
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$sealed/system-bus"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$sealed/session-bus"
  unset PRINTER LPDEST
}
