#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test:
#   1. the Release build: unit tests, data checks and the real-host tests of the built bundles;
#   2. an AddressSanitizer + UndefinedBehaviorSanitizer build of the unit tests.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$BASALT_ROOT/scripts/setup.sh"

release="$BASALT_ROOT/build"
configure_and_build "$release" -DCMAKE_BUILD_TYPE=Release -DBASALT_BUILD_TESTS=ON
ctest --test-dir "$release" --output-on-failure -j "$BASALT_JOBS"

sanitize="$BASALT_ROOT/build-sanitize"
configure_and_build "$sanitize" -DCMAKE_BUILD_TYPE=Debug -DBASALT_BUILD_TESTS=ON -DBASALT_SANITIZE=ON -- basalt-tests basalt-render-tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$sanitize" --output-on-failure -j "$BASALT_JOBS" -L unit
