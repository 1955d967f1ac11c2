#!/usr/bin/python3
"""Writes the demo input of basalt-render: a short guitar riff as a DI track.

    /usr/bin/python3 tools/gen_demo_riff.py OUT.wav

Plucked strings by the Karplus-Strong model: a delay line of one period fed back through a
three-tap averaging lowpass (the string's frequency-dependent loss; the outer tap weights also
supply the fractional part of the period, so every note is in tune). Each pluck starts
from a noise burst shaped as a pick would excite the string: a comb for the picking position
(1/7 of the string from the bridge), a one-pole lowpass for the pick's softness, and a short
bright click for the attack itself. Palm-muted notes lose energy faster and start darker.
A little body is added by three damped resonances (a DI from a solid-body guitar has hardly any),
and a 20 Hz highpass removes offset.

The riff: E minor, 120 bpm, two bars of eighth notes mixing palm-muted low E chugs with power
chords, then an E5 chord left to ring. Mono, 48 kHz, 24-bit, peak -12 dBFS: the level of a
guitar plugged straight into an interface. The random generator is seeded, so every run writes
the same file.
"""

import argparse
import struct
import sys
import wave

import numpy as np
from scipy import signal

RATE = 48000
PEAK_DBFS = -12.0
BPM = 120.0
EIGHTH = 60.0 / BPM / 2.0
STRUM = 0.008          # seconds between the strings of a chord (a downstroke)
PICK_POSITION = 1.0 / 7.0

E2 = 82.4069
NOTE = {name: E2 * 2.0 ** (semitones / 12.0) for name, semitones in
        {"E2": 0, "F#2": 2, "G2": 3, "A2": 5, "Bb2": 6, "B2": 7, "D3": 10, "E3": 12}.items()}


def power_chord(root):
    """Root, fifth and octave of a power chord on the low strings."""
    f = NOTE[root]
    return [f, f * 2.0 ** (7.0 / 12.0), f * 2.0]


def pluck(freq, duration, rng, muted=False, velocity=1.0):
    """One plucked string, held for `duration` seconds, then damped by the fretting hand."""
    period = RATE / freq
    # Three-tap loss filter y[n] = rho * (a y[n-N] + b y[n-N-1] + c y[n-N-2]) with
    # a = (1 - w) / 2, b = 1 / 2, c = w / 2: a lowpass with a zero at Nyquist and a delay of
    # N + 1/2 + w samples, so N and w together tune the loop to the period.
    n = int(np.floor(period - 0.5))
    w = period - 0.5 - n
    taps = (0.5 * (1.0 - w), 0.5, 0.5 * w)
    decay_seconds = 0.35 if muted else 3.0          # time to fall by 60 dB
    rho = 10.0 ** (-3.0 / (decay_seconds * freq))    # per period

    # Excitation: noise, comb for the picking position, lowpass for the pick's softness.
    burst = rng.uniform(-1.0, 1.0, n + 2)
    lag = max(1, int(round(PICK_POSITION * n)))
    burst = burst - np.concatenate((np.zeros(lag), burst[:-lag]))
    # Two one-pole lowpasses: a pick (and, muted, the palm) excites the upper harmonics weakly.
    cutoff_hz = 450.0 if muted else 1100.0
    alpha = 1.0 - np.exp(-2.0 * np.pi * cutoff_hz / RATE)
    for _ in range(2):
        burst = signal.lfilter([alpha], [1.0, alpha - 1.0], burst)
    burst -= burst.mean()
    burst /= np.max(np.abs(burst)) + 1e-12

    total = int((duration + 0.05) * RATE)
    y = np.zeros(max(total, n + 2) + n)
    y[: n + 2] = burst
    # Period by period: each block of N samples depends only on samples at least N earlier.
    start = n + 2
    while start < len(y):
        end = min(start + n, len(y))
        m = end - start
        y[start:end] = rho * (taps[0] * y[start - n:start - n + m]
                              + taps[1] * y[start - n - 1:start - n - 1 + m]
                              + taps[2] * y[start - n - 2:start - n - 2 + m])
        start = end
    y = y[:total]

    # The pick's click: 3 ms of bright noise with a fast decay.
    click_len = int(0.003 * RATE)
    click = rng.uniform(-1.0, 1.0, click_len) * np.exp(-np.arange(click_len) / (0.0007 * RATE))
    click = signal.lfilter([1.0, -1.0], [1.0], click)  # first difference: bright
    y[:click_len] += 0.05 * click

    # Release: the fretting hand damps the string.
    held = int(duration * RATE)
    release = np.exp(-np.arange(total - held) / (0.008 * RATE))
    y[held:] *= release
    return velocity * y


