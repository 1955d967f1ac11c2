#!/usr/bin/env bash
# Draws the faceplate images and the about box's logo strip and puts them into source/data/images:
# the five faceplate images as 8-bit palette PNGs (pngquant, then the gAMA and sRGB chunks), the
# logo strip as an 8-bit RGBA PNG. Needs a configured build folder (default: build) and pngquant.
#   bash tools/artwork/make_artwork.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"

cmake --build "$build" --target basalt-artwork
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/tools/basalt-artwork" "$work"

dst="$root/source/data/images"
mkdir -p "$dst"
for name in background bypass knob cabSelector led; do
  pngquant --force --speed 1 --strip --output "$dst/$name.png" 256 "$work/$name.png"
  /usr/bin/python3 "$root/tools/artwork/png_chunks.py" "$dst/$name.png"
done
cp "$work/logo.png" "$dst/logo.png"
ls -l "$dst"
