#!/usr/bin/python3
"""Plots the output transformer: its flux tables and its response to a loud low sine.

Reads the tables as shipped (source/data/TransformerTables.cpp) and runs the per-sample model of
TransformerSS (backward-Euler flux step through the table, output 0.13 * r * (Phi - Phi_prev) *
outGain * zsZp) at 44100 Hz with the stage chain's impedance ratio.

    /usr/bin/python3 tools/plot_transformer.py      # writes docs/transformer.png
"""

import math
import pathlib
import re

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLES_CPP = ROOT / "source" / "data" / "TransformerTables.cpp"
OUTPUT = ROOT / "docs" / "transformer.png"

M = 2.004166666666667
K = 125 / math.pi
PHI_SAT = 1.30925785104798
OUT_GAIN = 2.31739506256
ZS_ZP = 0.0020000000949949026


def read_tables():
    text = TABLES_CPP.read_text()
    tables = {}
    for name, body in re.findall(r"const double (\w+)\[transformerTableSize\] = \{(.*?)\};", text, re.S):
        tables[name] = np.array([float(v) for v in body.split(",") if v.strip()])
    ranges = {name: float(rng) for name, rng in
              re.findall(r"\{ (\w+), \d+, \d+, ([0-9.]+) \}", text)}
    return tables, ranges


def run_transformer(x, table, rng, rate):
    """The per-sample model, mono, from rest; returns output and flux."""
    flux_gain = M * rate
    drive = 3.3333333333333335
    out_cur, out_prev = 0.13 * rate, -0.13 * rate
    last = len(table) - 1
    prev = 0.0
    y = np.empty_like(x)
    flux = np.empty_like(x)
    for n, u in enumerate(x):
        t = drive * u + (flux_gain * prev + drive * u)
        pos = min(max((t * 0.5 / rng + 0.5) * last, 0.0), last)
        lo, hi = math.floor(pos), math.ceil(pos)
        phi = table[lo] if hi == lo else table[lo] * (1 - (pos - lo)) + table[hi] * (pos - lo)
        y[n] = (OUT_GAIN * ZS_ZP) * (out_cur * phi + out_prev * prev)
        flux[n] = phi
        prev = phi
    return y, flux


def harmonic(y, f, h, rate):
    n = np.arange(len(y))
    return 2 * abs(np.sum(y * np.exp(-2j * np.pi * h * f * n / rate))) / len(y)


def main():
    tables, ranges = read_tables()
    rate = 44100.0
    fig, axes = plt.subplots(3, 1, figsize=(10, 12))

    ax = axes[0]
    for name, table in tables.items():
        arg = (2 * np.arange(len(table)) / (len(table) - 1) - 1) * ranges[name]
        ax.plot(arg / ranges[name], table, lw=1, label=f"{name} (range {ranges[name]:.0f})")
    ax.axhline(PHI_SAT, color="k", ls=":", lw=0.8)
    ax.axhline(-PHI_SAT, color="k", ls=":", lw=0.8)
    ax.text(-0.2, PHI_SAT + 0.04, "saturation flux 1.3093", fontsize=8)
    ax.set_xlabel("table argument t / range")
    ax.set_ylabel("core flux Phi")
    ax.set_title("Flux tables: Phi solving M fs Phi + h(Phi) = t, one per processing rate")
    ax.set_ylim(-1.5, 1.5)
    ax.grid(alpha=0.3)
    ax.legend(fontsize=7, ncol=2, loc="lower right")
    inset = ax.inset_axes([0.06, 0.55, 0.3, 0.38])
    for name, table in tables.items():
        inset.plot(np.arange(1900, 2048), table[1900:], lw=1)
    inset.set_title("last entries", fontsize=7)
    inset.tick_params(labelsize=6)
    inset.grid(alpha=0.3)

    # A loud 20 Hz sine against a moderate one, 44100 Hz, from rest: 0.15 s shown after 1 s.
    f = 20.0
    n = np.arange(int(1.15 * rate))
    shown = slice(int(1.0 * rate), None)
    tshow = n[shown] / rate * 1000
    lin_gain = OUT_GAIN * ZS_ZP * 0.13 * (20 / 3) / M
    for amplitude, colour in ((20.0, "tab:blue"), (100.0, "tab:green"), (200.0, "tab:red")):
        x = amplitude * np.sin(2 * np.pi * f * n / rate)
        y, flux = run_transformer(x, tables["Trafo44Data"], ranges["Trafo44Data"], rate)
        seg = y[int(1.0 * rate):int(1.1 * rate)]  # two whole periods
        fund = harmonic(seg, f, 1, rate)
        odd = math.hypot(harmonic(seg, f, 3, rate), harmonic(seg, f, 5, rate))
        print(f"{amplitude:5.0f} V at {f:.0f} Hz: fundamental {fund:.5f} "
              f"({fund / (lin_gain * amplitude):.3f} of linear), 3rd+5th / fundamental {odd / fund:.3f}, "
              f"peak flux {np.max(np.abs(flux[shown])):.4f}")
        axes[1].plot(tshow, flux[shown], color=colour, lw=1.2, label=f"{amplitude:.0f} V drive")
        axes[2].plot(tshow, y[shown], color=colour, lw=1.2, label=f"{amplitude:.0f} V drive")
        axes[2].plot(tshow, lin_gain * x[shown] * 20 / math.hypot(20, K / (2 * np.pi * M)),
                     color=colour, lw=0.8, ls="--", alpha=0.6)
    axes[1].axhline(tables["Trafo44Data"][-1], color="k", ls=":", lw=0.8)
    axes[1].axhline(-tables["Trafo44Data"][-1], color="k", ls=":", lw=0.8)
    axes[1].set_ylabel("core flux Phi")
    axes[1].set_title("Core flux for a 20 Hz sine at 44100 Hz (dotted: table end)")
    axes[1].legend(fontsize=8, loc="upper right")
    axes[1].grid(alpha=0.3)
    axes[2].set_xlabel("time (ms)")
    axes[2].set_ylabel("output")
    axes[2].set_title("Transformer output, zsZp 0.002 (dashed: linear transformer, gain 0.0020042 high-passed at 3.16 Hz)")
    axes[2].legend(fontsize=8, loc="upper right")
    axes[2].grid(alpha=0.3)
    for ax in axes[1:]:
        ax.set_xlim(tshow[0], tshow[-1])

    fig.tight_layout()
    OUTPUT.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(OUTPUT, dpi=100)
    print(f"wrote {OUTPUT.relative_to(ROOT)}")


if __name__ == "__main__":
    main()
