#!/bin/bash
# Measures the figures of the README's "Performance" section and prints them as its tables:
#  - the whole plug-in (bench_processor: 48 kHz stereo, 1x to 8x, blocks of 64 and 512, identical
#    and different channels, cabinet "4 x 12", and at 1x with the cabinet "Off");
#  - the cabinet alone next to the reference convolvers, one row per convolver and setting with
#    its latency (bench_cabinet, 48 kHz, blocks of 64, 128 and 512). A reference figure above the
#    cabinet's at the same block and channels is printed in bold.
# Figures are seconds of audio per CPU second ("x real time"), the best of N runs (default 8): the
# speed of the code with the least interference from anything else on the machine.
#
#     bash bench/performance.sh [BUILD_DIR [BASE_BUILD_DIR]]     (default: build)
#
# With a second build folder, both are measured in the same session, their runs taking turns, and
# each cell shows "base -> build (ratio)", the ratio being build / base (above 1: faster). That is
# the before/after comparison of a change: e.g. a build folder of main's worktree as the base.
# A folder that exists is built from the source it was configured with; a new one is configured
# from this tree as a Release build with the benchmarks. Takes about seven minutes per folder on a
# 2-core machine once the builds are there. Run it on an idle machine: anything else running
# lowers the figures.
#
# Environment: BASALT_RUNS (number of runs, default 8).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
runs="${BASALT_RUNS:-8}"

