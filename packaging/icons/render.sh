#!/bin/sh
# Renders the PNG icons from their SVG sources (needs rsvg-convert from
# librsvg2-bin). The small sizes have their own, bolder drawing.
set -eu
cd "$(dirname "$0")"
for size in 16 24; do
    rsvg-convert -w "$size" -h "$size" brevantolemory-small.svg \
        -o "hicolor/${size}x${size}/apps/brevantolemory.png"
done
for size in 32 48 64 256; do
    rsvg-convert -w "$size" -h "$size" hicolor/scalable/apps/brevantolemory.svg \
        -o "hicolor/${size}x${size}/apps/brevantolemory.png"
done
