#!/usr/bin/python3
"""Builds the three built-in cabinet impulse responses and writes source/data/CabinetImpulses.*.

Each response is 8192 samples at 96 kHz (about 85 ms), made from a physically informed model of a
close-miked cabinet:

1. A target magnitude curve of the speaker in its box as a dynamic microphone a few centimetres
   from the dust cap hears it: the low resonance of the speaker (with the box's effect: a closed
   4x12 tightens it into a low-mid "thump" and rolls off below it at 12 dB/octave; the open 1x12
   loses its lowest octave to the back wave; the bass cabinet stays flat into the sub-bass), the
   microphone's proximity lift, cone break-up peaks and dips between 1 and 5 kHz, and the steep
   roll-off of a paper cone above 5-6 kHz (darker and earlier for the bass cabinet).
2. The minimum-phase response of that magnitude (folded real cepstrum): a loudspeaker in its
   pass band is very nearly minimum phase.
3. The early reflections the close microphone still picks up, as delayed, attenuated and
   low-passed copies of the direct sound: the neighbouring speakers of a multi-speaker cabinet,
   the back panel seen through the cone, the open back's rear wave (inverted), the floor and the
   nearest walls.
4. A small decaying room tail (the direct sound convolved with exponentially decaying noise) and
   a noise floor, so that the response runs to its last sample with values of order 1e-4 to 1e-6,
   as a measured response does.
5. Placement and scale: the bulk delay puts the main peak at its sample, and two constants (the
   overall gain and the level of a very slow sub-sonic component, far below audibility) are
   solved so that the peak value and the sum of all samples (the gain at DC) take the fixed
   figures. The bass cabinet's large DC gain comes from its flat extension into the sub-bass,
   whose level the model sets before the fine adjustment.

The result is deterministic (fixed noise seeds). Usage:
    /usr/bin/python3 tools/gen_cabinet_irs.py [output folder, default source/data]
"""

import os
import sys

import numpy as np
from scipy import signal

FS = 96000.0
LENGTH = 8192
NFFT = 1 << 17  # design grid: 0.73 Hz resolution, long enough that the cepstrum does not alias


# ---------------------------------------------------------------------------------------------
# Magnitude building blocks: analog prototypes evaluated at s = j*2*pi*f.

def _s(f):
    return 1j * 2.0 * np.pi * f


def highpass2(f, f0, q):
    s, w = _s(f), 2.0 * np.pi * f0
    return np.abs(s * s / (s * s + s * w / q + w * w))


def lowpass2(f, f0, q):
    s, w = _s(f), 2.0 * np.pi * f0
    return np.abs(w * w / (s * s + s * w / q + w * w))


def highpass1(f, f0):
    s, w = _s(f), 2.0 * np.pi * f0
    return np.abs(s / (s + w))


def butter_lowpass(f, f0, order):
    return 1.0 / np.sqrt(1.0 + (f / f0) ** (2 * order))


def bell(f, f0, gain_db, q):
    """Peaking section (the analog prototype of the usual parametric EQ)."""
    s, w = _s(f), 2.0 * np.pi * f0
    a = 10.0 ** (gain_db / 40.0)
    return np.abs((s * s + s * (a / q) * w + w * w) / (s * s + s * w / (a * q) + w * w))


def low_shelf(f, f0, gain_db):
    """First-order shelf: gain_db below f0, 0 dB above."""
    s, w = _s(f), 2.0 * np.pi * f0
    g = 10.0 ** (gain_db / 20.0)
    return np.abs((s + w * g) / (s + w))


def bells(f, table):
    h = np.ones_like(f)
    for f0, gain_db, q in table:
        h *= bell(f, f0, gain_db, q)
    return h


def irregularities(f, rng, start, stop, count, depth_db):
    """Moderate random peaks and dips of the cone's own modes and the box panels: what makes a
    real speaker's curve ragged instead of a smooth filter shape."""
    h = np.ones_like(f)
    centres = np.exp(rng.uniform(np.log(start), np.log(stop), count))
    for fc in centres:
        h *= bell(f, fc, rng.uniform(-depth_db, depth_db), rng.uniform(2.5, 8.0))
    return h


def hash_above(f, rng, start, stop, count, depth_db):
    """Narrow random peaks and dips of a cone's higher break-up modes, in the rolled-off band."""
    h = np.ones_like(f)
    centres = np.exp(rng.uniform(np.log(start), np.log(stop), count))
    for fc in centres:
        h *= bell(f, fc, rng.uniform(-depth_db, depth_db), rng.uniform(4.0, 12.0))
    return h


