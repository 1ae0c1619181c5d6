#!/bin/sh
# Builds the output view benchmark (Release, own build folder) and runs it.
# Usage: bench/run.sh [megabytes to hold, default 1024]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target bench_view -j"${JOBS:-2}" >/dev/null
if [ -z "$DISPLAY" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/bench_view" "$@"
fi
exec "$build/bench/bench_view" "$@"
