#!/usr/bin/env bash
# Redraws the program icons in icons/: a ringed planet with a small ship in
# orbit, drawn anew for each size. Small sizes get heavier outlines, a wider
# ring and a bigger ship, so they stay readable in a tray; large ones keep the
# fine lines. Each is drawn on a 1024-pixel canvas with ImageMagick and scaled
# down, never up, so the edges stay sharp. The dark outline keeps the icon
# readable on light trays, the bright body on dark ones.
set -euo pipefail
cd "$(dirname "$0")/.."
out=icons
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

S=1024
# Planet body: a lit sphere (radial gradient) clipped to a disc.
convert -size 1500x1500 radial-gradient:'#ffe08a-#d8452a' -crop 1024x1024+380+380 +repage "$work/grad.png"
convert -size ${S}x${S} xc:none -fill white -draw "circle 512,512 512,172" "$work/disc.png"
convert "$work/grad.png" "$work/disc.png" -alpha off -compose CopyOpacity -composite "$work/planet.png"
# The front half of the ring lies below the ring's own tilted axis through its centre.
convert -size ${S}x${S} xc:none -fill white -draw "polygon 0,706 1024,374 1024,1024 0,1024" "$work/front-mask.png"

# draw WEIGHT SHIP FILE: the whole icon with lines WEIGHT times the finest
# ones and the ship scaled by SHIP around its centre.
draw() {
  local weight=$1 ship=$2 file=$3 d="$work/w$1"
  mkdir -p "$d"
  ring() { # $1 stroke colour, $2 width, $3 file
    convert -size ${S}x${S} xc:none -fill none -stroke "$1" -strokewidth "$2" \
      -draw "ellipse 512,540 440,115 0,360" -distort SRT '512,540 1 -18 512,540' "$3"
  }
  ring '#1b1f3b' "$(awk "BEGIN{print 110*$weight}")" "$d/ring-out.png"
  ring '#9ee7ff' "$(awk "BEGIN{print 58*$weight}")" "$d/ring-in.png"
  convert "$d/ring-out.png" "$d/ring-in.png" -composite "$d/ring.png"
  convert "$d/ring.png" "$work/front-mask.png" -compose DstIn -composite "$d/ring-front.png"
  # Dark outline around the planet, wider with the weight.
  convert -size ${S}x${S} xc:none -fill '#1b1f3b' \
    -draw "circle 512,512 512,$(awk "BEGIN{print 172-30*$weight}")" "$d/outline.png"
  # A small ship (arrowhead), top right, kept inside the canvas when scaled.
  convert -size ${S}x${S} xc:none \
    -stroke '#1b1f3b' -strokewidth "$(awk "BEGIN{print 40*$weight}")" -fill '#ffffff' \
    -draw "polygon 960,50 770,120 860,160 885,250" \
    -distort SRT "880,150 $ship 0 $(awk "BEGIN{print 880-150*($ship-1)}"),$(awk "BEGIN{print 150+150*($ship-1)}")" \
    "$d/ship.png"
  convert "$d/ring.png" "$d/outline.png" -composite "$work/planet.png" -composite \
    "$d/ring-front.png" -composite "$d/ship.png" -composite "$file"
}

# size:weight:ship:file
for spec in 32:1.9:1.3:32x32.png 48:1.6:1.2:48x48.png 64:1.35:1.1:64x64.png \
            128:1:1:128x128.png 256:1:1:128x128@2x.png; do
  IFS=: read -r size weight ship name <<<"$spec"
  draw "$weight" "$ship" "$work/master-$size.png"
  convert "$work/master-$size.png" -filter Lanczos -resize ${size}x${size} \
    -define png:color-type=6 -define png:compression-level=9 -define png:compression-filter=5 -strip "$out/$name"
done