def with_floor(f, h, level_db, corner_hz):
    """Adds (in power) the cone's incoherent high-frequency output: a shelf level_db below the
    pass band, from corner_hz up, falling slowly toward 20 kHz. It keeps the top from dropping
    into nothing, as a real paper cone's response does not."""
    floor = 10.0 ** (level_db / 20.0) * highpass2(f, corner_hz, 0.7) * butter_lowpass(f, 16000.0, 2)
    return np.sqrt(h * h + floor * floor)


# ---------------------------------------------------------------------------------------------
# The three cabinets. Each returns its target magnitude (linear) on the frequency grid f.

def magnitude_1x12(f, rng):
    """Open-back 1x12 combo, warm British-style speaker, microphone on the cap edge."""
    h = highpass2(f, 85.0, 0.95) * highpass1(f, 45.0)       # free-air resonance, open back
    h *= bells(f, [
        (105.0, 2.0, 1.6),     # speaker resonance bump
        (230.0, 1.5, 1.0),     # proximity lift
        (650.0, -1.5, 1.4),    # open-back low-mid hollow
        (1250.0, 1.6, 2.2),    # first break-up region
        (2100.0, 5.0, 2.0),    # main presence peak of the cone
        (2800.0, -4.5, 5.0),   # break-up dip
        (3500.0, 3.2, 4.0),    # break-up peak
        (4300.0, -3.5, 5.5),   # dip
        (4900.0, 2.0, 5.0),    # last cone peak before the roll-off
    ])
    h *= irregularities(f, rng, 250.0, 5000.0, 18, 2.0)
    h *= butter_lowpass(f, 5300.0, 5) * lowpass2(f, 6800.0, 0.8)
    h = with_floor(f, h, -50.0, 4000.0)
    h *= hash_above(f, rng, 5500.0, 20000.0, 14, 6.0)
    return h


def magnitude_4x12(f, rng):
    """Closed-back 4x12, modern British-style speakers, microphone close to one cone."""
    h = highpass2(f, 95.0, 1.15) * highpass1(f, 30.0)      # sealed box: resonance and 12 dB/oct
    h *= bells(f, [
        (115.0, 1.5, 1.2),     # the closed box's low-mid thump
        (190.0, 1.0, 1.3),     # proximity lift
        (480.0, -2.0, 1.6),    # box standing wave: the familiar low-mid scoop
        (850.0, -1.0, 2.0),
        (1600.0, 2.2, 2.5),    # break-up begins
        (2500.0, 6.0, 2.0),    # upper-mid peak of the cone
        (3300.0, -5.5, 5.0),   # break-up dip
        (4200.0, 4.0, 4.0),    # break-up peak
        (5000.0, -4.0, 6.0),   # dip
        (5600.0, 2.5, 5.0),    # last peak before the roll-off
    ])
    h *= irregularities(f, rng, 250.0, 5500.0, 20, 2.0)
    h *= butter_lowpass(f, 5800.0, 6) * lowpass2(f, 7200.0, 0.75)
    h = with_floor(f, h, -50.0, 4500.0)
    h *= hash_above(f, rng, 6000.0, 22000.0, 16, 5.0)
    return h


def magnitude_bass(f, rng, sub_level_db):
    """Closed bass cabinet with four 10-inch drivers, no horn: full lows, dark top."""
    h = low_shelf(f, 32.0, sub_level_db)                    # flat extension into the sub-bass
    h *= bells(f, [
        (58.0, 4.0, 1.1),      # box resonance
        (125.0, 1.5, 1.0),     # proximity lift
        (340.0, -2.5, 1.3),    # box mode
        (780.0, 2.0, 1.5),     # growl region
        (1450.0, 1.2, 3.0),
        (2000.0, -3.0, 4.0),   # break-up dip
        (2600.0, 2.0, 4.0),    # last peak
    ])
    h *= irregularities(f, rng, 150.0, 3500.0, 14, 1.5)
    h *= butter_lowpass(f, 3400.0, 5) * lowpass2(f, 4500.0, 0.7)
    h = with_floor(f, h, -55.0, 3000.0)
    h *= hash_above(f, rng, 3500.0, 16000.0, 12, 6.0)
    return h


# ---------------------------------------------------------------------------------------------

