#!/usr/bin/env bash
# Runs end-to-end test modules against the real program: on the display the tests were given
# (or a private Xvfb), in a private D-Bus session with its own accessibility bus.
# Usage: run_e2e.sh BUILD_DIR MODULE...
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export VANTRI_BUILD_DIR="$1"
shift
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$VANTRI_BUILD_DIR" "$@"
fi
if [ -z "${VANTRI_E2E_SESSION:-}" ]; then
  export VANTRI_E2E_SESSION=1
  exec dbus-run-session -- "$0" "$VANTRI_BUILD_DIR" "$@" 2> >(grep -v "Failed to set fd limit" >&2)
fi
# Inside the session: the accessibility bus, before any program looks for it.
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
# The X server resets when its last client leaves, and a program starting meanwhile cannot
# connect: one client stays connected from here to the end.
xprop -root -spy >/dev/null &
holder=$!
trap 'kill "$launcher" "$holder" 2>/dev/null || true' EXIT
cd "$here"
# Debian's Python, which has pyatspi (not another python found first on the PATH).
/usr/bin/python3 -W ignore::DeprecationWarning -m unittest -v "$@"
