#!/usr/bin/env bash
# Copies the three Open Sans faces the editor embeds from Debian's fonts-open-sans package into
# source/data/fonts. Open Sans is licensed under the Apache License 2.0, which allows embedding
# and redistribution; the licence text travels with the fonts (source/data/fonts/LICENSE).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
src=/usr/share/fonts/truetype/open-sans
dst="$root/source/data/fonts"
mkdir -p "$dst"
cp "$src/OpenSans-Regular.ttf" "$dst/OpenSans-Regular.ttf"
cp "$src/OpenSans-Semibold.ttf" "$dst/OpenSans-SemiBold.ttf"
cp "$src/OpenSans-Bold.ttf" "$dst/OpenSans-Bold.ttf"
{
  echo "Open Sans Regular, SemiBold and Bold, copied from Debian's fonts-open-sans package."
  echo "Digitized data copyright (c) 2010-2011, Google Corporation."
  echo
  cat /usr/share/common-licenses/Apache-2.0
} > "$dst/LICENSE"
ls -l "$dst"
