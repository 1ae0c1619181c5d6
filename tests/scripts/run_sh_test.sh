#!/usr/bin/env bash
# ./run.sh builds only what it starts: vantri alone, or vantri and the simulators of the
# demo; the tests and the benchmarks are left to ./test.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
fail=0
check() { # check EXPECTED ARGS...
  local expected="$1"
  shift
  local got
  got="$(cd "$root" && env -u DISPLAY -u WAYLAND_DISPLAY VANTRI_BUILD_DRY_RUN=1 \
         timeout 120 ./run.sh "$@" 2>&1 | grep '^would build:' || true)"
  if [ "$got" != "would build: $expected" ]; then
    echo "FAIL: ./run.sh $* builds '${got#would build: }', not '$expected'"
    fail=1
  else
    echo "ok: ./run.sh $* builds $expected"
  fi
}
check "vantri" --version
check "vantri vantri-instrument vantri-gpib-adapter vantri-settings gpib_sim" --demo
# ./test.sh builds everything.
grep -q '^build_vantri$' "$root/test.sh" || { echo "FAIL: ./test.sh does not build everything"; fail=1; }
# Every target the demo is built with exists.
for t in vantri vantri-instrument vantri-gpib-adapter vantri-settings gpib_sim; do
  grep -rqE "add_(executable|library)\($t[ )]" "$root/CMakeLists.txt" "$root/tools" ||
    { echo "FAIL: no target $t"; fail=1; }
done
exit $fail
