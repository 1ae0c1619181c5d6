#!/usr/bin/env bash
# Builds the benchmarks in Release (own build folder) and runs them under Xvfb: first the
# output view alone, then the whole receive path of the real program, which ends with the
# table of every figure against its target (see bench/README.md).
# Usage: bench/run.sh [--quick] [--cpu|--start|--tabs|--memory] [megabytes the view benchmark holds, default 1024]
#   --quick: small amounts and single runs, to try the benchmark out (not for the table)
#   --cpu: only what the real program costs while streaming, at start and idle
#   --tabs: only what several tabs cost (CPU of four streamed tabs, memory of idle tabs)
#   --start: only the start-up and idle
#   --memory: only what a 2 GiB stream leaves in memory (keepmib 64) and how fast it drains
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

quick=()
cpu_only=0
only=--cpu
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick+=(--quick) ;;
    --cpu) cpu_only=1 ;;
    --start) cpu_only=1; only=--start ;;
    --tabs) cpu_only=1; only=--tabs ;;
    --memory) cpu_only=1; only=--memory ;;
    *) break ;;
  esac
  shift
done
megabytes="${1:-1024}"
if [ ${#quick[@]} -gt 0 ] && [ $# -eq 0 ]; then
  megabytes=200
fi

# cutecom and gtkterm are the peers the CPU and start-up figures are compared with; xdotool
# presses CuteCom's Open button.
ensure_packages "${BUILD_PACKAGES[@]}" libx11-dev xvfb xauth xfonts-base fonts-dejavu-core ser2net \
  cutecom gtkterm xdotool openbox

build="${BENCH_BUILD_DIR:-$root/build-bench}"
echo "Building the benchmarks (Release) in $build ..." >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target bench_view bench_whole -j"${JOBS:-2}" >/dev/null

# Both run on a display of their own: the start-up figure watches windows being mapped,
# which a window manager on a real desktop would hide.
export NO_AT_BRIDGE=1
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")

if [ $cpu_only -eq 1 ]; then
  echo "== What the real program costs (bench_whole $only)"
  "${xvfb[@]}" "$build/bench/bench_whole" "${quick[@]}" "$only"
  exit
fi
echo "== Output view alone (bench_view, $megabytes MiB)"
"${xvfb[@]}" "$build/bench/bench_view" "$megabytes"
echo
echo "== Whole receive path of the real program (bench_whole)"
"${xvfb[@]}" "$build/bench/bench_whole" "${quick[@]}"