absolute() {
    case "$1" in
        /*) echo "$1" ;;
        *) echo "$BASALT_ROOT/$1" ;;
    esac
}

# build_benchmarks DIR: configures DIR (from the source it already belongs to, or this tree) and
# builds the two benchmark programs.
build_benchmarks() {
    local dir="$1" source="$BASALT_ROOT" generator=(-G Ninja)
    if [ -f "$dir/CMakeCache.txt" ]; then
        source="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt")"
        generator=()
    fi
    cmake -S "$source" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBASALT_BUILD_BENCHMARKS=ON >/dev/null
    cmake --build "$dir" -j "$BASALT_JOBS" --target bench_processor bench_cabinet >/dev/null
}

builds=("$(absolute "${1:-build}")")
[ $# -ge 2 ] && builds+=("$(absolute "$2")")
for dir in "${builds[@]}"; do
    build_benchmarks "$dir"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for run in $(seq "$runs"); do
    for index in "${!builds[@]}"; do
        dir="${builds[$index]}"
        echo "run $run of $runs: $dir" >&2
        "$dir/bench/bench_processor" --benchmark_out="$work/processor-$index-$run.json" \
            --benchmark_out_format=json >/dev/null 2>&1
        "$dir/bench/bench_cabinet" --benchmark_filter='rate:48000' --benchmark_min_time=0.2 \
            --benchmark_out="$work/cabinet-$index-$run.json" --benchmark_out_format=json >/dev/null 2>&1
    done
done

/usr/bin/python3 - "$work" "${builds[@]}" <<'EOF'
import glob
import json
import math
import os
import sys

work, builds = sys.argv[1], sys.argv[2:]


def best_runs(pattern):
    """Per case, the run with the highest x_realtime; for the reference whose workers can be late,
    the best of the runs without a late cycle if there is one. Cases are named without the timing
    suffix, so that names stay the same whichever CPU time a benchmark measures."""
    chosen = {}
    for path in glob.glob(pattern):
        for r in json.load(open(path))["benchmarks"]:
            if r.get("run_type") != "iteration" or r.get("error_occurred") or "x_realtime" not in r:
                continue
            name = r["run_name"].replace("/process_time", "").replace("/manual_time", "")
            name = "/".join(p for p in name.split("/") if not p.startswith("iterations:"))
            rank = (r.get("late_per_s", 0) == 0, r["x_realtime"])
            if name not in chosen or rank > chosen[name][0]:
                chosen[name] = (rank, r)
    return {name: r for name, (_, r) in chosen.items()}


processor = [best_runs(os.path.join(work, f"processor-{i}-*.json")) for i in range(len(builds))]
cabinet = [best_runs(os.path.join(work, f"cabinet-{i}-*.json")) for i in range(len(builds))]


def cell(results, name, bold_above=None):
    """The figure of a case in every build: 'x' or 'base -> build (ratio)'."""
    figures = [r.get(name) for r in results]
    text = []
    for r in figures:
        if r is None:
            text.append("-")
            continue
        value = f"{r['x_realtime']:.0f}"
        if r.get("late_per_s", 0) > 0:
            value += f" (late {r['late_per_s']:.0f}/s)"
        text.append(value)
    if len(figures) == 1:
        out = text[0]
    else:
        ratio = ""
        if figures[0] is not None and figures[1] is not None:
            ratio = f" ({figures[0]['x_realtime'] / figures[1]['x_realtime']:.2f})"
        out = f"{text[1]} -> {text[0]}{ratio}"
    if bold_above is not None and figures[0] is not None and bold_above(figures[0]["x_realtime"]):
        out = f"**{out}**"
    return out


if len(builds) == 2:
    print(f"base -> build (build / base in x real time): {builds[1]} -> {builds[0]}\n")

blocks = (64, 512)
print("Whole plug-in, 48 kHz stereo, cabinet \"4 x 12\" (x real time)\n")
print("| oversampling | " + " | ".join(f"block {b}, {k}" for b in blocks for k in ("identical", "different")) + " |")
print("|---|" + "---:|" * 4)
rows = [(factor, index, 1) for index, factor in enumerate(("1x", "2x", "4x", "8x"))] + [("1x, cabinet off", 0, 3)]
for title, index, cab in rows:
    cells = [cell(processor, f"WholeProcessor/oversampling:{index}/block:{b}/identical:{k}/cabinet:{cab}")
             for b in blocks for k in (1, 0)]
    print(f"| {title} | " + " | ".join(cells) + " |")

blocks = (64, 128, 512)
channels = ((1, "identical"), (0, "different"))


def case(bench, block, identical, extra=""):
    return f"{bench}/rate:48000/block:{block}/identical:{identical}{extra}"


# JUCE's convolution: every head size tried; the main table shows the fastest at each block (by
# its figures in the first build, both channel kinds).
heads = sorted({int(n.rsplit("head:", 1)[1]) for n in cabinet[0] if n.startswith("BM_JuceConvolution/")})


def juce_setting(head):
    return "uniform" if head == 0 else f"head {head}"


def juce_speed(block, head):
    values = [cabinet[0].get(case("BM_JuceConvolution", block, k, f"/head:{head}")) for k, _ in channels]
    return sum(v["x_realtime"] for v in values if v is not None)


best_head = {b: max(heads, key=lambda h: juce_speed(b, h)) if heads else 0 for b in blocks}


def latency(bench, extra):
    values = []
    for b in blocks:
        r = cabinet[0].get(case(bench, b, 0, extra(b)))
        values.append("-" if r is None else f"{r['latency']:.0f}")
    return values[0] if len(set(values)) == 1 else " / ".join(values)


# (title, setting, benchmark, the case's suffix at a block)
convolvers = [
    ("Basalt cabinet", "direct-form head and two FFT engines", "BM_BasaltCabinet", lambda b: ""),
    ("JUCE `dsp::Convolution`", "on FFTW, fastest of uniform and non-uniform heads (in brackets)",
     "BM_JuceConvolution", lambda b: f"/head:{best_head[b]}"),
    ("zita-convolver", "one partition size = host block, 1 thread", "BM_ZitaOneBlock", lambda b: ""),
    ("zita-convolver", "partitions from 64, worker threads, `process(false)` at real time",
     "BM_ZitaAsync", lambda b: ""),
]

print("\nCabinet alone, \"4 x 12\", 48 kHz stereo (x real time; latency in samples; bold: faster than the "
      "Basalt cabinet at the same block and channels)\n")
print("| convolver | setting | latency | channels | " + " | ".join(f"block {b}" for b in blocks) + " |")
print("|---|---|---:|---|" + "---:|" * len(blocks))
for title, setting, bench, extra in convolvers:
    for identical, kind in channels:
        cells = []
        for b in blocks:
            ours = cabinet[0].get(case("BM_BasaltCabinet", b, identical))
            faster = None
            if bench != "BM_BasaltCabinet" and ours is not None:
                faster = lambda x, ours=ours["x_realtime"]: x > ours
            text = cell(cabinet, case(bench, b, identical, extra(b)), faster)
            if bench == "BM_JuceConvolution":
                text += f" ({juce_setting(best_head[b])})"
            cells.append(text)
        print(f"| {title} | {setting} | {latency(bench, extra)} | {kind} | " + " | ".join(cells) + " |")

print("\nJUCE `dsp::Convolution` at zero latency on FFTW, every setting tried (x real time, different channels)\n")
print("| setting | " + " | ".join(f"block {b}" for b in blocks) + " |")
print("|---|" + "---:|" * len(blocks))
for head in heads:
    cells = [cell(cabinet, case("BM_JuceConvolution", b, 0, f"/head:{head}")) for b in blocks]
    print(f"| {juce_setting(head)} | " + " | ".join(cells) + " |")
EOF
