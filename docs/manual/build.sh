#!/usr/bin/env bash
# Builds the user manual "BasaltPowerAmp Manual.pdf" from manual.md (Markdown, converted to groff
# ms by md2ms.py and typeset by groff's PDF driver; groff comes from scripts/setup.sh).
#   docs/manual/build.sh OUTPUT_FOLDER
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:?usage: build.sh OUTPUT_FOLDER}"
mkdir -p "$out"
pdf="$out/BasaltPowerAmp Manual.pdf"
tmp="$pdf.tmp"
/usr/bin/python3 "$here/md2ms.py" "$here/manual.md" | groff -k -t -ms -Tpdf -P-pa4 > "$tmp"
mv "$tmp" "$pdf"
echo "manual: $pdf"
