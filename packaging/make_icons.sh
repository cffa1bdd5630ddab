#!/usr/bin/env bash
# Renders the icon's PNG sizes from vesk-tessivane.svg (needs rsvg-convert, Debian's
# librsvg2-bin). The PNGs are kept in the repository; run this after changing the SVG.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$here/icons"
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$here/vesk-tessivane.svg" -o "$here/icons/vesk-tessivane-$size.png"
done
# The Windows programs' icon: the same sizes in one .ico (needs ImageMagick's convert).
convert "$here"/icons/vesk-tessivane-{16,32,48,64,128,256}.png "$here/windows/vesk-tessivane.ico"
