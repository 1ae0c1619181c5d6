#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from vantri.svg (run after changing it; the
# PNGs are kept in the repository so that a build needs no SVG renderer).
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
ensure_packages librsvg2-bin
cd "$(dirname "$0")"
for size in 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" vantri.svg -o "vantri-$size.png"
done