def body(x):
    """A little resonance of wood (two damped low modes mixed in quietly), then the magnetic
    pickup into a cable: a broad resonance near 3 kHz and a second-order rolloff above 5 kHz."""
    out = x.copy()
    for freq, q, gain in ((105.0, 8.0, 0.10), (220.0, 10.0, 0.06), (3000.0, 1.5, 0.5)):
        b, a = signal.iirpeak(freq, q, fs=RATE)
        out += gain * signal.lfilter(b, a, x)
    b, a = signal.butter(2, 5000.0, btype="lowpass", fs=RATE)
    return signal.lfilter(b, a, out)


def riff(rng):
    # (notes: a list of single notes or the root of a power chord, palm-muted, length in eighths)
    chug = ["E2"]
    bar = [
        (chug, True, 1), (chug, True, 1), ("G2", False, 1), (chug, True, 1),
        ("A2", False, 1), (chug, True, 1), ("Bb2", False, 1), ("A2", False, 1),
    ]
    bar2 = [
        (chug, True, 1), (chug, True, 1), ("G2", False, 1), (chug, True, 1),
        ("D3", False, 1), ("B2", False, 1), ("A2", False, 1), ("G2", False, 1),
    ]
    events = []
    step = 0
    for notes, muted, length in bar + bar2:
        events.append((step, notes, muted, length))
        step += length
    events.append((step, "E2", False, 8))      # final E5 chord, four beats
    total_steps = step + 8

    out = np.zeros(int((total_steps * EIGHTH + 0.3) * RATE))
    for step, notes, muted, length in events:
        onset = step * EIGHTH
        if isinstance(notes, list):           # single palm-muted root
            freqs = [NOTE[n] for n in notes]
        else:
            freqs = power_chord(notes)
        held = length * EIGHTH * (0.8 if muted else 0.95)
        velocity = 0.8 if muted else 1.0
        for k, f in enumerate(freqs):
            t0 = onset + k * STRUM
            v = pluck(f, held - k * STRUM, rng, muted=muted, velocity=velocity * (1.0 - 0.12 * k))
            i0 = int(round(t0 * RATE))
            i1 = min(i0 + len(v), len(out))
            out[i0:i1] += v[: i1 - i0]
    return out


def render(seed=20240501):
    rng = np.random.default_rng(seed)
    x = body(riff(rng))
    b, a = signal.butter(2, 20.0, btype="highpass", fs=RATE)
    x = signal.lfilter(b, a, x)
    x *= 10.0 ** (PEAK_DBFS / 20.0) / np.max(np.abs(x))
    return x


def write_wav24(path, x):
    ints = np.clip(np.round(x * 8388607.0), -8388608, 8388607).astype("<i4")
    raw = ints.tobytes()
    data = b"".join(raw[i:i + 3] for i in range(0, len(raw), 4))
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(3)
        f.setframerate(RATE)
        f.writeframes(data)


def main():
    parser = argparse.ArgumentParser(description="Write the demo guitar riff (mono, 48 kHz, 24-bit DI track).")
    parser.add_argument("output", help="the WAV file to write")
    args = parser.parse_args()
    x = render()
    write_wav24(args.output, x)
    print(f"wrote {args.output} ({len(x) / RATE:.2f} s, {RATE} Hz, mono, 24-bit, "
          f"peak {20 * np.log10(np.max(np.abs(x))):.1f} dBFS)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
