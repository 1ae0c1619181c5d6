#!/usr/bin/env bash
# Installs what is missing, builds, and starts vantri with the given options.
# ./run.sh --demo [options]: starts vantri connected to a simulated instrument instead.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}"

# Only what is started is built (the tests and benchmarks are ./test.sh's).
if [ "${1:-}" != "--demo" ]; then
  build_vantri vantri >&2
  [ -n "${VANTRI_BUILD_DRY_RUN:-}" ] && exit 0
  exec "$BUILD_DIR/vantri" "$@"
fi
shift
build_vantri vantri vantri-instrument vantri-gpib-adapter vantri-settings gpib_sim >&2
[ -n "${VANTRI_BUILD_DRY_RUN:-}" ] && exit 0

# Demo: a simulated serial instrument on a pseudo-terminal, reached through a link in a
# temporary folder, the simulated GPIB library with a meter at address 1, and a simulated
# "++" GPIB adapter (a meter at 5, an SRQ source at 9) on a second link and a TCP port;
# vantri starts with a temporary settings file that opens the instrument's port.
demo_dir="$(mktemp -d -t vantri-demo.XXXXXX)"
instrument_pid=""
adapter_pid=""
cleanup() {
  local pid
  for pid in $instrument_pid $adapter_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$demo_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

port="$demo_dir/instrument"
"$BUILD_DIR/tools/instrument/vantri-instrument" --link "$port" --answer-end lf > "$demo_dir/instrument.out" &
instrument_pid=$!
# The instrument names its port on its first line of output, once the port is ready.
for _ in $(seq 100); do
  [ -s "$demo_dir/instrument.out" ] && break
  kill -0 "$instrument_pid" 2>/dev/null || { echo "The simulated instrument did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$demo_dir/instrument.out" ] || { echo "The simulated instrument did not start" >&2; exit 1; }

adapter="$demo_dir/gpib-adapter"
"$BUILD_DIR/tools/gpib_adapter/vantri-gpib-adapter" --link "$adapter" > "$demo_dir/adapter.out" &
adapter_pid=$!
# It names its pseudo-terminal and its TCP port on its first two lines, once both are ready.
for _ in $(seq 100); do
  [ "$(wc -l < "$demo_dir/adapter.out")" -ge 2 ] && break
  kill -0 "$adapter_pid" 2>/dev/null || { echo "The simulated GPIB adapter did not start" >&2; exit 1; }
  sleep 0.05
done
[ "$(wc -l < "$demo_dir/adapter.out")" -ge 2 ] || { echo "The simulated GPIB adapter did not start" >&2; exit 1; }

# Open the port at start, send lines with CR LF, cooked input (the instrument answers with LF
# alone, as SCPI instruments do: CR and LF each end a row in the output view); macro 1 polls
# MEAS? every 500 ms and the chart is shown. The GPIB page uses the library; the adapter is
# entered as its "Adapter port", ready to be chosen. A second tab opens the simulated GPIB
# meter at address 1 through the library.
"$BUILD_DIR/tools/settings_tool/vantri-settings" "$demo_dir/vantri.db" \
  "winport=$port" baudrate=9600 eos=2 term=0 connect=1 \
  "macro1=MEAS?" macro1.every=500 chart=1 gpibctl=0 "gpibport=$adapter" \
  tab2.connpage=1 tab2.adr1=1 tab2.connect=1 tab2.chart=0

cat >&2 <<TEXT
vantri demo: connected to a simulated instrument on $port
($(head -n 1 "$demo_dir/instrument.out")). Type *IDN? and press Return; MEAS? gives a reading,
anything else comes back as it was sent. Ctrl+1 polls MEAS? every 500 ms and charts the
readings; Ctrl+1 again stops. The second tab (Alt+2, or Ctrl+PageDown) is connected to a
simulated GPIB meter at address 1: MEAS? gives a reading there too.
A simulated GPIB adapter ("++" commands) is on $adapter
(and $(sed -n 2p "$demo_dir/adapter.out")), with a meter at address 5 and an instrument at 9
that requests service after *OPC: in Options > Preference, GPIB Settings, choose the Controller
"Adapter (++ commands)" and address 5 or 9; "Find instruments" on the GPIB page lists both.
Closing vantri ends the demo.
TEXT

export LD_LIBRARY_PATH="$BUILD_DIR/tools/gpib_sim${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export GPIB_SIM_ADDRESSES=1
"$BUILD_DIR/vantri" -f "$demo_dir/vantri.db" "$@"
