#!/usr/bin/python3
"""Plots the power-amp module from renders of the product's own code (tools/poweramp-probe).

    /usr/bin/python3 tools/plot_poweramp.py [--probe build/tools/poweramp-probe] [--work build/poweramp-probe]

Runs the probe into the work folder (WAV renders at 48 kHz and the 1 kHz transfer measurement),
then writes
  docs/poweramp-transfer.png   output against input level at 1 kHz (boost x1 and x8, 1x and 8x
                               oversampling) with the harmonic balance, and the spectrum of a
                               cranked E6 note at 1x and 8x
and, for review, into the work folder:
  waveforms.png                the DI riff clean and cranked, 1x and 8x, and a close-up
  transitions.png              on/off and oversampling changes, with close-ups of each event
  spectra.png                  long-term spectra of the riff renders
"""

import argparse
import csv
import pathlib
import subprocess

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from scipy.io import wavfile  # noqa: E402
from scipy.signal import welch  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUTPUT = ROOT / "docs" / "poweramp-transfer.png"
RATE = 48000
NOTE_HZ = 1318.51


def read(work, name):
    rate, x = wavfile.read(work / f"{name}.wav")
    assert rate == RATE
    return x.astype(np.float64)


def db(x):
    return 20 * np.log10(np.maximum(np.abs(x), 1e-12))


def spectrum(x):
    """Hann-windowed magnitude spectrum in dB relative to the largest bin."""
    w = np.hanning(len(x))
    s = np.abs(np.fft.rfft(x * w))
    f = np.fft.rfftfreq(len(x), 1 / RATE)
    return f, db(s / s.max())


def alias_level(f, s):
    """Strongest component away from the note's harmonics (and DC), dB re the largest bin."""
    harmonics = np.arange(1, int(RATE / 2 / NOTE_HZ) + 1) * NOTE_HZ
    away = np.ones_like(f, dtype=bool)
    for h in harmonics:
        away &= np.abs(f - h) > 40
    away &= f > 40
    return s[away].max()


