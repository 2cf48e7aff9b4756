#!/usr/bin/env bash
# Sets up, builds and then starts Zelvur or runs its tests.
#   tools/dev.sh run    install what is missing, build, start the program
#   tools/dev.sh test   install what is missing, build, run every test
# Safe to run again: packages already present are not touched and the build is
# incremental.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${ZELVUR_BUILD_DIR:-$here/build}"

# What building and running need.
run_packages=(
  g++ cmake make
  qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libgl-dev fonts-comic-neue
)
# What the tests need on top.
test_packages=(
  xvfb xauth poppler-utils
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

configure_and_build() {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$build" --parallel "$(nproc)"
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
    cd "$build"
    exec ctest --output-on-failure --parallel "$(nproc)"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
