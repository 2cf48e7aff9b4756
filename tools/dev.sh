#!/usr/bin/env bash
# Sets up, builds and then starts Zelvur or runs its tests.
#   tools/dev.sh run    install what is missing, build, start the program
#   tools/dev.sh test   install what is missing, build, run every test
# Safe to run again: packages already present are not touched and the build is
# incremental. ZELVUR_JOBS sets the parallel jobs (default: every core).
# The same builds without this script: CMakePresets.json (docs/development.md).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${ZELVUR_BUILD_DIR:-$here/build}"
jobs="${ZELVUR_JOBS:-$(nproc)}"

# What building and running need.
run_packages=(
  g++ cmake make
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
  openbox weston
  clang-14 libclang-rt-14-dev clang-format-14 git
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
  local dir="$here/build-asan"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVUR_SANITIZE=ON
  fi
  cmake --build "$dir" --parallel "$jobs"
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
    LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure --parallel "$jobs"
}

# The desktop files validated offline, the Debian package built with CPack from the
# normal build and checked: its control data and contents, lintian, whose errors and
# warnings fail the run, and the hardening of the packaged program (lintian's hardening
# tags, whatever their level, and hardening-check on the binary itself).
package_checks() {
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
  # PIE, stack protector, read-only relocations and immediate binding. Its fortify
  # check fails a program whose only checkable calls are fixed-size copies (memcpy,
  # memmove) that need no check, so fortification is left to lintian's tag above;
  # control-flow protection is not among Debian 12's default flags.
  hardening-check --nofortify --nocfprotection "$unpacked/usr/bin/zelvur" ||
    { rm -rf "$unpacked"; return 1; }
  rm -rf "$unpacked"
}

configure_and_build() {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$build" --parallel "$jobs"
}

case "${1:-}" in
  run)
    install_missing "${run_packages[@]}"
    configure_and_build
    shift
    exec "$build/app/zelvur" "$@"
    ;;
  test)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    configure_and_build
    # Every suite, the end-to-end tests and the format check of the sources.
    (cd "$build" && ctest --output-on-failure --parallel "$jobs")
    package_checks
    # libFuzzer on the amount texts, 30 s per target, in build-fuzz.
    ZELVUR_JOBS="$jobs" bash "$here/fuzz/run.sh" "$here/build-fuzz" 30
    sanitized_tests
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
