#!/usr/bin/env python3
"""Rewrites the scale points of an LV2 bundle's dsp.ttl, as JUCE 7.0.5's LV2 wrapper generates it,
to the values the plug-in reads.

The wrapper describes each stepped parameter with its plain range (a choice of four entries:
lv2:minimum 0, lv2:maximum 3) and reads a host's patch:Set value in that plain range, but writes
the scale points at normalised positions (0, 0.333333, 0.666667, 1). A host that offers the scale
points (a combo box of the entry names) would then send 1 for the last entry, which the plug-in
reads as the second. Each scale point i of n becomes minimum + (maximum - minimum) * i / (n - 1),
the plain value of that step; scale points that already are plain values are left as they are, and
anything else stops the build.

    lv2_scale_points.py BUNDLE/dsp.ttl
"""
import os
import re
import sys

NUMBER = r"(-?[0-9]+(?:\.[0-9]*)?(?:[eE][-+]?[0-9]+)?)"


def plain_text(value):
    return f"{value:.6g}"


def rewrite_block(subject, block):
    minimum = re.search(r"lv2:minimum\s+" + NUMBER, block)
    maximum = re.search(r"lv2:maximum\s+" + NUMBER, block)
    values = list(re.finditer(r"(rdf:value\s+)" + NUMBER, block))
    if len(values) < 2:
        return block, False
    if minimum is None or maximum is None:
        raise ValueError(f"{subject}: scale points without lv2:minimum and lv2:maximum")
    low, high = float(minimum.group(1)), float(maximum.group(1))
    steps = len(values) - 1
    found = [float(v.group(2)) for v in values]
    plain = [low + (high - low) * i / steps for i in range(len(values))]
    normalised = [i / steps for i in range(len(values))]

    def close(a, b):
        return all(abs(x - y) <= 1e-4 * max(1.0, abs(y)) for x, y in zip(a, b))

    if close(found, plain):
        return block, False
    if not close(found, normalised):
        raise ValueError(f"{subject}: scale points {found} are neither the plain steps {plain} "
                         f"nor the normalised ones {normalised}")
    pieces, last = [], 0
    for value, target in zip(values, plain):
        pieces.append(block[last:value.start(2)])
        pieces.append(plain_text(target))
        last = value.end(2)
    pieces.append(block[last:])
    return "".join(pieces), True


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    path = sys.argv[1]
    with open(path, encoding="utf-8") as f:
        text = f.read()

    # One statement per parameter: "plug:ID\n\ta lv2:Parameter ; ... .\n\n" as the wrapper writes it.
    statement = re.compile(r"^(plug:\S+)\n\ta lv2:Parameter ;\n.*?\.\n\n", re.S | re.M)
    out, last, rewritten, parameters = [], 0, [], 0
    for match in statement.finditer(text):
        parameters += 1
        block, changed = rewrite_block(match.group(1), match.group(0))
        out.append(text[last:match.start()])
        out.append(block)
        last = match.end()
        if changed:
            rewritten.append(match.group(1))
    out.append(text[last:])
    if parameters == 0:
        sys.exit(f"lv2_scale_points: no parameter statements found in {path}")

    if rewritten:
        temporary = path + ".tmp"
        with open(temporary, "w", encoding="utf-8") as f:
            f.write("".join(out))
        os.replace(temporary, path)
    print(f"lv2_scale_points: {len(rewritten)} of {parameters} parameters given plain scale points "
          f"({', '.join(rewritten) or 'none needed'})")


if __name__ == "__main__":
    try:
        main()
    except ValueError as error:
        sys.exit(f"lv2_scale_points: {error}")
