#!/usr/bin/python3
"""Plots the built-in cabinet responses as shipped: magnitude of each table at 96 kHz, the same
response resampled to 44.1 kHz the way the cabinet module does it (20 kHz resampling lowpass,
then cubic Lagrange interpolation scaled by the rate ratio), and the level envelope over time.

Reads source/data/CabinetImpulses.cpp and source/data/ChebySets.cpp, writes
docs/cabinet-responses.png.

Usage: /usr/bin/python3 tools/plot_cabinet_responses.py [output png]
"""

import os
import re
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
NAMES = [("cab1x12At96k", '"1 x 12"'), ("cab4x12At96k", '"4 x 12"'), ("cabBassAt96k", '"Bass"')]


def read_tables():
    text = open(os.path.join(ROOT, "source", "data", "CabinetImpulses.cpp")).read()
    tables = {}
    for name, _ in NAMES:
        body = re.search(r"const float %s\[cabinetImpulseLength\] = \{(.*?)\};" % name, text, re.S).group(1)
        tables[name] = np.array([float(v.rstrip("f")) for v in re.findall(r"[-+0-9.eE]+f", body)], dtype=np.float32)
    return tables


def read_cheby_set(number):
    text = open(os.path.join(ROOT, "source", "data", "ChebySets.cpp")).read()
    block = re.search(r"// W%d:.*?\n\s*\{\{(.*?)\},\s*\{(.*?)\}\}" % number, text, re.S)
    b = np.array([float(v.rstrip("f")) for v in block.group(1).split(",")], dtype=np.float32)
    c = np.array([float(v.rstrip("f")) for v in block.group(2).split(",")], dtype=np.float32)
    return b, c


def cheby(x, b, c):
    """The resampling lowpass in single precision, in the filter's own evaluation order."""
    xh = np.zeros(6, np.float32)
    yh = np.zeros(6, np.float32)
    y = np.empty_like(x)
    for n, v in enumerate(x):
        acc = np.float32(b[0] * (v + xh[5]))
        acc = np.float32(b[1] * (xh[0] + xh[4]) + acc)
        acc = np.float32(b[2] * (xh[1] + xh[3]) + acc)
        acc = np.float32(b[3] * xh[2] + acc)
        for k in range(6):
            acc = np.float32(c[k] * yh[k] + acc)
        xh = np.roll(xh, 1)
        yh = np.roll(yh, 1)
        xh[0] = v
        yh[0] = acc
        y[n] = acc
    return y


def lagrange(x, r):
    out = np.zeros(len(x), np.float32)
    padded = np.concatenate([x, np.zeros(4, np.float32)])
    for i in range(len(x)):
        p = np.float32(i) * np.float32(r)
        n = int(np.floor(p))
        t = np.float32(p - n)
        if n >= len(x):
            break
        y0, y1, y2, y3 = padded[n:n + 4]
        v = (-y0 * (t - 1) * (t - 2) * (t - 3) / 6 + y1 * t * (t - 2) * (t - 3) / 2
             - y2 * t * (t - 1) * (t - 3) / 2 + y3 * t * (t - 1) * (t - 2) / 6)
        out[i] = v * r
    return out


def resample_to_44k1(table):
    b, c = read_cheby_set(3)  # the 20 kHz set at 44.1 kHz
    r = np.float32(96000.0 / 44100.0)
    return lagrange(cheby(table, b, c), r)[:4096]  # the low rate class uses 4096 taps


def magnitude_db(x, fs, nfft=1 << 15):
    f = np.fft.rfftfreq(nfft, 1.0 / fs)
    h = np.abs(np.fft.rfft(x.astype(np.float64), nfft))
    return f, 20.0 * np.log10(np.maximum(h, 1e-9))


def smooth_octave(f, db, fraction=24):
    """1/fraction-octave smoothing of a power spectrum (for readability only)."""
    p = 10.0 ** (db / 10.0)
    out = np.empty_like(p)
    for i, fc in enumerate(f):
        lo, hi = fc * 2.0 ** (-0.5 / fraction), fc * 2.0 ** (0.5 / fraction)
        sel = (f >= lo) & (f <= hi)
        out[i] = p[sel].mean() if sel.any() else p[i]
    return 10.0 * np.log10(out)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "docs", "cabinet-responses.png")
    tables = read_tables()
    fig, axes = plt.subplots(2, 2, figsize=(13, 8.5))
    colours = ["#c0392b", "#2c3e50", "#27ae60"]

    for ax, (name, label), colour in zip(axes.flat[:3], NAMES, colours):
        f, db = magnitude_db(tables[name], 96000.0)
        sel = (f >= 15.0) & (f <= 40000.0)
        ref = np.max(db[(f > 100) & (f < 10000)])
        ax.semilogx(f[sel], db[sel] - ref, color=colour, lw=0.6, alpha=0.45)
        ax.semilogx(f[sel], smooth_octave(f[sel], db[sel]) - ref, color=colour, lw=1.6, label="table, 96 kHz")
        f2, db2 = magnitude_db(resample_to_44k1(tables[name]), 44100.0)
        sel2 = (f2 >= 15.0) & (f2 <= 22050.0)
        ax.semilogx(f2[sel2], smooth_octave(f2[sel2], db2[sel2]) - ref, color="#e67e22", lw=1.1, ls="--",
                    label="resampled to 44.1 kHz")
        ax.set_title("%s  (%s)" % (label, name))
        ax.set_xlim(15, 40000)
        ax.set_ylim(-70, 6)
        ax.set_xlabel("frequency (Hz)")
        ax.set_ylabel("level (dB re. peak 100 Hz - 10 kHz)")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(loc="lower left", fontsize=8)

    ax = axes.flat[3]
    t = np.arange(8192) / 96.0
    for (name, label), colour in zip(NAMES, colours):
        x = tables[name].astype(np.float64)
        # Level envelope: peak of |h| over 0.5 ms windows.
        w = 48
        env = np.array([np.max(np.abs(x[i:i + w])) for i in range(0, 8192, w)])
        ax.plot(t[::w], 20 * np.log10(np.maximum(env, 1e-9)), color=colour, lw=1.2, label=label)
    ax.set_title("level envelope (peak per 0.5 ms)")
    ax.set_xlabel("time (ms)")
    ax.set_ylabel("dBFS of the table")
    ax.set_ylim(-130, 5)
    ax.grid(True, alpha=0.3)
    ax.legend(loc="lower left", fontsize=8)
    inset = ax.inset_axes([0.5, 0.5, 0.47, 0.45])
    for (name, _), colour in zip(NAMES, colours):
        inset.plot(t[:480], tables[name][:480], color=colour, lw=0.9)
    inset.set_title("first 5 ms", fontsize=8)
    inset.tick_params(labelsize=7)

    fig.suptitle("Basalt Power Amp: built-in cabinet responses")
    fig.tight_layout()
    fig.savefig(out, dpi=110)


if __name__ == "__main__":
    main()
