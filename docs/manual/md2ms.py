#!/usr/bin/env python3
"""Turns the user manual's Markdown into groff ms (with tbl tables) for build.sh.

The manual uses a small part of Markdown, and only that part is understood here: one "# " title,
"## " and "### " section headings, paragraphs, "- " bullet lists, "1. " numbered lists, pipe
tables with a header row, and **bold**, *italic* and `code` inside text.

    md2ms.py manual.md > manual.ms
"""
import re
import sys


def escape(text):
    text = text.replace("\\", "\\e")
    # A plain "~" is typeset as a raised accent; home folders want the ASCII tilde.
    text = text.replace("~", "\\(ti")
    return text


def inline(text):
    text = escape(text)
    text = re.sub(r"`([^`]+)`", r"\\f(CW\1\\fP", text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\\fB\1\\fP", text)
    text = re.sub(r"\*([^*]+)\*", r"\\fI\1\\fP", text)
    return text


def line_out(text):
    """A text line; a leading dot or apostrophe would be read as a request."""
    if text.startswith(".") or text.startswith("'"):
        return "\\&" + text
    return text


def table(rows):
    cells = [[c.strip() for c in r.strip().strip("|").split("|")] for r in rows]
    header, body = cells[0], cells[2:]
    # Regular body text (a table right after a heading would take its bold font), ragged-right
    # cells; the last column takes the rest of the line.
    formats = ["lfR"] * (len(header) - 1) + ["lxfR"]
    out = [".TS", "box tab(@);", " ".join(["lb"] * len(header)), " ".join(formats) + "."]
    out.append("@".join(inline(c) for c in header))
    out.append("_")
    for r in body:
        out.append("@".join("T{\n.na\n" + line_out(inline(c)) + "\nT}" for c in r))
    out.append(".TE")
    return out


def convert(lines):
    out = [".ds CH \\(em % \\(em", ".nr PS 10", ".nr VS 13", ".nr PD 0.5v", ".nr HM 0.8i", ".nr FM 0.8i"]
    i = 0
    paragraph = []

    def flush():
        if paragraph:
            out.append(".PP")
            out.extend(line_out(inline(p)) for p in paragraph)
            paragraph.clear()

    while i < len(lines):
        line = lines[i].rstrip("\n")
        stripped = line.strip()
        if not stripped:
            flush()
        elif line.startswith("# "):
            flush()
            out += [".TL", inline(line[2:].strip()), ".LP"]
        elif line.startswith("## "):
            flush()
            out += [".NH 1", inline(line[3:].strip()), ".XS", inline(line[3:].strip()), ".XE"]
        elif line.startswith("### "):
            flush()
            out += [".NH 2", inline(line[4:].strip())]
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
            out += [".IP \\(bu 2"] + [line_out(inline(t)) for t in item]
        elif re.match(r"^\d+\. ", stripped):
            flush()
            number, rest = stripped.split(" ", 1)
            item = [rest]
            while i + 1 < len(lines) and lines[i + 1].startswith("   ") and lines[i + 1].strip():
                i += 1
                item.append(lines[i].strip())
            out += [".IP " + number + " 3"] + [line_out(inline(t)) for t in item]
        else:
            paragraph.append(stripped)
        i += 1
    flush()
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = f.readlines()
    sys.stdout.write("\n".join(convert(lines)) + "\n")


if __name__ == "__main__":
    main()
