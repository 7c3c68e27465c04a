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

scenario_of() { [[ "$1" == eham ]] && echo demo || echo airborne; }
seconds_of() { [[ "$1" == eham ]] && echo 180 || echo 200; }
for name in airborne eham; do
  result=0
  "$python" "$check" "$name" "$work/$name/out" --program "$work/$name/program" >"$work/$name.check" 2>&1 || result=$?
  cat "$work/$name.check"
  # Once in a few runs every certificate check of one run has failed under
  # Wine's Schannel, for a reason not found yet: such a run is made once
  # more, and fails the test only when the fault comes back. The first
  # run's records stay in $work/$name.first for a look.
  if ((result)) && grep -q "failed its TLS checks" "$work/$name.check"; then
    echo "endtoend under Wine: $name: the update checks failed their TLS checks; the run is made again"
    rm -rf "$work/$name.first"
    cp -r "$work/$name/out" "$work/$name.first"
    prepare "$name"
    if [[ "$name" == eham ]]; then "$python" "$check" learned "$work/eham/program" --program "$root/build-win/program"; fi
    result=0
    run "$name" "$(scenario_of "$name")" "$(seconds_of "$name")" ||
      { echo "endtoend under Wine: the $name demo failed:"; tail -20 "$work/$name.log"; result=1; }
    "$python" "$check" "$name" "$work/$name/out" --program "$work/$name/program" || result=1
  fi
  if ((result)); then status=1; fi
done
echo "endtoend under Wine: $(($(date +%s) - start)) s"
exit $status
