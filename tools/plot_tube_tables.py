#!/usr/bin/python3
"""Plots the two tube transfer curves as shipped (read back from source/data/TubeTables.cpp) with
their measured rows, full range and close-ups of the bends, to docs/tube-curves.png.

Usage: /usr/bin/python3 tools/plot_tube_tables.py [output.png]
"""

import re
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
import gen_tube_tables as gen  # noqa: E402


def read_table(source, name):
    body = re.search(name + r"\[tubeTableSize\] = \{(.*?)\};", source, re.S).group(1)
    return np.array([float(v.rstrip("f")) for v in re.findall(r"[-0-9.e+]+f", body)], dtype=np.float32)


def main():
    root = Path(__file__).resolve().parent.parent
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "docs/tube-curves.png"
    source = (root / "source/data/TubeTables.cpp").read_text()

    curves = [
        ("Phase inverter", read_table(source, "tablePhaseInverterData"), gen.PHASE_INVERTER_ROWS,
         gen.PHASE_INVERTER_RANGE, [(-30, 10), (150, 200)]),
        ("Output tube", read_table(source, "tablePowerTubeData"), gen.POWER_TUBE_ROWS,
         gen.POWER_TUBE_RANGE, [(-100, 20), (0, 300)]),
    ]

    fig, axes = plt.subplots(2, 4, figsize=(20, 9))
    for row, (title, table, rows, (lo, hi), zooms) in zip(axes, curves):
        grid = np.linspace(lo, hi, gen.SIZE)
        rx = np.array([lo + i * (hi - lo) / (gen.SIZE - 1) for i, _ in rows])
        ry = np.array([v for _, v in rows])

        ax = row[0]
        ax.plot(grid, table, lw=1.2, label="table")
        ax.plot(rx, ry, "o", ms=3.5, color="C3", label="measured rows")
        ax.set_title(f"{title}: full range")
        ax.legend()

        for ax, (z0, z1) in zip(row[1:3], zooms):
            sel = (grid >= z0) & (grid <= z1)
            rsel = (rx >= z0) & (rx <= z1)
            ax.plot(grid[sel], table[sel], ".-", ms=2, lw=0.8)
            ax.plot(rx[rsel], ry[rsel], "o", ms=4, color="C3")
            ax.set_title(f"{title}: {z0} .. {z1} V")
            if title == "Output tube" and z0 < gen.POWER_TUBE_BIAS < z1:
                ax.axvline(gen.POWER_TUBE_BIAS, color="grey", lw=0.6, ls="--")
                ax.annotate(f"bias {gen.POWER_TUBE_BIAS:g} V -> {gen.POWER_TUBE_AT_BIAS} V",
                            (gen.POWER_TUBE_BIAS, gen.POWER_TUBE_AT_BIAS), xytext=(10, 10),
                            textcoords="offset points", fontsize=8)

        # Slope per volt: shows the bend at 0 V and that the curve is smooth between the rows.
        ax = row[3]
        slope = np.diff(table.astype(float)) / ((hi - lo) / (gen.SIZE - 1))
        ax.plot(0.5 * (grid[1:] + grid[:-1]), slope, lw=0.9)
        for x in rx:
            ax.axvline(x, color="C3", lw=0.3, alpha=0.5)
        ax.set_title(f"{title}: slope (V/V), rows marked")
        ax.set_xlim(lo / 4, hi / 4)

        for ax in row:
            ax.set_xlabel("grid voltage (V)")
            ax.grid(alpha=0.3)
        row[0].set_ylabel("plate voltage (V)")

    fig.tight_layout()
    fig.savefig(out, dpi=90)
    print(f"wrote {out}", file=sys.stderr)


if __name__ == "__main__":
    main()
