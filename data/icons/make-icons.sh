#!/usr/bin/env bash
# Renders the PNG sizes of the icon from the same shapes as vestrak.svg,
# with ImageMagick's own drawing (no SVG renderer needed). The PNGs are
# committed; run this again only after changing the icon.
#
#   data/icons/make-icons.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
resources="$here/../../src/ui/resources"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The 64-unit grid of the SVG, drawn at 8 pixels a unit.
s() { awk -v v="$1" 'BEGIN { printf "%g", v * 8 }'; }
bar() {  # bar X Y W H: a rounded bar
  echo "roundrectangle $(s "$1"),$(s "$2") $(s "$(awk -v a="$1" -v b="$3" 'BEGIN{print a+b}')"),$(s "$(awk -v a="$2" -v b="$4" 'BEGIN{print a+b}')") $(s 1.2),$(s 1.2)"
}

convert -size 512x512 xc:none \
  -fill '#1f4e5f' -stroke '#143845' -strokewidth 16 -draw "roundrectangle 24,24 488,488 88,88" \
  -stroke none -fill '#6f8f99' -draw "$(bar 8 31 3 2)" -draw "$(bar 53 31 3 2)" \
  -fill '#e8f4f2' \
  -draw "$(bar 19 25 3 14)" -draw "$(bar 24 17 3 30)" -draw "$(bar 29 12 3 40)" \
  -draw "$(bar 34 20 3 24)" -draw "$(bar 39 15 3 34)" -draw "$(bar 44 24 3 16)" \
  -fill '#f39c34' \
  -draw "$(bar 14 8 2.5 48)" -draw "$(bar 49.5 8 2.5 48)" \
  -draw "polygon $(s 12),$(s 8) $(s 19),$(s 8) $(s 15.5),$(s 13)" \
  -draw "polygon $(s 47.5),$(s 8) $(s 54.5),$(s 8) $(s 51),$(s 13)" \
  "$tmp/vestrak-512.png"

for size in 16 32 48 64 128 256; do
  mkdir -p "$here/hicolor/${size}x${size}/apps"
  convert "$tmp/vestrak-512.png" -filter Lanczos -resize "${size}x${size}" \
    -define png:exclude-chunks=date,time "$here/hicolor/${size}x${size}/apps/vestrak.png"
done
mkdir -p "$here/hicolor/scalable/apps" "$resources"
cp "$here/vestrak.svg" "$here/hicolor/scalable/apps/vestrak.svg"
# The window's own icon.
cp "$here/hicolor/256x256/apps/vestrak.png" "$resources/vestrak.png"
cp "$here/hicolor/32x32/apps/vestrak.png" "$resources/vestrak-32.png"
cp "$here/hicolor/16x16/apps/vestrak.png" "$resources/vestrak-16.png"
