#!/bin/bash
# Measures the figures of the README's "Performance" section and prints them as its tables:
# the whole plug-in (bench_processor: 48 kHz stereo, cabinet "4 x 12", 1x to 8x, blocks of 64 and
# 512, identical and different channels) and the cabinet alone against JUCE's zero-latency
# convolution and zita-convolver (bench_cabinet, 48 kHz). Figures are seconds of audio per CPU
# second ("x real time"), the best of eight runs: the speed of the code with the least
# interference from anything else on the machine.
#
#     bash bench/performance.sh [BUILD_DIR]      (default: build)
#
# Configures BUILD_DIR as a Release build with the benchmarks, builds the two programs and runs
# them; takes about three minutes on a 2-core machine once the build is there. Run it on an idle
# machine: anything else running lowers the figures.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
build="${1:-build}"
case "$build" in
    /*) ;;
    *) build="$BASALT_ROOT/$build" ;;
esac

configure_and_build "$build" -DCMAKE_BUILD_TYPE=Release -DBASALT_BUILD_BENCHMARKS=ON -- bench_processor bench_cabinet >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_processor" --benchmark_repetitions=8 --benchmark_out="$work/processor.json" \
    --benchmark_out_format=json >/dev/null 2>&1
"$build/bench/bench_cabinet" --benchmark_filter='rate:48000' --benchmark_repetitions=8 \
    --benchmark_out="$work/cabinet.json" --benchmark_out_format=json >/dev/null 2>&1

/usr/bin/python3 - "$work/processor.json" "$work/cabinet.json" <<'EOF'
import json
import sys

def best(path, key):
    """The run with the lowest CPU time per benchmark (the repetitions, not their aggregates)."""
    chosen = {}
    for r in json.load(open(path))["benchmarks"]:
        if r.get("run_type") != "iteration":
            continue
        if r["run_name"] not in chosen or key(r) < key(chosen[r["run_name"]]):
            chosen[r["run_name"]] = r
    return chosen

processor = best(sys.argv[1], lambda r: -r["x_realtime"])
cabinet = best(sys.argv[2], lambda r: r["cpu_time"])

print("Whole plug-in, 48 kHz stereo, cabinet \"4 x 12\" (x real time)\n")
print("| oversampling | block 64, identical | block 64, different | block 512, identical | block 512, different |")
print("|---|---:|---:|---:|---:|")
for index, factor in enumerate(("1x", "2x", "4x", "8x")):
    cells = []
    for block in (64, 512):
        for identical in (1, 0):
            name = f"WholeProcessor/oversampling:{index}/block:{block}/identical:{identical}"
            cells.append(f"{processor[name]['x_realtime']:.0f}")
    print(f"| {factor} | " + " | ".join(cells) + " |")

print("\nCabinet alone, \"4 x 12\", 48 kHz stereo (x real time)\n")
print("| block | Basalt cabinet | JUCE convolution (zero latency) | zita-convolver (64-sample partitions) |")
print("|---:|---:|---:|---:|")
for block in (128, 512):
    cells = []
    for bench in ("BM_BasaltCabinet", "BM_JuceConvolution", "BM_ZitaConvolver"):
        run = cabinet[f"{bench}/rate:48000/block:{block}/process_time"]
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
        cells.append(f"{1.0 / (run['cpu_time'] * scale):.0f}")
    print(f"| {block} | " + " | ".join(cells) + " |")
EOF
