#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test:
#   1. the Release build: unit tests, data checks and the real-host tests of the built bundles;
#   2. an AddressSanitizer + UndefinedBehaviorSanitizer build of the unit tests;
#   3. the document fuzzer (clang, libFuzzer, the same sanitizers) for a bounded number of runs on
#      the checked-in seed corpus (about 40 s). Any finding, a hang of more than 10 s on one input
#      included, fails the script; the input that caused it lands in build-fuzz/fuzz-artifacts/.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$BASALT_ROOT/scripts/setup.sh"

release="$BASALT_ROOT/build"
configure_and_build "$release" -DCMAKE_BUILD_TYPE=Release -DBASALT_BUILD_TESTS=ON
ctest --test-dir "$release" --output-on-failure -j "$BASALT_JOBS"

sanitize="$BASALT_ROOT/build-sanitize"
configure_and_build "$sanitize" -DCMAKE_BUILD_TYPE=Debug -DBASALT_BUILD_TESTS=ON -DBASALT_SANITIZE=ON -- basalt-tests basalt-render-tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$sanitize" --output-on-failure -j "$BASALT_JOBS" -L unit

fuzz="$BASALT_ROOT/build-fuzz"
(
  export CC=clang CXX=clang++
  configure_and_build "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBASALT_BUILD_TESTS=OFF -DBASALT_FUZZ=ON \
    -- basalt-fuzz-documents
)
# New inputs go to a scratch corpus in the build folder, never into the checked-in seeds.
rm -rf "$fuzz/fuzz-work" "$fuzz/fuzz-artifacts"
mkdir -p "$fuzz/fuzz-work" "$fuzz/fuzz-artifacts"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$fuzz/tests/fuzz/basalt-fuzz-documents" -runs="${BASALT_FUZZ_RUNS:-8000}" -max_total_time=60 -timeout=10 \
  -artifact_prefix="$fuzz/fuzz-artifacts/" -print_final_stats=1 \
  "$fuzz/fuzz-work" "$BASALT_ROOT/tests/fuzz/corpus"
