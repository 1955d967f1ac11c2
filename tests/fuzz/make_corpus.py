#!/usr/bin/env python3
"""Writes the seed corpus of the document fuzzer (tests/fuzz/corpus/): the three forms of the
"velmorPatch" document, as text and as host-state blobs, and a few damaged ones.

Run from anywhere: /usr/bin/python3 tests/fuzz/make_corpus.py
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")

PRODUCT = 'deviceProductID="com.velmor.BasaltPowerAmp" deviceVersion="1.0.0" presetVersion="1.0"'
NAMES = ["onBypass", "inputBoostType", "volume", "atten", "cabType", "oversampling"]


def values(k):
    """The six value elements of page k, on the document's formatting rules."""
    plain = [k % 2, k % 4, (1000 + 4001 * k) / 100000, (99000 - 3917 * k) / 100000, (k // 2) % 4, (k // 3 + 1) % 4]
    out = ['<Value property="onBypass" type="boolean">%s</Value>' % ("true" if plain[0] else "false")]
    for name, v in zip(NAMES[1:], plain[1:]):
        text = "%.5f" % v if name in ("volume", "atten") else "%d" % v
        out.append('<Value property="%s" type="number">%s</Value>' % (name, text))
    return "".join(out)


def head(extra):
    return ('<velmorPatch version="1.0"><DeviceName>Basalt Power Amp</DeviceName><Properties %s%s>'
            % (PRODUCT, extra))


def full_state(active="7", channel_of=lambda p: p % 2, programs=12):
    s = head(' activePreset="%s"' % active)
    for p in range(programs):
        s += '<Preset preset="%d" activeChannel="%s">' % (p, channel_of(p))
        for c in range(2):
            s += '<Channel channel="%d" presetPath="/home/user/Music/Velmor/Presets/BasaltPowerAmp/P%d%s.vbpap">' % (
                c, p, "AB"[c])
            s += values(2 * p + c) + "</Channel>"
        s += "</Preset>"
    s += '</Properties><MISCELLANEOUS id="VIEW" value="1"/><MISCELLANEOUS id="SCALE" value="1.25"/></velmorPatch>'
    return s


def current_state():
    s = head(' activeChannel="1"')
    for c in range(2):
        s += '<Channel channel="%d" presetPath="Bass/Round &amp; Deep.vbpap">%s</Channel>' % (c, values(5 + c))
    return s + "</Properties></velmorPatch>"


def preset(version="1.0", body=None):
    props = PRODUCT.replace('presetVersion="1.0"', 'presetVersion="%s"' % version)
    text = ('<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<velmorPatch version="1.0">\r\n'
            '  <DeviceName>Basalt Power Amp</DeviceName>\r\n  <Properties %s>\r\n' % props)
    text += body if body is not None else "".join("    %s\r\n" % v for v in values(0).replace("</Value>", "</Value>\n").split("\n") if v)
    return text + "  </Properties>\r\n</velmorPatch>\r\n"


def blob(text):
    data = text.encode("utf-8") if isinstance(text, str) else text
    return struct.pack("<II", 0x21324356, len(data)) + data + b"\0"


def main():
    os.makedirs(OUT, exist_ok=True)
    numbers = "".join('<Value property="%s" type="number">%s</Value>' % (n, t)
                      for n, t in zip(NAMES, ["true ", "nan", "1e300", "-inf", " 2.7x", "-2147483648"]))
    files = {
        "preset-single.xml": preset(),
        "preset-newer.xml": preset("1.5"),
        "preset-numbers.xml": preset(body=numbers),
        "preset-other-product.xml": preset().replace("com.velmor.BasaltPowerAmp", "com.velmor.Other"),
        "state-full.xml": full_state(),
        "state-full.blob": blob(full_state()),
        "state-current.xml": current_state(),
        "state-current.blob": blob(current_state()),
        "state-bad-indices.xml": full_state("40", lambda p: [7, -1, 4294967297, "x"][p % 4], programs=13),
        # A truncated UTF-8 sequence at the end of the text: the framework's XML parser steps over
        # the terminating null after it unless the blob is refused first.
        "state-invalid-utf8.blob": blob(b'<velmorPatch version="\xe2\x82'),
        "doctype.xml": '<!DOCTYPE velmorPatch [<!ENTITY a "&a;">]><velmorPatch>&a;</velmorPatch>',
        # References the parser cannot end: its hexadecimal reading steps over the terminating null
        # when the text ends inside one (found by fuzzing: a heap-buffer-overflow read), an unknown
        # name starting with '<' is parsed again as elements, the decimal reading takes any
        # character as a digit. Each is refused before parsing.
        "ref-hex-cut-text.xml": '<ch version="1.0">\r\n  &&#xd',
        "ref-hex-cut-attribute.xml": '<velmorPatch version="&#x31',
        "ref-name-reparsed.xml": "<velmorPatch>&<a b='&#x1;</velmorPatch>",
        "ref-decimal-not-digits.xml": "<velmorPatch>&#1<a>;</velmorPatch>",
        "ref-out-of-range.blob": blob('<velmorPatch>&#x110000;&#0;&#xD800;</velmorPatch>'),
        "ref-unclosed-name.xml": "<velmorPatch>bass & treble &amp</velmorPatch>",
        # Look-aheads the parser makes that stop at the terminating null: kept as seeds.
        "cut-comment.xml": "<velmorPatch><!-- a",
        "cut-cdata.xml": "<velmorPatch><![CDATA[a]]",
        "cut-carriage-return.xml": "<velmorPatch>a\r",
        "cut-instruction.xml": "<?xml version",
    }
    for name, content in files.items():
        data = content.encode("utf-8") if isinstance(content, str) else content
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print("wrote %d files to %s" % (len(files), OUT))


if __name__ == "__main__":
    main()
