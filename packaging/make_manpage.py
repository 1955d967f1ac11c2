#!/usr/bin/python3
"""Turns a program's --help text into its manual page (roff, man macros), so that the page and
the help never say different things.

The help text is laid out as a manual page already, and only that layout is understood:
- a section heading in capitals at the start of a line ("NAME", "EXIT STATUS");
- paragraphs indented by 4 spaces, separated by empty lines;
- an option: a paragraph whose first line (indented 4) starts with "-" and whose other lines are
  indented 8 ("    --tail SECONDS" then "        Silence appended ...");
- a list of values: lines "    VALUE    text" with the text's continuation lines aligned under it
  (EXIT STATUS);
- EXAMPLES: one command per line, kept as they are.

    basalt-render --help | make_manpage.py --name basalt-render --section 1 \
        --source "Basalt Power Amp 1.0.0" --manual "User Commands" > basalt-render.1

A help text with any other layout is an error (exit status 1, with the line), never a page with
lines missing.
"""
import argparse
import re
import sys

HEADING = re.compile(r"^[A-Z][A-Z ]*$")
VALUE_ITEM = re.compile(r"^    (\S+) {2,}(\S.*)$")


class LayoutError(Exception):
    pass


def escape(text):
    """Roff text: backslashes written as \\e, a hyphen that starts a word (an option, a negative
    number) as a minus sign, which is what a reader types, and the blanks of a quoted value as
    fixed spaces."""
    text = text.replace("\\", "\\e")
    text = re.sub(r"(?<![\w-])-|(?<=-)-", r"\\-", text)
    # A quoted value ("4 x 12", "+12 dB") is one thing to type: never broken or stretched.
    return re.sub(r'"[^"]*"', lambda quoted: quoted.group(0).replace(" ", "\\ "), text)


def line(text):
    """One output line; a line starting with a control character is protected."""
    return "\\&" + text if text.startswith((".", "'")) else text


def option_tag(text):
    """"--preset FILE" as bold option names and italic arguments; commas stay plain."""
    words = []
    for word in text.split():
        comma = "," if word.endswith(",") else ""
        word = word.rstrip(",")
        style = "B" if word.startswith("-") else "I"
        words.append(f"\\f{style}{escape(word)}\\fR{comma}")
    return " ".join(words)


def paragraphs(lines):
    """The help text as (heading, [paragraph lines...]) pairs, in order."""
    sections = []
    current = None
    block = []
    for number, text in enumerate(lines, 1):
        text = text.rstrip()
        if HEADING.match(text):
            if block:
                current[1].append(block)
                block = []
            current = (text, [])
            sections.append(current)
        elif not text:
            if block:
                current[1].append(block)
                block = []
        elif current is None:
            raise LayoutError(f"line {number}: text before the first section heading: {text!r}")
        elif not text.startswith("    "):
            raise LayoutError(f"line {number}: neither a heading nor indented: {text!r}")
        else:
            block.append(text)
    if block:
        current[1].append(block)
    return sections


def indent(text):
    return len(text) - len(text.lstrip(" "))


def render(heading, block):
    out = []
    if heading == "NAME":
        if len(block) != 1 or " - " not in block[0]:
            raise LayoutError(f"NAME must be one line 'name - what it does': {block!r}")
        name, _, what = block[0].strip().partition(" - ")
        return [line(f"{escape(name)} \\- {escape(what)}")]
    if heading == "SYNOPSIS":
        for text in block:
            command, _, rest = text.strip().partition(" ")
            out += [".br", line(f"\\fB{escape(command)}\\fR {escape(rest)}")]
        return out[1:]
    if heading == "EXAMPLES":
        out += [".PP", ".RS 4", ".nf"]
        out += [line(escape(text.strip())) for text in block]
        return out + [".fi", ".RE"]
    first = block[0]
    if indent(first) == 4 and first.lstrip().startswith("-"):
        body = block[1:]
        if not body or any(indent(text) != 8 for text in body):
            raise LayoutError(f"an option's description must follow indented by 8: {block!r}")
        out += [".TP", option_tag(first.strip())]
        out += [line(escape(text.strip())) for text in body]
        return out
    if VALUE_ITEM.match(first):
        column = len(first) - len(VALUE_ITEM.match(first).group(2))
        for text in block:
            item = VALUE_ITEM.match(text)
            if item and indent(text) == 4:
                out += [".TP", f"\\fB{escape(item.group(1))}\\fR", line(escape(item.group(2)))]
            elif indent(text) == column:
                out.append(line(escape(text.strip())))
            else:
                raise LayoutError(f"a value list's text must be aligned at column {column}: {text!r}")
        return out
    if any(indent(text) != 4 for text in block):
        raise LayoutError(f"a paragraph must be indented by 4: {block!r}")
    return [".PP"] + [line(escape(text.strip())) for text in block]


def main():
    parser = argparse.ArgumentParser(description="help text (standard input) to a manual page")
    parser.add_argument("--name", required=True)
    parser.add_argument("--section", default="1")
    parser.add_argument("--source", required=True, help="the product and its version")
    parser.add_argument("--manual", default="User Commands")
    args = parser.parse_args()

    try:
        sections = paragraphs(sys.stdin.read().splitlines())
        if not sections or sections[0][0] != "NAME":
            raise LayoutError("the help text must start with a NAME section")
        page = [f'.TH "{args.name.upper()}" "{args.section}" "" "{args.source}" "{args.manual}"']
        for heading, blocks in sections:
            page.append(f'.SH "{heading}"')
            for number, block in enumerate(blocks):
                rendered = render(heading, block)
                # The first paragraph of a section needs no paragraph break of its own.
                if number == 0 and rendered[0] == ".PP":
                    rendered = rendered[1:]
                page += rendered
    except LayoutError as error:
        print(f"make_manpage: {error}", file=sys.stderr)
        return 1
    sys.stdout.write("\n".join(page) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
