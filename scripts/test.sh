#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test:
#   1. the Release build: unit tests, data checks and the real-host tests of the built bundles;
#   2. an AddressSanitizer + UndefinedBehaviorSanitizer build of the unit tests and of the stress
#      test (the processor under every host's threading at once);
#   3. a ThreadSanitizer build of the stress test;
#   4. the document fuzzers (clang, libFuzzer, the same sanitizers as step 2) on the checked-in
#      seed corpus: the readers alone for most of the time, then the full path (loading, checking
#      and saving back) for a short run. Any finding, a hang of more than 10 s on one input
#      included, fails the script; the input that caused it lands in build-fuzz/fuzz-artifacts/.
#
#   bash scripts/test.sh --quick   the developer's loop: the Release build and its CTest run only
#                                  (no package set-up or installs, no sanitizer builds, no fuzzing)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

quick=false
case "${1:-}" in
  --quick) quick=true ;;
  "") ;;
  *) echo "test.sh: unknown option '$1' (--quick, or nothing for the whole run)" >&2; exit 2 ;;
esac

if ! $quick; then
  "$BASALT_ROOT/scripts/setup.sh"
fi

release="$BASALT_ROOT/build"
configure_and_build "$release" -DCMAKE_BUILD_TYPE=Release -DBASALT_BUILD_TESTS=ON
if $quick; then
  # Installing the package into the machine is the whole run's business.
  ctest --test-dir "$release" --output-on-failure -j "$BASALT_JOBS" -LE package
  exit 0
fi
ctest --test-dir "$release" --output-on-failure -j "$BASALT_JOBS"

sanitize="$BASALT_ROOT/build-sanitize"
configure_and_build "$sanitize" -DCMAKE_BUILD_TYPE=Debug -DBASALT_BUILD_TESTS=ON -DBASALT_SANITIZE=ON \
  -- basalt-tests basalt-dsp-tests basalt-render-tests basalt-stress-tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$sanitize" --output-on-failure -j "$BASALT_JOBS" -L unit
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 BASALT_STRESS_SECONDS=15 \
  "$sanitize/tests/basalt-stress-tests"

# The stress test under ThreadSanitizer: any data race, lock-order inversion or use after free
# between the audio thread, the host's threads and the service thread fails the run.
tsan="$BASALT_ROOT/build-tsan"
configure_and_build "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBASALT_BUILD_TESTS=ON -DBASALT_TSAN=ON \
  -- basalt-stress-tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 BASALT_STRESS_SECONDS="${BASALT_STRESS_SECONDS:-40}" \
  "$tsan/tests/basalt-stress-tests"

# The fuzzers for CI's budget (scripts/fuzz.sh runs them for any other).
bash "$BASALT_ROOT/scripts/fuzz.sh"
