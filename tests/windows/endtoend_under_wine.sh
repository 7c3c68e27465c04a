#!/usr/bin/env bash
# The Windows program end to end under Wine, as the demo runs it
# (scripts/demo --windows): the airborne scenario, and the demo scenario at
# EHAM with a learned file for the park airport, side by side (each demo in
# a folder and a Wine prefix of its own, on ports of its own). The records
# each run leaves are checked by tests/windows/endtoend_check.py, which
# prints the measured figures as one line per scenario.
# Usage: endtoend_under_wine.sh [WORK]   (default build-win/e2e; the Wine
# prefixes under WORK are kept from one run to the next)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="${1:-$root/build-win/e2e}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
python=python3
[[ -x /usr/bin/python3 ]] && python=/usr/bin/python3
check="$root/tests/windows/endtoend_check.py"
start=$(date +%s)

# The checker's own test, on runs made up for it.
echo "endtoend checker: $("$python" -m unittest discover -s "$root/tests/windows" -p 'test_endtoend_check.py' 2>&1 | tail -1)"

# Each run starts from the staged program folder and the embedded defaults;
# only its Wine prefix is kept.
prepare() {
  local home="$work/$1"
  rm -rf "$home/program" "$home/run" "$home/out" "$home"/wine/drive_c/users/*/AppData/Roaming/Tarnwick
  mkdir -p "$home"
}
prepare airborne
prepare eham
"$python" "$check" learned "$work/eham/program" --program "$root/build-win/program"

# The Windows build is made by the caller; the demos only check it.
run() {
  local name="$1" scenario="$2" seconds="$3"
  TWK_DEMO_HOME="$work/$name" "$root/scripts/demo" --windows --scenario "$scenario" --seconds "$seconds" \
    --out "$work/$name/out" >"$work/$name.log" 2>&1
}
status=0
run airborne airborne 200 &
airborne=$!
# The second starts once the first has done its builds (the builds share
# their folders): when its stand-ins start.
while kill -0 "$airborne" 2>/dev/null && [[ ! -f "$work/airborne/run/sim-standin.out" ]]; do sleep 1; done
run eham demo 180 &
eham=$!
wait "$airborne" || { echo "endtoend under Wine: the airborne demo failed:"; tail -20 "$work/airborne.log"; status=1; }
wait "$eham" || { echo "endtoend under Wine: the EHAM demo failed:"; tail -20 "$work/eham.log"; status=1; }

for name in airborne eham; do
  "$python" "$check" "$name" "$work/$name/out" --program "$work/$name/program" || status=1
done
echo "endtoend under Wine: $(($(date +%s) - start)) s"
exit $status
