#!/usr/bin/python3
"""Generates source/data/TubeTables.cpp: the transfer curves of the phase-inverter triode and of the
output tube, 2049 single-precision plate voltages each, uniformly spaced in grid voltage.

The curves are fixed at a set of measured points (the rows below). Between them each curve is a
shape-preserving monotone cubic (Fritsch-Carlson / PCHIP): it passes through every row, never
overshoots a row, is monotone between neighbouring rows and has a local extremum only where the
rows themselves turn. The grid starts to conduct at 0 V, which bends both curves sharply there, so
the negative and the positive grid side are interpolated separately and meet at the 0 V row:

  * cut-off (very negative grid): the plate sits at the supply voltage, 428 V / 442 V exactly,
    and bends away from it smoothly towards the conduction region;
  * phase inverter, positive grid: a steep fall, a shallow minimum at the 6.6556010 V row
    (entry 1871, +165.43 V) and a slight rise to the end;
  * output tube, positive grid: a slow decline that never rises.

One more point is fixed: the output tube read at its quiescent grid bias of -50 V gives 413.422 V
through the reader's linear interpolation. That input falls between entries 853 and 854, where no
row lies, so it is added as a knot of the negative side at the reader's exact table position, with
the value that makes the reader return 413.422 V.

Usage: /usr/bin/python3 tools/gen_tube_tables.py [output.cpp]
       /usr/bin/python3 tools/gen_tube_tables.py --check   (exit 1 if the checked-in file differs)
"""

import sys
from pathlib import Path

import numpy as np

SIZE = 2049
ZERO = 1024  # entry of 0 V grid voltage

# (index, plate voltage) rows of the phase inverter, grid -200 .. +200 V.
PHASE_INVERTER_ROWS = [
    (0, 428.0), (256, 428.0), (512, 428.0), (768, 428.0), (896, 427.99997), (928, 427.99017),
    (960, 424.8205), (968, 417.31415), (976, 400.62903), (984, 373.91217), (992, 338.93405),
    (1000, 297.54904), (1008, 250.94432), (1016, 199.71423), (1024, 144.01428),
    (1032, 83.96887), (1040, 60.380615), (1048, 56.04359), (1056, 51.893635),
    (1064, 47.837124), (1072, 43.90318), (1080, 40.131756), (1088, 36.568615),
    (1120, 25.202074), (1152, 18.599524), (1280, 10.22665), (1408, 8.078284),
    (1536, 7.209457), (1664, 6.824367), (1792, 6.6761804), (1871, 6.6556010),
    (1920, 6.6621904), (2048, 6.731754),
]

# (index, plate voltage) rows of the output tube, grid -300 .. +300 V.
POWER_TUBE_ROWS = [
    (0, 442.0), (256, 442.0), (512, 441.99997), (640, 441.99518), (704, 441.92392),
    (736, 441.7006), (768, 440.84308), (800, 437.73358), (832, 427.83038), (848, 417.79193),
    (864, 403.16373), (880, 383.48663), (896, 358.6008), (912, 328.89062), (928, 295.03583),
    (944, 257.8437), (960, 218.18924), (976, 177.10109), (992, 136.06233), (1008, 97.64466),
    (1024, 66.09396), (1040, 56.15372), (1056, 48.0087), (1088, 36.138145), (1120, 28.502766),
    (1152, 23.433794), (1216, 17.309366), (1280, 13.782705), (1408, 9.857365),
    (1536, 7.6886067), (1664, 6.2949133), (1792, 5.317329), (1920, 4.591505),
    (2048, 4.0306425),
]

PHASE_INVERTER_RANGE = (-200.0, 200.0)
POWER_TUBE_RANGE = (-300.0, 300.0)
POWER_TUBE_BIAS = -50.0          # V, quiescent grid voltage of the output tubes
POWER_TUBE_AT_BIAS = 413.422     # V, the reader's result there


