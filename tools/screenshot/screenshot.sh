#!/bin/sh
# Runs the program's real window under a virtual X display and saves a PNG
# screenshot of the screen and one of the window's client area.
#
#   tools/screenshot/screenshot.sh [program-folder] [output.png] [seconds]
#
# program-folder: the staged program, by default build/program: the Linux
#                 program (tarnwick beside docs/ and input/, its window on
#                 FLTK) or the Windows one (tarnwick.exe, build-win/program),
#                 which runs under Wine (wine64) and is painted by Wine's GDI.
# output.png:     the screen shot; the client area goes to <output>-client.png.
# seconds:        how long the shot waits at most for the program to reach
#                 its wait for the simulator (default 60).
#
# The program runs in a temporary copy of its folder with temporary settings
# folders (XDG folders on Linux, a Wine prefix of its own for the Windows
# program), so it never touches the user's settings or a running copy. Its
# settings hold a simulator installation with the demo's packages
# (data/demo, in the Steam layout of the packages folder) and no simulator
# runs, so the window shows the start-up, its livery scan done, waiting for
# the simulator. TWK_TEST=1 keeps its downloads off the network.
# The README's pictures of the window are made this way
# (tools/screenshot/readme-shots.sh).
#
#   tools/screenshot/screenshot.sh --display :N output.png [WxH+X+Y]
#
# shoots the screen of a display where the program already runs (a test that
# drives its window), with the same client-area crop, or the given one (the
# geometry of the window's client area on the screen).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
wine=/usr/lib/wine/wine64

# The window stands at its stored position (400, 20 by default); without a
# window manager there is no caption, so the client area starts there.
# A caller that knows the client area's place (WxH+X+Y) gives it.
crop_client() {
    client="${1%.png}-client.png"
    convert "$1" -crop "${2:-880x476+400+20}" +repage "$client"
    echo "screen: $1"
    echo "client: $client ($(identify -format '%wx%h' "$client"))"
}

if [ "${1:-}" = "--display" ]; then
    if [ $# -ne 3 ] && [ $# -ne 4 ]; then
        echo "usage: $0 --display :N output.png [WxH+X+Y]" >&2
        exit 2
    fi
    DISPLAY=$2 import -window root "$3"
    crop_client "$3" "${4:-}"
    exit 0
fi
programDir=${1:-"$here/../../build/program"}
output=${2:-"$PWD/tarnwick-window.png"}
seconds=${3:-60}
case "$output" in /*) ;; *) output="$PWD/$output" ;; esac

if [ -x "$programDir/tarnwick" ]; then
    exe=tarnwick
elif [ -f "$programDir/tarnwick.exe" ]; then
    exe=tarnwick.exe
else
    echo "no program at $programDir (tarnwick or tarnwick.exe)" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/twk-shot-XXXXXX")
cleanup() {
    if [ "$exe" = tarnwick.exe ]; then
        WINEPREFIX="$work/wine" "${wine%wine64}wineserver" -k 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/program" "$work/config" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
cp "$programDir/$exe" "$work/program/"
cp -r "$programDir/docs" "$work/program/" 2>/dev/null || mkdir -p "$work/program/docs"
[ -d "$programDir/input" ] && cp -r "$programDir/input" "$work/program/"

# The program's %APPDATA%: the XDG config folder, or the Wine user's of a
# new prefix.
settings="$work/config"
if [ "$exe" = tarnwick.exe ]; then
    export WINEPREFIX="$work/wine" WINEDEBUG=-all
    (unset DISPLAY; "$wine" wineboot -i >/dev/null 2>&1)
    appdata=$(env -u DISPLAY "$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
    "${wine%wine64}wineserver" -w
    rest=$(printf '%s' "${appdata#?:\\}" | tr '\\' '/')
    settings="$WINEPREFIX/drive_c/$rest"
    # A stand-in SimConnect.dll staged by the build goes beside the program,
    # as a test run has it.
    standin="$programDir/../standin/SimConnect.dll"
    [ -f "$standin" ] && cp "$standin" "$work/program/"
fi
mkdir -p "$settings/Microsoft Flight Simulator/Packages"
cp -r "$here/../../data/demo/Community" "$here/../../data/demo/Official" \
    "$settings/Microsoft Flight Simulator/Packages/"

# Runs inside the virtual display: start the program, wait for its wait for
# the simulator, shoot the screen and note the window's client area, stop it.
cat > "$work/inside.sh" <<'INSIDE'
#!/bin/sh
set -u
work=$1; output=$2; seconds=$3; exe=$4; wine=$5
cd "$work/program"
if [ "$exe" = tarnwick.exe ]; then
    env TWK_TEST=1 "$wine" tarnwick.exe > "$work/stdout.txt" 2> "$work/stderr.txt" &
else
    env -u TWK_HEADLESS TWK_TEST=1 XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
        XDG_RUNTIME_DIR="$work/runtime" ./tarnwick > "$work/stdout.txt" 2> "$work/stderr.txt" &
fi
pid=$!
waited=0
while [ "$waited" -lt $((seconds * 10)) ] && ! grep -q "Waiting for MSFS" Log.txt 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
done
sleep 1 # its paint of that message
window=$(xdotool search --name '^Tarnwick$' 2>/dev/null | head -1)
if [ -n "$window" ]; then
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "${WIDTH}x${HEIGHT}+${X}+${Y}" > "$work/client"
fi
import -window root "$output"
if [ "$exe" = tarnwick.exe ]; then
    "$wine" taskkill /im tarnwick.exe >/dev/null 2>&1
else
    kill "$pid" 2>/dev/null
fi
sleep 2
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit 0
INSIDE
chmod +x "$work/inside.sh"

xvfb-run -a -s "-screen 0 1400x800x24" "$work/inside.sh" "$work" "$output" "$seconds" "$exe" "$wine"

crop_client "$output" "$(cat "$work/client" 2>/dev/null || true)"
if [ -s "$work/program/Log.txt" ]; then
    grep -m1 'window backend' "$work/program/Log.txt" || true
fi
if [ -s "$work/stderr.txt" ]; then
    echo "--- standard error" >&2
    cat "$work/stderr.txt" >&2
fi
