#!/usr/bin/python3
"""Gives palette PNGs the colour-space chunks the embedded images carry: gAMA (1/2.2) and sRGB
(perceptual), placed right after IHDR. Checks that the file is an 8-bit, non-interlaced palette
PNG. Usage: png_chunks.py FILE..."""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data):
    i = len(SIGNATURE)
    while i < len(data):
        (length,) = struct.unpack(">I", data[i:i + 4])
        kind = data[i + 4:i + 8]
        yield kind, data[i + 8:i + 8 + length]
        i += 12 + length


def chunk(kind, payload):
    return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload) & 0xffffffff)


def fix(path):
    data = open(path, "rb").read()
    assert data.startswith(SIGNATURE), f"{path}: not a PNG"
    parts = list(chunks(data))
    kind, ihdr = parts[0]
    assert kind == b"IHDR"
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", ihdr)
    assert (depth, colour, interlace) == (8, 3, 0), f"{path}: expected an 8-bit non-interlaced palette PNG"
    kept = [(k, p) for k, p in parts[1:] if k not in (b"gAMA", b"sRGB", b"cHRM", b"iCCP")]
    out = SIGNATURE + chunk(b"IHDR", ihdr) + chunk(b"gAMA", struct.pack(">I", 45455)) + chunk(b"sRGB", b"\x00")
    out += b"".join(chunk(k, p) for k, p in kept)
    open(path, "wb").write(out)
    print(f"{path}: {width} x {height}, palette, chunks {sorted(set(k.decode() for k, _ in chunks(out)))}")


if __name__ == "__main__":
    for p in sys.argv[1:]:
        fix(p)
