#!/usr/bin/env bash
# Builds the document fuzzers (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs both on the checked-in seed corpus for a given budget:
#   1. basalt-fuzz-readers: the byte checks, the XML parser and the readers alone (thousands of
#      inputs a second, inputs up to 4 KiB);
#   2. basalt-fuzz-documents: the full path, loading, checking and saving back (whole states).
# Each budget is a number of inputs, a number of seconds, or both (the run stops at the first).
#
#   bash scripts/fuzz.sh                                    # CI's budget: 60 s, then 3000 inputs / 20 s
#   bash scripts/fuzz.sh --readers-runs 10000000 --documents-runs 200000
#   bash scripts/fuzz.sh --readers-seconds 3600 --documents-seconds 600
#
# Any finding, a hang of more than 10 s on one input included, fails the script; the input that
# caused it lands in build-fuzz/fuzz-artifacts/. New inputs go to a scratch corpus in the build
# folder (build-fuzz/fuzz-work), never into the checked-in seeds; the full-path run starts from what
# the readers' run found. Each run ends with a line giving its inputs and its time.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

readers_runs="" readers_seconds="" documents_runs="" documents_seconds=""
if [ $# -eq 0 ]; then
  readers_seconds="${BASALT_FUZZ_SECONDS:-60}" documents_runs="${BASALT_FUZZ_RUNS:-3000}" documents_seconds=20
fi
while [ $# -gt 0 ]; do
  case "$1" in
    --readers-runs) readers_runs="$2"; shift 2 ;;
    --readers-seconds) readers_seconds="$2"; shift 2 ;;
    --documents-runs) documents_runs="$2"; shift 2 ;;
    --documents-seconds) documents_seconds="$2"; shift 2 ;;
    *) echo "fuzz.sh: unknown option '$1' (see the comment at the top of the script)" >&2; exit 2 ;;
  esac
done

fuzz="$BASALT_ROOT/build-fuzz"
(
  export CC=clang CXX=clang++
  configure_and_build "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBASALT_BUILD_TESTS=OFF -DBASALT_FUZZ=ON \
    -- basalt-fuzz-readers basalt-fuzz-documents
)
rm -rf "$fuzz/fuzz-work" "$fuzz/fuzz-artifacts"
mkdir -p "$fuzz/fuzz-work" "$fuzz/fuzz-artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# run_fuzzer NAME RUNS SECONDS [libFuzzer options...]: an empty budget is no limit of that kind.
run_fuzzer() {
  local name="$1" runs="$2" seconds="$3"; shift 3
  local budget=() log="$fuzz/fuzz-work-$name.log"
  [ -n "$runs" ] && budget+=(-runs="$runs")
  [ -n "$seconds" ] && budget+=(-max_total_time="$seconds")
  local start=$SECONDS status=0
  "$fuzz/tests/fuzz/basalt-fuzz-$name" "${budget[@]}" "$@" -timeout=10 \
    -artifact_prefix="$fuzz/fuzz-artifacts/" -print_final_stats=1 \
    "$fuzz/fuzz-work" "$BASALT_ROOT/tests/fuzz/corpus" 2>&1 | tee "$log" | grep -v '^#[0-9]' || status=${PIPESTATUS[0]}
  local inputs
  inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "fuzz.sh: basalt-fuzz-$name ran ${inputs:-?} inputs in $((SECONDS - start)) s, exit $status"
  return "$status"
}

run_fuzzer readers "$readers_runs" "$readers_seconds" -max_len=4096
run_fuzzer documents "$documents_runs" "$documents_seconds"
