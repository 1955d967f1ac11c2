#!/usr/bin/env bash
# Builds the user manual "BasaltPowerAmp Manual.pdf" from manual.md (Markdown, converted to groff
# ms by md2ms.py and typeset by groff's PDF driver; groff, img2pdf and Pillow come from
# scripts/setup.sh). The pictures are the screenshots in docs/ as they are at build time.
#   docs/manual/build.sh OUTPUT_FOLDER
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:?usage: build.sh OUTPUT_FOLDER}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
pdf="$out/BasaltPowerAmp Manual.pdf"
tmp="$pdf.tmp"
# groff runs in the output folder, where md2ms.py puts the pictures (PDFPIC takes no blanks in a
# path, and -U lets it ask pdfinfo for a picture's size).
rm -rf "$out/pictures"
(
  cd "$out"
  /usr/bin/python3 "$here/md2ms.py" "$here/manual.md" --pictures pictures > manual.ms
  groff -U -k -t -ms -Tpdf -P-pa4 manual.ms > "$tmp"
)
mv "$tmp" "$pdf"
echo "manual: $pdf"
