#!/usr/bin/env bash
# Sets up, builds and then starts Zelvur or runs its tests.
#   tools/dev.sh run    install what is missing, build the program, start it
#   tools/dev.sh test   install what is missing, build everything, run every test
# Safe to run again: packages already present are not touched and the build is
# incremental. Each build is a preset of CMakePresets.json (docs/development.md):
# `run` builds the program in build/ (preset dev), `test` everything in build-ci/
# (preset ci, warnings as errors), build-fuzz/ and build-asan/. ZELVUR_JOBS sets the
# parallel jobs (default: Ninja's choice for building, every core for the tests).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/preset.sh
. "$here/tools/preset.sh"

# What building and running need.
run_packages=(
  g++ cmake ninja-build lld
  qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libgl-dev libcups2-dev fonts-comic-neue fonts-dejavu-core fonts-dejavu-extra
  qt6-wayland
)
# What the tests need on top.
test_packages=(
  xvfb xauth poppler-utils x11-utils imagemagick fonts-urw-base35
  desktop-file-utils appstream lintian dpkg-dev fakeroot file devscripts binutils
  cups-daemon cups-client printer-driver-cups-pdf util-linux mount
  xdotool x11-xkb-utils dbus dbus-bin at-spi2-core python3 python3-gi gir1.2-atspi-2.0
  openbox weston orca
  clang-14 libclang-rt-14-dev clang-format-14 git shellcheck pyflakes3
)

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installerar: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The whole suite again, built with AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer in build-asan; any finding fails its test.
sanitized_tests() {
  zelvur_configure asan
  zelvur_build asan
  zelvur_test asan
}

# The desktop files validated offline, the Debian package built with CPack from the
# normal build and checked: its control data and contents, lintian, whose errors and
# warnings fail the run, and the hardening of the packaged program (lintian's hardening
# tags, whatever their level, and hardening-check on the binary itself).
package_checks() {
  local build="$here/build-ci" # the ci preset's folder
  desktop-file-validate "$here/packaging/se.zelvur.Zelvur.desktop"
  appstreamcli validate --no-net --strict "$here/packaging/se.zelvur.Zelvur.metainfo.xml"
  rm -f "$build"/zelvur_*.deb
  (cd "$build" && cpack -G DEB)
  local deb
  deb=$(ls "$build"/zelvur_*.deb)
  dpkg-deb -I "$deb"
  dpkg-deb -c "$deb"
  lintian --fail-on error,warning "$deb"
  local hardening
  hardening=$(lintian --display-level '>=pedantic' --tags \
    hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-pie,hardening-no-relro \
    "$deb")
  if [ -n "$hardening" ]; then
    echo "$hardening" >&2
    return 1
  fi
  local unpacked
  unpacked=$(mktemp -d)
  dpkg-deb -x "$deb" "$unpacked"
  # PIE, stack protector, fortified functions, read-only relocations and immediate
  # binding (lintian's fortify tag is overridden in the package for a false positive:
  # packaging/debian/lintian-overrides); control-flow protection is not among Debian
  # 12's default flags.
  hardening-check --nocfprotection "$unpacked/usr/bin/zelvur" ||
    { rm -rf "$unpacked"; return 1; }
  rm -rf "$unpacked"
}

case "${1:-}" in
  run)
    install_missing "${run_packages[@]}"
    zelvur_configure dev
    zelvur_build program
    shift
    exec "$here/build/app/zelvur" "$@"
    ;;
  test)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    zelvur_configure ci
    zelvur_build ci
    # Every suite, the end-to-end tests, the format check and lint of the sources.
    zelvur_test ci
    package_checks
    # libFuzzer on the amount texts, 30 s per target, in build-fuzz.
    bash "$here/fuzz/run.sh" 30
    sanitized_tests
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
