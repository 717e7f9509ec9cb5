#!/usr/bin/env bash
# Makes the sample images that the demo catalogue's item records point at (www/img/), with
# ImageMagick. Every name found in items/*.json is made once, deterministically: gradients with a
# plain label, and noisy photos above 512,000 bytes for names ending in "_big", so that the
# package's shrinking step has work to do. Run it again after adding an item; existing files stay.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
catalogue="$here/catalogue"
out="$catalogue/www/img"
mkdir -p "$out"

names=$(grep -ho '{{base}}/img/[A-Za-z0-9_.]*' "$catalogue"/items/*.json |
        sed -e 's#{{base}}/img/##' -e 's#_\.webp$##' | sort -u)

colour() {  # two colours derived from the name
    local h
    h=$(printf '%s' "$1" | md5sum | cut -c1-12)
    echo "#${h:0:6} #${h:6:6}"
}

for name in $names; do
    file="$out/$name"
    [ -f "$file" ] && continue
    read -r c1 c2 <<<"$(colour "$name")"
    label="${name%.*}"
    case "$name" in
    *_big.*)
        seed=$(printf '%s' "$name" | cksum | cut -d' ' -f1)
        convert -seed "$((seed % 100000))" -size 900x900 "plasma:$c1-$c2" \
            -attenuate 0.6 +noise Gaussian -font DejaVu-Sans-Bold -pointsize 64 -fill white \
            -gravity center -annotate +0+0 "$label" -quality 90 "$file" ;;
    *_main*) size=480x480 ;;
    *_sku*) size=240x240 ;;
    *) size=750x360 ;;
    esac
    case "$name" in
    *_big.*) ;;
    *)
        convert -size "$size" "gradient:$c1-$c2" -font DejaVu-Sans -pointsize 28 -fill white \
            -gravity center -annotate +0+0 "$label" -quality 80 "$file" ;;
    esac
done
echo "images in $out: $(ls "$out" | wc -l), $(du -sh "$out" | cut -f1)"
