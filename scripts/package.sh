#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package build/vantri_<version>_<arch>.deb.
set -euo pipefail
source "$(dirname "$0")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
build_vantri
desktop-file-validate "$VANTRI_ROOT/data/vantri.desktop"
cd "$BUILD_DIR"
cpack -G DEB