def pchip_slopes(x, y):
    """Node derivatives of the Fritsch-Carlson monotone cubic (weighted harmonic mean inside,
    shape-preserving three-point formula at the ends), as in the usual PCHIP."""
    h = np.diff(x)
    delta = np.diff(y) / h
    d = np.zeros_like(y)
    for k in range(1, len(x) - 1):
        if delta[k - 1] == 0.0 or delta[k] == 0.0 or np.sign(delta[k - 1]) != np.sign(delta[k]):
            d[k] = 0.0
        else:
            w1 = 2.0 * h[k] + h[k - 1]
            w2 = h[k] + 2.0 * h[k - 1]
            d[k] = (w1 + w2) / (w1 / delta[k - 1] + w2 / delta[k])

    def end_slope(h0, h1, m0, m1):
        s = ((2.0 * h0 + h1) * m0 - h0 * m1) / (h0 + h1)
        if np.sign(s) != np.sign(m0):
            return 0.0
        if np.sign(m0) != np.sign(m1) and abs(s) > abs(3.0 * m0):
            return 3.0 * m0
        return s

    if len(x) == 2:
        d[0] = d[1] = delta[0]
    else:
        d[0] = end_slope(h[0], h[1], delta[0], delta[1])
        d[-1] = end_slope(h[-1], h[-2], delta[-1], delta[-2])
    return d


def pchip(x, y, at):
    """Evaluates the monotone cubic through (x, y) at the points `at` (within [x0, xn])."""
    x = np.asarray(x, dtype=float)
    y = np.asarray(y, dtype=float)
    d = pchip_slopes(x, y)
    at = np.asarray(at, dtype=float)
    k = np.clip(np.searchsorted(x, at, side="right") - 1, 0, len(x) - 2)
    h = x[k + 1] - x[k]
    s = (at - x[k]) / h
    h00 = (1.0 + 2.0 * s) * (1.0 - s) ** 2
    h10 = s * (1.0 - s) ** 2
    h01 = s * s * (3.0 - 2.0 * s)
    h11 = s * s * (s - 1.0)
    return h00 * y[k] + h10 * h * d[k] + h01 * y[k + 1] + h11 * h * d[k + 1]


def build_curve(rows, extra_knots=()):
    """The 2049 entries: each grid side interpolated on its own rows, the rows themselves exact."""
    knots = sorted([(float(i), v) for i, v in rows] + list(extra_knots))
    left = [(i, v) for i, v in knots if i <= ZERO]
    right = [(i, v) for i, v in knots if i >= ZERO]
    curve = np.empty(SIZE)
    idx = np.arange(SIZE, dtype=float)
    for side, sel in ((left, idx <= ZERO), (right, idx >= ZERO)):
        xs, ys = zip(*side)
        curve[sel] = pchip(xs, ys, idx[sel])
    for i, v in rows:
        curve[i] = v
    return curve.astype(np.float32)


def reader_lookup(table, min_in, max_in, x):
    """The plug-in's table reader, step by step: single-precision meta, double-precision blend."""
    last = len(table) - 1
    scale = np.float32(last) / (np.float32(max_in) - np.float32(min_in))
    offset = np.float32(0.0) - np.float32(min_in)
    pos = float(scale) * (float(offset) + x)
    i = int(np.floor(pos))
    if i >= last:
        return float(table[last])
    if i < 0:
        return float(table[0])
    frac = pos - i
    return (1.0 - frac) * float(table[i]) + float(table[i + 1]) * frac


def reader_position(min_in, max_in, x):
    scale = np.float32(SIZE - 1) / (np.float32(max_in) - np.float32(min_in))
    return float(scale) * (float(np.float32(0.0) - np.float32(min_in)) + x)


def build_power_tube():
    """Output tube curve, with the knot at the bias point solved by bisection on its value."""
    knot_x = reader_position(*POWER_TUBE_RANGE, POWER_TUBE_BIAS)
    below = max(v for i, v in POWER_TUBE_ROWS if i > knot_x)
    above = min(v for i, v in POWER_TUBE_ROWS if i < knot_x)
    lo, hi = below, above
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        table = build_curve(POWER_TUBE_ROWS, [(knot_x, mid)])
        if reader_lookup(table, *POWER_TUBE_RANGE, POWER_TUBE_BIAS) > POWER_TUBE_AT_BIAS:
            hi = mid
        else:
            lo = mid
    best = min((build_curve(POWER_TUBE_ROWS, [(knot_x, v)]) for v in (lo, hi)),
               key=lambda t: abs(reader_lookup(t, *POWER_TUBE_RANGE, POWER_TUBE_BIAS) - POWER_TUBE_AT_BIAS))
    return best