def transfer_figure(work):
    rows = list(csv.DictReader(open(work / "transfer.csv")))
    fig, axes = plt.subplots(1, 3, figsize=(16, 5.2))

    ax = axes[0]
    styles = {("1", "1"): ("tab:blue", "-"), ("8", "1"): ("tab:blue", ":"),
              ("1", "8"): ("tab:red", "-"), ("8", "8"): ("tab:red", ":")}
    for (os_, boost), (colour, ls) in styles.items():
        sel = [r for r in rows if r["oversampling"] == os_ and r["boost"] == boost]
        level = np.array([float(r["level_dbfs"]) for r in sel])
        out = np.array([float(r["out_fundamental"]) for r in sel])
        ax.plot(level, db(out), color=colour, ls=ls, lw=1.6,
                label=f"boost x{boost}, {os_}x oversampling")
    ax.plot([-40, 12], [-40, 12], color="k", lw=0.6, ls="--", label="unity")
    ax.set_xlabel("input level, 1 kHz sine (dBFS peak)")
    ax.set_ylabel("output fundamental (dBFS peak)")
    ax.set_title("Transfer at 1 kHz, volume 0.483")
    ax.grid(alpha=0.3)
    ax.legend(fontsize=8, loc="lower right")

    ax = axes[1]
    for boost, colour in (("1", "tab:blue"), ("8", "tab:red")):
        sel = [r for r in rows if r["oversampling"] == "8" and r["boost"] == boost]
        level = np.array([float(r["level_dbfs"]) for r in sel])
        f1 = np.array([float(r["out_fundamental"]) for r in sel])
        odd = np.sqrt(sum(np.array([float(r[f"h{h}"]) for r in sel]) ** 2 for h in (3, 5, 7, 9)))
        even = np.sqrt(sum(np.array([float(r[f"h{h}"]) for r in sel]) ** 2 for h in (2, 4, 6, 8)))
        ax.plot(level, 100 * odd / f1, color=colour, lw=1.6, label=f"odd (3-9), boost x{boost}")
        ax.plot(level, 100 * even / f1, color=colour, lw=1.2, ls="--", label=f"even (2-8), boost x{boost}")
    ax.set_xlabel("input level, 1 kHz sine (dBFS peak)")
    ax.set_ylabel("harmonics / fundamental (%)")
    ax.set_title("Harmonic balance (8x): odd harmonics take over as the pair clips")
    ax.grid(alpha=0.3)
    ax.legend(fontsize=8, loc="upper left")

    ax = axes[2]
    for name, colour, label in (("note-1x", "tab:orange", "1x"), ("note-8x", "tab:green", "8x")):
        x = read(work, name)[RATE // 2:]
        f, s = spectrum(x)
        ax.plot(f / 1000, s, color=colour, lw=0.8,
                label=f"{label}: strongest non-harmonic {alias_level(f, s):.0f} dB")
    for h in np.arange(1, 19) * NOTE_HZ:
        ax.axvline(h / 1000, color="k", lw=0.4, alpha=0.25)
    ax.set_xlim(0, 24)
    ax.set_ylim(-160, 5)
    ax.set_xlabel("frequency (kHz)")
    ax.set_ylabel("dB re strongest component")
    ax.set_title("Cranked E6 (1318.5 Hz, 0.5 FS, boost x8, volume 0.8)\ngrey: harmonics; all else is aliasing")
    ax.grid(alpha=0.3)
    ax.legend(fontsize=8, loc="upper right")

    fig.tight_layout()
    OUTPUT.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(OUTPUT, dpi=90)
    print(f"wrote {OUTPUT.relative_to(ROOT)}")


def waveform_figure(work):
    di = read(work, "di")
    t = np.arange(len(di)) / RATE
    names = ["clean-1x", "clean-8x", "cranked-1x", "cranked-8x"]
    fig, axes = plt.subplots(len(names) + 2, 1, figsize=(14, 15), sharex=False)
    axes[0].plot(t, di, lw=0.4, color="k")
    axes[0].set_title(f"DI riff (peak {np.abs(di).max():.2f})")
    for ax, name in zip(axes[1:], names):
        y = read(work, name)
        ax.plot(t, y, lw=0.4)
        ax.set_title(f"{name}: peak {np.abs(y).max():.2f}, rms {np.sqrt(np.mean(y ** 2)):.3f}, "
                     f"mean {np.mean(y):.1e}")
    zoom = slice(int(0.04 * RATE), int(0.25 * RATE))
    for name in names:
        axes[-1].plot(t[zoom] * 1000, read(work, name)[zoom], lw=0.8, label=name)
    axes[-1].plot(t[zoom] * 1000, di[zoom], lw=0.6, color="k", label="DI")
    axes[-1].set_xlabel("ms")
    axes[-1].legend(fontsize=8)
    axes[-1].set_title("first chord, close-up")
    for ax in axes:
        ax.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(work / "waveforms.png", dpi=80)


def transitions_figure(work):
    y = read(work, "transitions")
    di = read(work, "di")
    events = list(csv.DictReader(open(work / "transitions.csv")))
    t = np.arange(len(y)) / RATE
    fig = plt.figure(figsize=(16, 8))
    top = plt.subplot2grid((2, 4), (0, 0), colspan=4, fig=fig)
    top.plot(t, y, lw=0.4, label="output")
    top.plot(t, di, lw=0.3, color="k", alpha=0.5, label="DI")
    for e in events:
        top.axvline(int(e["sample"]) / RATE, color="r", lw=0.8)
        top.text(int(e["sample"]) / RATE, top.get_ylim()[1] * 0.9, e["event"], color="r")
    top.set_title("on/off and oversampling changes (boost x2, volume 0.6)")
    top.legend(fontsize=8)
    for k, e in enumerate(events):
        ax = plt.subplot2grid((2, 4), (1, k), fig=fig)
        s = int(e["sample"])
        span = slice(max(0, s - 240), s + int(0.01 * RATE)) if e["event"] in ("on", "off") \
            else slice(max(0, s - 2400), s + int(1.2 * RATE))
        ax.plot((t[span] - s / RATE) * 1000, y[span], lw=0.6)
        ax.plot((t[span] - s / RATE) * 1000, di[span], lw=0.4, color="k", alpha=0.5)
        step = np.abs(np.diff(y[span])).max()
        ax.set_title(f"{e['event']} (largest step {step:.3f})")
        ax.set_xlabel("ms after the change")
        ax.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(work / "transitions.png", dpi=80)


def spectra_figure(work):
    fig, ax = plt.subplots(figsize=(12, 6))
    for name in ("di", "clean-1x", "clean-8x", "cranked-1x", "cranked-8x"):
        f, p = welch(read(work, name), RATE, nperseg=8192)
        ax.semilogx(f, 10 * np.log10(np.maximum(p, 1e-20)), lw=0.9, label=name)
    ax.set_xlim(20, 24000)
    ax.set_xlabel("Hz")
    ax.set_ylabel("dB/Hz")
    ax.grid(alpha=0.3, which="both")
    ax.legend()
    ax.set_title("Long-term spectra of the riff")
    fig.tight_layout()
    fig.savefig(work / "spectra.png", dpi=80)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", default=str(ROOT / "build" / "tools" / "poweramp-probe"))
    parser.add_argument("--work", default=str(ROOT / "build" / "poweramp-probe"))
    args = parser.parse_args()
    work = pathlib.Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    subprocess.run([args.probe, str(work)], check=True)
    transfer_figure(work)
    waveform_figure(work)
    transitions_figure(work)
    spectra_figure(work)
    print(f"review plots in {work}")


if __name__ == "__main__":
    main()
