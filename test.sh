#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (under Xvfb when no display is there).
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${E2E_PACKAGES[@]}" libgtest-dev xvfb xauth xfonts-base fonts-dejavu-core socat ser2net
build_vantri
export NO_AT_BRIDGE=1
cd "$BUILD_DIR"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j 2 "$@"
else
  exec ctest --output-on-failure -j 2 "$@"
fi