def check(name, table, rows, min_in, max_in):
    """The generator refuses to write a curve that misses a row or breaks its described shape."""
    assert len(table) == SIZE, name
    for i, v in rows:
        assert table[i] == np.float32(v), f"{name}: entry {i} is {table[i]!r}, row says {v}"
    for (i0, v0), (i1, v1) in zip(rows, rows[1:]):
        seg = table[i0:i1 + 1].astype(float)
        lo, hi = min(np.float32(v0), np.float32(v1)), max(np.float32(v0), np.float32(v1))
        assert seg.min() >= lo and seg.max() <= hi, f"{name}: overshoot between rows {i0} and {i1}"
        steps = np.diff(seg)
        assert (steps <= 0).all() or (steps >= 0).all(), f"{name}: wiggle between rows {i0} and {i1}"
    print(f"{name}: {len(rows)} rows exact, no overshoot, monotone between rows; "
          f"0 V reads {reader_lookup(table, min_in, max_in, 0.0):.9g}", file=sys.stderr)


def c_array(name, table, comment):
    lines = [f"// {comment}", f"const float {name}[tubeTableSize] = {{"]
    values = []
    for v in table:
        text = "%.9g" % float(v)
        if "." not in text and "e" not in text:
            text += ".0"
        values.append(text + "f")
    for k in range(0, len(values), 8):
        lines.append("    " + ", ".join(values[k:k + 8]) + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    root = Path(__file__).resolve().parent.parent
    checked_in = root / "source/data/TubeTables.cpp"
    check_only = sys.argv[1:] == ["--check"]
    out = Path(sys.argv[1]) if len(sys.argv) > 1 and not check_only else checked_in

    phase_inverter = build_curve(PHASE_INVERTER_ROWS)
    power_tube = build_power_tube()

    check("tablePhaseInverterData", phase_inverter, PHASE_INVERTER_ROWS, *PHASE_INVERTER_RANGE)
    check("tablePowerTubeData", power_tube, POWER_TUBE_ROWS, *POWER_TUBE_RANGE)
    assert int(np.argmin(phase_inverter)) == 1871
    assert (np.diff(phase_inverter[1871:].astype(float)) > 0).all()
    assert (np.diff(power_tube.astype(float)) <= 0).all()
    assert (phase_inverter[:769] == np.float32(428.0)).all()
    assert (power_tube[:257] == np.float32(442.0)).all()
    at_bias = reader_lookup(power_tube, *POWER_TUBE_RANGE, POWER_TUBE_BIAS)
    assert abs(at_bias - POWER_TUBE_AT_BIAS) < 1e-4, at_bias
    print(f"tablePowerTubeData: {POWER_TUBE_BIAS} V reads {at_bias:.9g}", file=sys.stderr)

    text = "\n".join([
        "// Generated by tools/gen_tube_tables.py; do not edit.",
        "//",
        "// Plate voltage (V) against grid voltage (V), 2049 entries uniformly spaced over the grid",
        "// range: monotone cubic interpolation through the measured points, each grid side on its own.",
        "",
        '#include "data/TubeTables.h"',
        "",
        c_array("tablePhaseInverterData", phase_inverter,
                "Phase-inverter triode, grid -200 .. +200 V (0.1953125 V per entry)."),
        "",
        c_array("tablePowerTubeData", power_tube,
                "Output tube, grid -300 .. +300 V (0.29296875 V per entry)."),
        "",
    ])
    if check_only:
        same = checked_in.read_text() == text
        print(f"{checked_in}: {'up to date' if same else 'differs from the generator output'}", file=sys.stderr)
        sys.exit(0 if same else 1)
    out.write_text(text)
    print(f"wrote {out}", file=sys.stderr)


if __name__ == "__main__":
    main()
