#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a few seconds.
# Usage: run_fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]
# Without clang (or its libFuzzer runtime) it says so and skips (ctest code 77).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
seconds="${2:-5}"
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ is not installed: fuzz targets skipped"
  exit 77
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
     clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1; then
  echo "clang's libFuzzer runtime is not installed (libclang-rt-dev): fuzz targets skipped"
  exit 77
fi
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j 2 >/dev/null
for target in settings_loader telnet_codec cooked_hex; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  # Seeds: the settings files the tests keep, and a few lines and server greetings.
  case "$target" in
    settings_loader) cp -n "$here"/../model/data/*.db "$corpus"/ 2>/dev/null || true ;;
    telnet_codec) printf '\001\377\373\000\377\375\054hello\r\n' > "$corpus/seed" ;;
    cooked_hex) printf '*IDN?$0D$0A$$5 caf\351' > "$corpus/seed" ;;
  esac
  echo "fuzzing $target for $seconds s"
  "$build/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus" 2>"$build/$target.log" ||
    { tail -50 "$build/$target.log"; exit 1; }
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/$target.log" || true
done
