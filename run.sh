#!/usr/bin/env bash
# Installs what is missing, builds, and starts vantri with the given options.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
build_vantri >&2
exec "$BUILD_DIR/vantri" "$@"
