#!/usr/bin/env bash
# Makes the application's icon files from icons/icon.svg (needs rsvg-convert and ImageMagick).
# The outputs are committed; run this again only when the drawing changes.
set -euo pipefail
cd "$(dirname "$0")/../icons"
rsvg-convert -w 32 -h 32 icon.svg -o 32x32.png
rsvg-convert -w 128 -h 128 icon.svg -o 128x128.png
rsvg-convert -w 256 -h 256 icon.svg -o 128x128@2x.png
tmp=$(mktemp -d)
for s in 16 24 32 48 64 128 256; do rsvg-convert -w $s -h $s icon.svg -o "$tmp/$s.png"; done
convert "$tmp"/16.png "$tmp"/24.png "$tmp"/32.png "$tmp"/48.png "$tmp"/64.png "$tmp"/128.png "$tmp"/256.png icon.ico
rm -rf "$tmp"
