#!/usr/bin/env bash
# The Windows program started under Wine as a user starts it, with no
# simulator and no RealTraffic: a copy of the staged program folder, on a
# virtual X display. It must write Log.txt with its header and
# parameters.xml under the Wine user's %APPDATA%\Tarnwick and show its
# window; a second copy ends at once with status 255; the first ends
# cleanly when its window is closed.
# Usage: program_under_wine.sh PROGRAM_FOLDER   (WINEPREFIX set by the caller;
# the script runs itself again on the display with --on-display)
set -euo pipefail
program="$(cd "$1" && pwd)"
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

# The Wine user's %APPDATA%, as the program's own known-folder query finds it.
appdata="$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')"
appdata_unix="$WINEPREFIX/drive_c/${appdata#C:\\}"
appdata_unix="${appdata_unix//\\//}"
rm -rf "$appdata_unix/Tarnwick"

run_on_display() {
  "$wine" tarnwick.exe &
  first=$!
  for _ in $(seq 1 300); do
    [[ -f "$appdata_unix/Tarnwick/parameters.xml" ]] && grep -q 'parameters.xml" saved' Log.txt 2>/dev/null && break
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
  done
  [[ -f "$appdata_unix/Tarnwick/parameters.xml" ]] || fail "no parameters.xml under $appdata_unix/Tarnwick"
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
  echo "program under Wine: log header, parameters.xml in %APPDATA%\\Tarnwick, window, second copy 255, clean end"
}
run_on_display
