# Shared settings of the build scripts (sourced, not run).
set -euo pipefail

BASALT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BASALT_JOBS="${BASALT_JOBS:-2}"
# JUCE's core embeds __DATE__/__TIME__; without this ccache misses on every build.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$BASALT_ROOT}"

# configure_and_build BUILD_DIR [cmake options...] -- [targets...]
configure_and_build() {
  local dir="$1"; shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  cmake -S "$BASALT_ROOT" -B "$dir" -G Ninja "${options[@]}"
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j "$BASALT_JOBS" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$BASALT_JOBS"
  fi
}