def minimum_phase(magnitude):
    """Minimum-phase impulse response of a magnitude given on the full FFT grid (folded cepstrum)."""
    log_mag = np.log(np.maximum(magnitude, 1e-7))
    cepstrum = np.fft.ifft(log_mag).real
    n = len(cepstrum)
    folded = np.zeros(n)
    folded[0] = cepstrum[0]
    folded[1:n // 2] = 2.0 * cepstrum[1:n // 2]
    folded[n // 2] = cepstrum[n // 2]
    return np.fft.ifft(np.exp(np.fft.fft(folded))).real


def delayed(x, delay_ms, gain, lowpass_hz, length):
    """A reflection: x delayed, scaled and softened by a second-order lowpass."""
    b, a = signal.butter(2, lowpass_hz / (FS / 2.0))
    y = signal.lfilter(b, a, x) * gain
    d = int(round(delay_ms * 1e-3 * FS))
    out = np.zeros(length)
    out[d:] = y[:length - d]
    return out


def room_tail(direct, rng, start_ms, level, rt60_ms, length):
    """Diffuse room sound: the direct response smeared by exponentially decaying noise. level is
    the tail's RMS, relative to the direct sound's peak, over the 4 ms after it has built up."""
    n = np.arange(length)
    start = int(start_ms * 1e-3 * FS)
    envelope = np.where(n >= start, np.exp(-6.9078 * (n - start) / (rt60_ms * 1e-3 * FS)), 0.0)
    # Fade the tail in over a few milliseconds: the first room reflections thicken gradually.
    ramp = int(0.004 * FS)
    envelope *= np.clip((n - start) / ramp, 0.0, 1.0)
    noise = rng.standard_normal(length) * envelope
    tail = signal.fftconvolve(noise, direct[:2048])[:length]
    window = tail[start + ramp:start + 2 * ramp]
    return tail * (level * np.max(np.abs(direct)) / np.sqrt(np.mean(window ** 2)))


def slow_component(length, start):
    """A sub-sonic component (critically damped, corner near 6 Hz) used for the DC fine tuning."""
    n = np.arange(length) - start
    tau = FS / (2.0 * np.pi * 6.0)
    w = np.where(n >= 0, n / tau * np.exp(-n / tau), 0.0)
    return w


def place_and_scale(h, peak_index, peak_value, dc_sum):
    """Shift h so its largest sample lands on peak_index, then solve gain a and sub-sonic level c
    so that a*h + c*w has the given peak value there and the given sum."""
    arrival = int(np.argmax(h))
    shift = peak_index - arrival
    assert shift > 0, "the model's peak comes later than the fixed peak position"
    x = np.zeros(LENGTH)
    x[shift:] = h[:LENGTH - shift]
    onset = shift + int(np.argmax(np.abs(h) > 1e-3 * np.max(np.abs(h))))
    w = slow_component(LENGTH, onset)
    m = np.array([[x[peak_index], w[peak_index]], [x.sum(), w.sum()]])
    a, c = np.linalg.solve(m, np.array([peak_value, dc_sum]))
    return a * x + c * w, shift, a, c


def build(name, rng_seed, magnitude_fn, reflections, tail, sub_level_db=None):
    rng = np.random.default_rng(rng_seed)
    f = np.fft.fftfreq(NFFT, 1.0 / FS)
    fa = np.abs(f)
    fa[0] = 1e-3  # the analog prototypes are evaluated at DC through a tiny positive frequency
    mag = magnitude_fn(fa, rng) if sub_level_db is None else magnitude_fn(fa, rng, sub_level_db)
    direct = minimum_phase(mag)[:LENGTH + 4096]
    direct /= np.max(np.abs(direct))

    h = direct.copy()
    for delay_ms, gain, lowpass_hz in reflections:
        h += delayed(direct, delay_ms, gain, lowpass_hz, len(h))
    start_ms, level, rt60_ms = tail
    h += room_tail(direct, rng, start_ms, level, rt60_ms, len(h))
    # Measurement noise floor (microphone preamp), the same everywhere.
    h += rng.standard_normal(len(h)) * 1.5e-6 * np.max(np.abs(h))
    return h


CABINETS = {
    # name: (seed, magnitude, reflections [(ms, gain, lowpass Hz)], tail (start ms, level, RT60 ms),
    #        peak index, peak value, sum)
    "cab1x12At96k": dict(
        seed=112,
        magnitude=magnitude_1x12,
        reflections=[
            (0.55, -0.16, 700.0),   # rear wave around the open back, inverted
            (1.25, -0.07, 500.0),   # rear wave via the baffle edges
            (2.4, 0.035, 3000.0),   # floor
            (3.6, -0.03, 900.0),    # rear wave off the wall behind the combo
            (6.8, 0.012, 2500.0),   # side wall
            (9.7, 0.008, 2000.0),   # ceiling
        ],
        tail=(7.0, 0.0012, 105.0),
        peak=(121, 0.8366, -0.0081),
    ),
    "cab4x12At96k": dict(
        seed=412,
        magnitude=magnitude_4x12,
        reflections=[
            (0.95, 0.065, 1600.0),  # the neighbouring speaker beside
            (1.05, 0.06, 1400.0),   # the neighbouring speaker below
            (1.45, 0.04, 1100.0),   # the diagonal speaker
            (1.8, 0.05, 550.0),     # back panel, through the cone
            (3.1, 0.03, 3000.0),    # floor
            (7.9, 0.01, 2500.0),    # side wall
            (11.3, 0.007, 2000.0),  # ceiling
        ],
        tail=(8.0, 0.001, 100.0),
        peak=(79, 0.9941, -0.0704),
    ),
}


BASS = dict(
    seed=410,
    reflections=[
        (0.8, 0.07, 1200.0),    # the neighbouring driver beside
        (0.9, 0.065, 1100.0),   # the neighbouring driver below
        (1.25, 0.045, 900.0),   # the diagonal driver
        (2.1, 0.06, 400.0),     # back panel, through the cone
        (2.9, 0.03, 2000.0),    # floor
        (8.4, 0.01, 1800.0),    # side wall
    ],
    tail=(8.5, 0.0015, 115.0),
    peak=(80, 0.9780, 7.5269),
)


def build_bass():
    """The bass cabinet's sum is its gain at DC: pick the sub-bass shelf level that gives it
    (before the fine adjustment), so that the slow component only has to correct a rounding."""
    def sum_for(level_db):
        h = build("cabBassAt96k", BASS["seed"], magnitude_bass, BASS["reflections"], BASS["tail"], level_db)
        # The sum once placed and scaled to the peak value, without the slow component.
        arrival = int(np.argmax(h))
        shift = BASS["peak"][0] - arrival
        placed = np.zeros(LENGTH)
        placed[shift:] = h[:LENGTH - shift]
        return placed.sum() * BASS["peak"][1] / placed[BASS["peak"][0]]

    lo, hi = -12.0, 6.0
    target = BASS["peak"][2]
    for _ in range(40):
        mid = 0.5 * (lo + hi)
        if sum_for(mid) < target:
            lo = mid
        else:
            hi = mid
    level_db = 0.5 * (lo + hi)
    h = build("cabBassAt96k", BASS["seed"], magnitude_bass, BASS["reflections"], BASS["tail"], level_db)
    return h, level_db


def fmt(x):
    """Nine significant digits round-trip a float; integral values get a decimal point."""
    text = "%.9g" % np.float32(x)
    if "e" not in text and "." not in text:
        text += ".0"
    return text


def write(out, tables):
    header = """#pragma once

// The built-in speaker-cabinet impulse responses, 8192 samples each at 96 kHz (about 85 ms),
// close-miked, minimum-phase speaker responses with their early reflections and a small room
// tail. Generated by tools/gen_cabinet_irs.py; do not edit.

namespace BasaltData
{
constexpr int cabinetImpulseLength = 8192;
constexpr float cabinetImpulseRate = 96000.0f; // Hz

extern const float cab1x12At96k[cabinetImpulseLength]; // open-back 1x12
extern const float cab4x12At96k[cabinetImpulseLength]; // closed-back 4x12
extern const float cabBassAt96k[cabinetImpulseLength]; // 4x10 bass cabinet
} // namespace BasaltData
"""
    with open(os.path.join(out, "CabinetImpulses.h"), "w") as fh:
        fh.write(header)
    lines = ["// Generated by tools/gen_cabinet_irs.py; do not edit.",
             '#include "data/CabinetImpulses.h"', "", "namespace BasaltData", "{"]
    for name, data in tables:
        lines.append("const float %s[cabinetImpulseLength] = {" % name)
        values = [fmt(v) + "f" for v in np.float32(data)]
        for i in range(0, len(values), 8):
            lines.append("    " + ", ".join(values[i:i + 8]) + ",")
        lines.append("};")
        lines.append("")
    lines.append("} // namespace BasaltData")
    lines.append("")
    with open(os.path.join(out, "CabinetImpulses.cpp"), "w") as fh:
        fh.write("\n".join(lines))


def make_tables(verbose=False):
    tables = []
    for name in ("cab1x12At96k", "cab4x12At96k"):
        cabinet = CABINETS[name]
        h = build(name, cabinet["seed"], cabinet["magnitude"], cabinet["reflections"], cabinet["tail"])
        x, shift, a, c = place_and_scale(h, *cabinet["peak"])
        tables.append((name, x))
        if verbose:
            print("%s: delay %d samples, slow-component level %.3g" % (name, shift, c))
    h, level_db = build_bass()
    x, shift, a, c = place_and_scale(h, *BASS["peak"])
    tables.append(("cabBassAt96k", x))
    if verbose:
        print("cabBassAt96k: delay %d samples, sub-bass shelf %.2f dB, slow-component level %.3g"
              % (shift, level_db, c))
    return tables


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "source", "data")
    tables = make_tables(verbose=True)
    for name, x in tables:
        x32 = np.float32(x)
        peak = int(np.argmax(x32))
        print("%s: peak %.4f at %d, min %.4f, sum %.4f, last values %.2g .. %.2g"
              % (name, x32[peak], peak, x32.min(), float(np.sum(x32.astype(np.float64))),
                 np.abs(x32[-512:]).min(), np.abs(x32[-512:]).max()))
    write(out, tables)


if __name__ == "__main__":
    main()
