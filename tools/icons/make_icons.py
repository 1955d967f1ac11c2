#!/usr/bin/python3
"""Writes the SVG documents of the editor's icon buttons into source/data/icons.

Every button has a normal, a hover and a pressed image. The colour scheme is graniteGray
(165,164,164) when idle, white under the mouse and graniteGray at 40 % opacity while pressed; the
logo mark instead turns red-orange under the mouse and grey while pressed.
"""
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "source", "data", "icons")

GREY = "rgb(165,164,164)"


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n{body}</svg>\n')


def polygon(points, fill, opacity=None):
    pts = " ".join(f"{x:g},{y:g}" for x, y in points)
    op = f' opacity="{opacity:g}"' if opacity is not None else ""
    return f'  <polygon points="{pts}" fill="{fill}"{op}/>\n'


# ---- logo mark: a faceted "V" under a small diamond, the maker's mark ----------------------------
# Outline: left arm, right arm, diamond. Filled: the arms split into two facets each (five facets
# with the diamond); pressed: the diamond split as well (six facets).
LEFT_ARM = [(4, 6), (11, 6), (15, 17), (15, 25)]
RIGHT_ARM = [(19, 6), (26, 6), (15, 25), (15, 17)]
DIAMOND = [(15, 1.5), (17.5, 4), (15, 6.5), (12.5, 4)]


def path_d(points):
    return "M" + " L".join(f"{x:g},{y:g}" for x, y in points) + " Z"


def logo_outline():
    body = "".join(f'  <path d="{path_d(p)}" fill="none" stroke="{GREY}" stroke-width="1" '
                   f'stroke-linejoin="round"/>\n' for p in (LEFT_ARM, RIGHT_ARM, DIAMOND))
    return svg(30, 30, body)


def logo_facets(split_diamond):
    facets = [
        [(4, 6), (11, 6), (15, 25)],
        [(11, 6), (15, 17), (15, 25)],
        [(26, 6), (19, 6), (15, 25)],
        [(19, 6), (15, 17), (15, 25)],
    ]
    if split_diamond:
        facets += [[(15, 1.5), (17.5, 4), (15, 6.5)], [(15, 1.5), (15, 6.5), (12.5, 4)]]
    else:
        facets += [DIAMOND]
    return facets


def logo_filled(colours, split_diamond):
    facets = logo_facets(split_diamond)
    assert len(facets) == len(colours)
    body = "".join(f'  <path d="{path_d(f)}" fill="rgb({c[0]},{c[1]},{c[2]})"/>\n'
                   for f, c in zip(facets, colours))
    return svg(30, 30, body)


def shades(first, last, n):
    return [tuple(round(a + (b - a) * i / (n - 1)) for a, b in zip(first, last)) for i in range(n)]


# ---- hamburger: three full-width rounded bars -------------------------------------------------
def hamburger(fill, opacity=None):
    h = 3.448
    op = f' opacity="{opacity:g}"' if opacity is not None else ""
    body = "".join(f'  <rect x="0" y="{y:g}" width="20" height="{h:g}" rx="1.724" ry="1.724" '
                   f'fill="{fill}"{op}/>\n' for y in (0, 8.276, 16.552))
    return svg(20, 20, body)


# ---- previous / next triangles ----------------------------------------------------------------
PREV = [(0.971, 7), (11.029, 14), (11.029, 0)]
NEXT = [(11.029, 7), (0.971, 14), (0.971, 0)]
NEXT_DOWN = [(10.058, 7), (0, 14), (0, 0)]


def triangle(width, points, fill, opacity=None):
    return svg(width, 14, polygon(points, fill, opacity))


# ---- gear: eight teeth around a hole, one path of two sub-paths (even-odd) ----------------------
def gear_path():
    cx = cy = 15.0
    r_out, r_in, r_hole, teeth = 12.0, 9.0, 4.2, 8
    pts = []
    for i in range(teeth):
        base = 2 * math.pi * i / teeth
        half_tooth = math.pi / teeth * 0.42
        half_gap = math.pi / teeth * 0.62
        for angle, r in ((base - half_gap, r_in), (base - half_tooth, r_out),
                         (base + half_tooth, r_out), (base + half_gap, r_in)):
            pts.append((cx + r * math.sin(angle), cy - r * math.cos(angle)))
    outer = "M" + " L".join(f"{x:.3f},{y:.3f}" for x, y in pts) + " Z"
    hole = (f"M{cx + r_hole:g},{cy:g} A{r_hole:g},{r_hole:g} 0 1,0 {cx - r_hole:g},{cy:g} "
            f"A{r_hole:g},{r_hole:g} 0 1,0 {cx + r_hole:g},{cy:g} Z")
    return outer + " " + hole


def gear(fill, opacity=None):
    op = f' opacity="{opacity:g}"' if opacity is not None else ""
    return svg(30, 30, f'  <path d="{gear_path()}" fill="{fill}" fill-rule="evenodd"{op}/>\n')


def main():
    os.makedirs(OUT, exist_ok=True)
    docs = {
        "logo_normal.svg": logo_outline(),
        "logo_over.svg": logo_filled(shades((168, 38, 35), (240, 85, 43), 5), False),
        "logo_down.svg": logo_filled(shades((102, 102, 102), (204, 204, 204), 6), True),
        "hamburger_normal.svg": hamburger(GREY),
        "hamburger_over.svg": hamburger("rgb(255,255,255)"),
        "hamburger_down.svg": hamburger(GREY, 0.4),
        "prev_normal.svg": triangle(12, PREV, "#a5a4a4"),
        "prev_over.svg": triangle(12, PREV, "#fff"),
        "prev_down.svg": triangle(12, PREV, "#a5a4a4", 0.4),
        "next_normal.svg": triangle(12, NEXT, "#a5a4a4"),
        "next_over.svg": triangle(12, NEXT, "#fff"),
        "next_down.svg": triangle(11, NEXT_DOWN, "#a5a4a4", 0.4),
        "copy_down.svg": triangle(12, NEXT_DOWN, "#a5a4a4", 0.4),
        "gear_normal.svg": gear(GREY),
        "gear_over.svg": gear("rgb(255,255,255)"),
        "gear_down.svg": gear(GREY, 0.4),
    }
    for name, text in docs.items():
        with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
            f.write(text)
    print(f"wrote {len(docs)} icons to {OUT}")


if __name__ == "__main__":
    main()
