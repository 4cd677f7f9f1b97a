#!/usr/bin/env bash
# Redraws the program icons in icons/: a ringed planet with a small ship in
# orbit. Drawn large with ImageMagick and scaled down so the edges stay smooth;
# the dark outline keeps it readable on light trays, the bright body on dark ones.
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

# Ring: back half behind the planet, front half over it.
ring() { # $1 stroke colour, $2 width, $3 file
  convert -size ${S}x${S} xc:none -fill none -stroke "$1" -strokewidth "$2" \
    -draw "ellipse 512,540 440,115 0,360" -distort SRT '512,540 1 -18 512,540' "$3"
}
ring '#1b1f3b' 110 "$work/ring-out.png"
ring '#9ee7ff' 58 "$work/ring-in.png"
convert "$work/ring-out.png" "$work/ring-in.png" -composite "$work/ring.png"
# The front half lies below the ring's own tilted axis through its centre.
convert -size ${S}x${S} xc:none -fill white -draw "polygon 0,706 1024,374 1024,1024 0,1024" "$work/front-mask.png"
convert "$work/ring.png" "$work/front-mask.png" -compose DstIn -composite "$work/ring-front.png"

# Dark outline around the planet.
convert -size ${S}x${S} xc:none -fill '#1b1f3b' -draw "circle 512,512 512,142" "$work/outline.png"

# A small ship (arrowhead) with a trail, top right.
convert -size ${S}x${S} xc:none \
  -stroke '#1b1f3b' -strokewidth 40 -fill '#ffffff' \
  -draw "polygon 960,50 770,120 860,160 885,250" "$work/ship.png"

convert "$work/ring.png" "$work/outline.png" -composite "$work/planet.png" -composite \
  "$work/ring-front.png" -composite "$work/ship.png" -composite "$work/master.png"

for spec in 32:32x32.png 128:128x128.png 256:128x128@2x.png; do
  size=${spec%%:*} name=${spec#*:}
  convert "$work/master.png" -filter Lanczos -resize ${size}x${size} \
    -define png:color-type=6 -define png:compression-level=9 -define png:compression-filter=5 -strip "$out/$name"
done
