#!/usr/bin/env python3
"""Turns the user manual's Markdown into groff ms (with tbl tables) for build.sh.

The manual uses a small part of Markdown, and only that part is understood here: one "# " title,
"## " and "### " section headings, paragraphs, "- " bullet lists, "1. " numbered lists, pipe
tables with a header row, **bold**, *italic* and `code` inside text, a line "\\newpage" that
starts a new page, and pictures on a line of their own:

    ![Caption](../editor-650x530.png "width=4.5 crop=0,0,650,30 marks=18:1,115:2")

The path is relative to the Markdown file; the picture is read when the manual is built, so the
screenshots in docs/ are taken as they are then. Options: width in inches on the page (default 5);
crop=x,y,w,h, a part of the picture in pixels of a 650-pixel-wide editor screenshot (scaled when the
picture is larger or smaller); marks=x:label,..., numbered circles drawn under the picture at those
x positions (same pixels), for the text to refer to. Each picture is written as a PDF into the
pictures folder and placed with groff's PDFPIC; captions are numbered.

    md2ms.py manual.md --pictures FOLDER > manual.ms
"""
import argparse
import os
import re
import sys

import img2pdf
from PIL import Image, ImageDraw, ImageFont

# The editor's base width: crops and marks are given in its pixels.
BASE_WIDTH = 650
MARK_COLOUR = (237, 86, 43)  # the faceplate's orange
MARK_FONT = "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf"
IMAGE = re.compile(r'^!\[(?P<caption>[^\]]*)\]\((?P<path>[^ )]+)(?:\s+"(?P<options>[^"]*)")?\)$')


def escape(text):
    text = text.replace("\\", "\\e")
    # A plain "~" is typeset as a raised accent; home folders want the ASCII tilde.
    text = text.replace("~", "\\(ti")
    return text


def inline(text):
    text = escape(text)
    # Typographic quotes around quoted names.
    text = re.sub(r'"([^"]*)"', r"\\(lq\1\\(rq", text)
    text = re.sub(r"`([^`]+)`", r"\\f(CW\1\\fP", text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\\fB\1\\fP", text)
    text = re.sub(r"\*([^*]+)\*", r"\\fI\1\\fP", text)
    return text


def line_out(text):
    """A text line; a leading dot or apostrophe would be read as a request."""
    if text.startswith(".") or text.startswith("'"):
        return "\\&" + text
    return text


# A table cell up to this long is set on one line; a longer one wraps within its column.
SHORT_CELL = 18


def table(rows):
    """A boxed table. A row with text in its first cell only spans the whole table: a group heading
    when that text is **bold**, else a note on the row above it, in italics. The column with the
    longest entries takes the rest of the line; long entries wrap within their column."""
    cells = [[c.strip() for c in r.strip().strip("|").split("|")] for r in rows]
    header, body = cells[0], cells[2:]
    n = len(header)

    def spanning(r):
        return bool(r[0]) and not any(r[1:])

    widest = max(range(n), key=lambda c: max([len(r[c]) for r in body if not spanning(r)] + [len(header[c])]))
    # Regular body text (a table right after a heading would take its bold font), ragged-right.
    formats = " ".join(("lxfR" if c == widest else "lfR") for c in range(n))
    group = " ".join(["lb"] + ["s"] * (n - 1))
    note = " ".join(["lfI"] + ["s"] * (n - 1))
    # A long table may continue on the next page, under its header row again. (tbl takes a
    # continued format (.T&) only after a single first format line: the header's.)
    out = [".TS H", "box tab(@);", " ".join(("lbx" if c == widest else "lb") for c in range(n)) + "."]
    out.append("@".join(inline(c) for c in header))
    out.append("_")
    out.append(".TH")

    def block(text):
        return "T{\n.na\n.nh\n" + line_out(inline(text)) + "\nT}"

    def cell(text):
        if len(text) <= SHORT_CELL:
            return "\\&" + inline(text) if text else ""
        return block(text)

    current = None
    for r in body:
        if spanning(r):
            bold = r[0].startswith("**") and r[0].endswith("**")
            wanted, entry = (group, inline(r[0][2:-2])) if bold else (note, block(r[0]))
        else:
            wanted, entry = formats, "@".join(cell(c) for c in r)
        if wanted != current:
            out += [".T&", wanted + "."]
            current = wanted
        out.append(entry)
    out.append(".TE")
    return out


def picture_options(text):
    options = {"width": 5.0, "crop": None, "marks": []}
    for item in (text or "").split():
        key, _, value = item.partition("=")
        if key == "width":
            options["width"] = float(value)
        elif key == "crop":
            options["crop"] = [int(v) for v in value.split(",")]
            if len(options["crop"]) != 4:
                raise ValueError(f"crop needs x,y,w,h: {value}")
        elif key == "marks":
            options["marks"] = [(int(x), label) for x, label in (m.split(":", 1) for m in value.split(","))]
        else:
            raise ValueError(f"unknown picture option {key!r}")
    return options


def make_picture(source, options, target):
    """Crops and marks the picture, writes it as a one-page PDF; returns its width / height."""
    image = Image.open(source).convert("RGB")
    scale = image.width / BASE_WIDTH
    if options["crop"]:
        x, y, w, h = (round(v * scale) for v in options["crop"])
        image = image.crop((x, y, x + w, y + h))
    if options["marks"]:
        # Three times the pixels, so that the numbers are sharp; a white strip below for them.
        zoom = 3
        image = image.resize((image.width * zoom, image.height * zoom), Image.LANCZOS)
        strip = round(26 * scale * zoom)
        marked = Image.new("RGB", (image.width, image.height + strip), "white")
        marked.paste(image, (0, 0))
        draw = ImageDraw.Draw(marked)
        radius = round(9 * scale * zoom)
        try:
            font = ImageFont.truetype(MARK_FONT, round(12 * scale * zoom))
        except OSError:
            font = ImageFont.load_default()
        crop_x = options["crop"][0] if options["crop"] else 0
        for x, label in options["marks"]:
            cx = round((x - crop_x) * scale * zoom)
            cy = image.height + strip // 2
            draw.line((cx, image.height, cx, cy - radius), fill=MARK_COLOUR, width=max(1, zoom))
            draw.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), fill=MARK_COLOUR)
            draw.text((cx, cy), label, fill="white", font=font, anchor="mm")
        image = marked
    png = os.path.splitext(target)[0] + ".png"
    image.save(png)
    with open(target, "wb") as f:
        f.write(img2pdf.convert(png))
    return image.width / image.height


