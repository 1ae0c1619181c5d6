#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a few seconds.
# Usage: run_fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]
# Without clang (or its libFuzzer runtime) it says so and skips (ctest code 77).
#
# A target with findings known to be open (known_findings.txt) runs in libFuzzer's fork mode
# and goes on after a finding: those findings are listed, and only a finding not on the list
# (or a crash, time-out or memory blow-up no check of the target named) fails the run.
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
failed=0
for target in settings_loader telnet_codec cooked_hex gpib_adapter_answers gpib_adapter_session; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  # Seeds: the settings files the tests keep, a few lines, server greetings and adapter
  # answers, and the inputs kept in corpus/<target>/.
  timeout=20
  case "$target" in
    settings_loader) cp -n "$here"/../model/data/*.db "$corpus"/ 2>/dev/null || true ;;
    telnet_codec) printf '\001\377\373\000\377\375\054hello\r\n' > "$corpus/seed" ;;
    cooked_hex) printf '*IDN?$0D$0A$$5 caf\351' > "$corpus/seed" ;;
    gpib_adapter_answers)
      # The first byte chooses the parser: trim, name, poll, register, port, escape.
      printf '\000  16 \r\n' > "$corpus/trim"
      printf '\001Prologix GPIB-USB Controller version 6.101\r\n' > "$corpus/prologix"
      printf '\001AR488 GPIB controller, ver. 0.51.29, 18/03/2024\n' > "$corpus/ar488"
      printf '\00280\r\n' > "$corpus/poll"
      printf '\003+32;\r\n' > "$corpus/register"
      printf '\004socket://[::1]:4000' > "$corpus/port"
      printf '\005*IDN?\r\n+\033' > "$corpus/escape" ;;
    gpib_adapter_session)
      # A sound adapter throughout, and one that answers each line with its own bytes.
      printf '\000' > "$corpus/sound"
      printf '\001\001\0030\001\00216\001\004SRQ?' > "$corpus/lines"
      timeout=60 ;;
  esac
  if [ -d "$here/corpus/$target" ]; then
    cp -n "$here/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  fi
  known="$(sed -n "s/^$target: //p" "$here/known_findings.txt")"
  log="$build/$target.log"
  echo "fuzzing $target for $seconds s"
  if [ -z "$known" ]; then
    "$build/fuzz_$target" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/$target-" "$corpus" 2>"$log" ||
      { tail -50 "$log"; failed=1; continue; }
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$log" || true
    continue
  fi
  findings="$build/$target.findings"
  rm -f "$findings"
  # The fork mode's exit code says only that some job crashed: the counts of its last
  # report (memory blow-ups, time-outs, crashes) and the findings' lines tell.
  FUZZ_FINDINGS="$findings" "$build/fuzz_$target" -fork=1 -ignore_crashes=1 \
    -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
    -artifact_prefix="$build/$target-" "$corpus" >"$log" 2>&1 || true
  touch "$findings"
  counts="$(grep -o 'oom/timeout/crash: [0-9]*/[0-9]*/[0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
  if ! grep -q "INFO: exiting" "$log"; then
    echo "$target: the fork mode did not run to its end"
    tail -50 "$log"
    failed=1
    continue
  fi
  IFS=/ read -r ooms timeouts crashes <<<"${counts:-0/0/0}"
  if [ "$ooms" -gt 0 ] || [ "$timeouts" -gt 0 ] || [ "$crashes" -gt "$(wc -l <"$findings")" ]; then
    echo "$target: $ooms memory blow-ups, $timeouts time-outs, $crashes crashes" \
         "of which $(wc -l <"$findings") were named by the target's checks"
    tail -50 "$log"
    failed=1
  fi
  while IFS= read -r line; do
    if ! grep -qF -f <(printf '%s\n' "$known") <<<"$line"; then
      echo "NEW FINDING: $line (inputs: $build/$target-crash-*)"
      failed=1
    fi
  done < <(sort -u "$findings")
  if [ -s "$findings" ]; then
    echo "findings of $target this run (known_findings.txt lists those known to be open):"
    sort "$findings" | uniq -c
  fi
done
exit "$failed"
