#!/usr/bin/env bash
# The Windows program started under Wine as a user starts it, with the
# simulator installed (the demo's packages) but not running, no SimConnect.dll and no RealTraffic: a copy of the staged
# program folder, on a virtual X display. It must import no SimConnect
# library, write Log.txt with its header and parameters.xml under the Wine
# user's %APPDATA%\Tarnwick and show its window; it must say once that
# SimConnect.dll is missing, where it looked and what to do, and stay up
# trying again without repeating the line; a second copy ends at once with
# status 255; the first ends cleanly when its window is closed.
# Usage: program_under_wine.sh PROGRAM_FOLDER   (WINEPREFIX set by the caller;
# the script runs itself again on the display with --on-display)
set -euo pipefail
program="$(cd "$1" && pwd)"
root="$(cd "$(dirname "$0")/../.." && pwd)"
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all
if [[ "${2:-}" != --on-display ]]; then
  status=0
  xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$program" --on-display || status=$?
  "${wine%wine64}wineserver" -w
  exit $status
fi
work="$(mktemp -d /tmp/twk-wine-program-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -r "$program" "$work/program"
cd "$work/program"

fail() { echo "program under Wine: $*" >&2; [[ -f Log.txt ]] && tail -20 Log.txt >&2; exit 1; }

# The program links no SimConnect library: it loads the simulator's at run
# time.
objdump=x86_64-w64-mingw32-objdump
if command -v "$objdump" >/dev/null; then
  imports="$("$objdump" -p tarnwick.exe | sed -n 's/^[[:space:]]*DLL Name: //p')"
  [[ -n "$imports" ]] || fail "no imports read from tarnwick.exe"
  if grep -qi simconnect <<<"$imports"; then fail "tarnwick.exe imports a SimConnect library"; fi
fi
rm -f SimConnect.dll

# The Wine user's %APPDATA%, as the program's own known-folder query finds it.
appdata="$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')"
appdata_unix="$WINEPREFIX/drive_c/${appdata#C:\\}"
appdata_unix="${appdata_unix//\\//}"
rm -rf "$appdata_unix/Tarnwick"
# A simulator installed as Steam installs it (its UserCfg.opt naming the
# package folders), but not running.
simulator_unix="$appdata_unix/Microsoft Flight Simulator"
rm -rf "$simulator_unix"
mkdir -p "$simulator_unix/Packages/Community" "$simulator_unix/Packages/Official"
# With the demo's packages (liveries, base models): the start-up finds
# liveries to fly.
cp -R "$root/data/demo/Community/." "$simulator_unix/Packages/Community/"
cp -R "$root/data/demo/Official/." "$simulator_unix/Packages/Official/"
printf 'InstalledPackagesPath "%s"\r\n' "$appdata\Microsoft Flight Simulator\Packages" >"$simulator_unix/UserCfg.opt"

run_on_display() {
  "$wine" tarnwick.exe &
  first=$!
  for _ in $(seq 1 300); do
    [[ -f "$appdata_unix/Tarnwick/parameters.xml" ]] && grep -q 'parameters.xml" saved' Log.txt 2>/dev/null && break
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
  done
  [[ -f "$appdata_unix/Tarnwick/parameters.xml" ]] || fail "no parameters.xml under $appdata_unix/Tarnwick"
  # The missing library, said once: which file, where it looked, what to do.
  program_windows="Z:$(tr / '\\' <<<"$PWD")"
  missing_line="SimConnect.dll not found in $program_windows nor through the DLL search: put the simulator SDK's SimConnect.dll beside tarnwick.exe"
  for _ in $(seq 1 300); do
    grep -qF "$missing_line" Log.txt 2>/dev/null && break
    sleep 0.1
  done
  grep -qF "$missing_line" Log.txt || fail "Log.txt does not say that SimConnect.dll is missing"
  missing_seen=$(date +%s)
  head -1 Log.txt | grep -Eq '\(utc\) Tarnwick version [0-9.]+ for MSFS' || fail "Log.txt lacks its header"
  grep -q '^window backend: Win32' Log.txt || fail "Log.txt does not name the Win32 window system"
  grep -q '\*\*\*\*\* parameters \*\*\*\*\*' Log.txt || fail "Log.txt lacks the parameters"
  window=""
  for _ in $(seq 1 100); do
    window="$(xdotool search --name '^Tarnwick$' 2>/dev/null | head -1 || true)"
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] || fail "no window titled Tarnwick"
  geometry="$(xdotool getwindowgeometry "$window")"
  echo "program under Wine: its window, $(echo "$geometry" | grep -o "Geometry: .*")"

  # A second copy ends at once with 255 (-1): the named mutex is taken.
  set +e
  timeout 30 "$wine" tarnwick.exe
  second=$?
  set -e
  [[ $second -eq 255 ]] || fail "the second copy ended with $second, not 255"

  # It stays up through several attempts (one a second) without saying it
  # again.
  while (($(date +%s) - missing_seen < 4)); do
    kill -0 "$first" 2>/dev/null || fail "the program ended without SimConnect.dll"
    sleep 0.2
  done
  missing_count="$(grep -cF "$missing_line" Log.txt)"
  [[ $missing_count -eq 1 ]] || fail "the missing SimConnect.dll was logged $missing_count times"

  # The close box (WM_CLOSE, as taskkill without /f sends it) ends the first.
  "$wine" taskkill /im tarnwick.exe >/dev/null 2>&1 || true
  set +e
  for _ in $(seq 1 300); do
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$first" 2>/dev/null; then
    kill "$first"
    fail "the first copy did not end when its window was closed"
  fi
  wait "$first"
  status=$?
  set -e
  [[ $status -eq 0 ]] || fail "the first copy ended with $status"
  grep -q '^User closed Tarnwick' Log.txt || fail "Log.txt does not show the close"
  tail -1 Log.txt | grep -Eq '[0-9]{4}.*\(utc\)|[0-9]{2}:[0-9]{2}:[0-9]{2}' || fail "Log.txt does not end with the time of the end"
  echo "program under Wine: no SimConnect import, log header, parameters.xml in %APPDATA%\\Tarnwick, window," \
    "missing SimConnect.dll logged once in $(($(date +%s) - missing_seen)) s, second copy 255, clean end"
}
run_on_display
