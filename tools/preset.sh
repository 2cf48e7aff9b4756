# shellcheck shell=bash
# Sourced by the scripts that build: configures with a preset of CMakePresets.json,
# the one place that says how each build is set up.
#
#   zelvur_configure PRESET [CMAKE_ARGS...]
#
# A folder that was configured with another generator (Unix Makefiles, as build/ was
# before the presets chose Ninja) or from another source folder cannot be configured
# again in place; it is configured afresh, which keeps its files but not its cache.
# ZELVUR_JOBS, when set, is the number of parallel jobs of zelvur_build (otherwise
# Ninja chooses) and of zelvur_test (otherwise one test per core).

# The source folder, where CMakePresets.json is read.
zelvur_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

zelvur_configure() {
  local preset=$1 log status=0
  shift
  log=$(mktemp)
  (cd "$zelvur_source" && cmake --preset "$preset" "$@") 2>"$log" || status=$?
  if [ "$status" -ne 0 ] &&
    grep -qE 'Does not match the generator used previously|used to generate cache|is different than the directory' "$log"; then
    echo "$preset: folder configured by another generator or source folder, configuring it afresh" >&2
    rm -f "$log"
    (cd "$zelvur_source" && cmake --preset "$preset" --fresh "$@")
    return
  fi
  cat "$log" >&2
  rm -f "$log"
  return "$status"
}

# Builds a build preset; further arguments go to cmake --build (--target ...).
zelvur_build() {
  local preset=$1
  shift
  (cd "$zelvur_source" && cmake --build --preset "$preset" ${ZELVUR_JOBS:+--parallel "$ZELVUR_JOBS"} "$@")
}

# Runs a test preset, ZELVUR_JOBS tests at a time (default: one per core).
zelvur_test() {
  local preset=$1
  shift
  (cd "$zelvur_source" && ctest --preset "$preset" --parallel "${ZELVUR_JOBS:-$(nproc)}" "$@")
}
