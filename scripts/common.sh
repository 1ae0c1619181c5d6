# Shared by run.sh and test.sh: install what is missing, configure and build.
# Safe to run again and again: installs only missing packages, builds incrementally.

VANTRI_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$VANTRI_ROOT/build}"

# ensure_packages PKG...: apt-get install the packages that are not installed yet.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

BUILD_PACKAGES=(cmake make g++ pkg-config libwxgtk3.2-dev libgtk-3-dev libsqlite3-dev)
# The end-to-end tests: Debian's Python with AT-SPI, a private D-Bus session, key presses.
E2E_PACKAGES=(python3-pyatspi at-spi2-core dbus-daemon x11-utils xdotool openbox)
# For the Debian package: dpkg-shlibdeps works out its dependencies; the desktop entry is checked.
PACKAGE_PACKAGES=(dpkg-dev desktop-file-utils)

# build_vantri [TARGET...]: configure once, then build what changed of the targets named
# (everything when none are). With VANTRI_BUILD_DRY_RUN set it says what it would build and
# builds nothing (the scripts' own test uses it).
build_vantri() {
  if [ -n "${VANTRI_BUILD_DRY_RUN:-}" ]; then
    echo "would build: ${*:-everything}"
    return 0
  fi
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    # ccache, where the machine has it, lets a second tree or a rebuild reuse the objects.
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
      launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$VANTRI_ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
  fi
  local targets=()
  local t
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$BUILD_DIR" -j "$(nproc)" "${targets[@]}"
}