def convert(lines, base_dir=".", pictures=None):
    figure = 0
    # No hyphenation anywhere: the controls' names (VOLUME, OVERSAMPLING) are never broken.
    out = [".ds CH \\(em % \\(em", ".nr PS 10", ".nr VS 13", ".nr PD 0.5v", ".nr HM 0.8i", ".nr FM 0.8i",
           ".nr HY 0", ".nh"]
    i = 0
    paragraph = []

    def flush():
        if paragraph:
            # One input line for the whole paragraph, so that quotes and emphasis may span lines.
            out.extend([".PP", line_out(inline(" ".join(paragraph)))])
            paragraph.clear()

    while i < len(lines):
        line = lines[i].rstrip("\n")
        stripped = line.strip()
        if not stripped:
            flush()
        elif stripped == "\\newpage":
            flush()
            out.append(".bp")
        elif IMAGE.match(stripped):
            flush()
            match = IMAGE.match(stripped)
            if pictures is None:
                raise ValueError("the manual has pictures: give --pictures FOLDER")
            figure += 1
            options = picture_options(match.group("options"))
            target = os.path.join(pictures, f"figure-{figure}.pdf")
            aspect = make_picture(os.path.join(base_dir, match.group("path")), options, target)
            height = options["width"] / aspect
            # Picture and caption on one page.
            out += [f".ne {height + 0.5:.2f}i", ".sp 0.5v",
                    f".PDFPIC -C {target} {options['width']:.2f}i {height:.2f}i",
                    ".ce 1", f"\\fIFigure {figure}. {inline(match.group('caption'))}\\fP", ".sp 0.5v"]
        elif line.startswith("# "):
            flush()
            out += [".TL", inline(line[2:].strip()), ".LP"]
        elif line.startswith("    ") and (i == 0 or not lines[i - 1].strip() or lines[i - 1].startswith("    ")):
            # An indented block: commands, set as they are in a fixed-width font.
            flush()
            block = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                block.append(lines[i].rstrip("\n")[4:])
                i += 1
            while block and not block[-1].strip():
                block.pop()
            out += [".DS L", ".ft CW", ".ps -1"] + [line_out(escape(b)) for b in block] + [".ps", ".ft", ".DE"]
            continue
        elif line.startswith("## "):
            flush()
            out += [".ne 1.2i", ".NH 1", inline(line[3:].strip()), ".XS", inline(line[3:].strip()), ".XE"]
        elif line.startswith("### "):
            flush()
            out += [".ne 1i", ".NH 2", inline(line[4:].strip())]
        elif stripped.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].strip().startswith("|"):
                rows.append(lines[i])
                i += 1
            out += table(rows)
            continue
        elif re.match(r"^- ", stripped):
            flush()
            item = [stripped[2:]]
            while i + 1 < len(lines) and lines[i + 1].startswith("  ") and lines[i + 1].strip():
                i += 1
                item.append(lines[i].strip())
            out += [".IP \\(bu 2", line_out(inline(" ".join(item)))]
        elif re.match(r"^\d+\. ", stripped):
            flush()
            number, rest = stripped.split(" ", 1)
            item = [rest]
            while i + 1 < len(lines) and lines[i + 1].startswith("   ") and lines[i + 1].strip():
                i += 1
                item.append(lines[i].strip())
            out += [".IP " + number + " 3", line_out(inline(" ".join(item)))]
        else:
            paragraph.append(stripped)
        i += 1
    flush()
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("markdown")
    parser.add_argument("--pictures", help="folder for the pictures as PDF files")
    args = parser.parse_args()
    with open(args.markdown, encoding="utf-8") as f:
        lines = f.readlines()
    if args.pictures:
        os.makedirs(args.pictures, exist_ok=True)
    base_dir = os.path.dirname(os.path.abspath(args.markdown))
    # The pictures are named as given (relative to where groff runs): PDFPIC cannot take a path with
    # blanks, and a checkout's own path may have them.
    sys.stdout.write("\n".join(convert(lines, base_dir, args.pictures)) + "\n")


if __name__ == "__main__":
    main()
