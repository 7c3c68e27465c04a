#!/bin/sh
# Runs the program's real (FLTK) window under a virtual X display and saves
# a PNG screenshot of the screen and one of the window's client area.
#
#   tools/screenshot/screenshot.sh [program-folder] [output.png] [seconds]
#
# program-folder: the staged program (tarnwick beside docs/ and input/),
#                 by default build/program.
# output.png:     the screen shot; the client area goes to <output>-client.png.
# seconds:        how long the program runs before the shot (default 4).
#
# The program runs in a temporary copy of its folder with temporary XDG
# folders, so it never touches the user's settings or a running copy.
#
#   tools/screenshot/screenshot.sh --display :N output.png
#
# shoots the screen of a display where the program already runs (a test that
# drives its window), with the same client-area crop.
set -eu

here=$(cd "$(dirname "$0")" && pwd)

# The window stands at its stored position (400, 20 by default); without a
# window manager there is no caption, so the client area starts there.
crop_client() {
    client="${1%.png}-client.png"
    convert "$1" -crop 880x476+400+20 +repage "$client"
    echo "screen: $1"
    echo "client: $client ($(identify -format '%wx%h' "$client"))"
}

if [ "${1:-}" = "--display" ]; then
    if [ $# -ne 3 ]; then
        echo "usage: $0 --display :N output.png" >&2
        exit 2
    fi
    DISPLAY=$2 import -window root "$3"
    crop_client "$3"
    exit 0
fi
programDir=${1:-"$here/../../build/program"}
output=${2:-"$PWD/tarnwick-window.png"}
seconds=${3:-4}

if [ ! -x "$programDir/tarnwick" ]; then
    echo "no program at $programDir/tarnwick" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/twk-shot-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/config" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
cp "$programDir/tarnwick" "$work/program/"
cp -r "$programDir/docs" "$work/program/" 2>/dev/null || mkdir -p "$work/program/docs"
[ -d "$programDir/input" ] && cp -r "$programDir/input" "$work/program/"

# Runs inside the virtual display: start the program, wait, shoot, stop it.
cat > "$work/inside.sh" <<'INSIDE'
#!/bin/sh
set -u
work=$1; output=$2; seconds=$3
cd "$work/program"
env -u TWK_HEADLESS XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_RUNTIME_DIR="$work/runtime" ./tarnwick > "$work/stdout.txt" 2> "$work/stderr.txt" &
pid=$!
sleep "$seconds"
import -window root "$output"
kill "$pid" 2>/dev/null
sleep 1
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit 0
INSIDE
chmod +x "$work/inside.sh"

xvfb-run -a -s "-screen 0 1400x800x24" "$work/inside.sh" "$work" "$output" "$seconds"

crop_client "$output"
if [ -s "$work/program/Log.txt" ]; then
    grep -m1 'window backend' "$work/program/Log.txt" || true
fi
if [ -s "$work/stderr.txt" ]; then
    echo "--- standard error" >&2
    cat "$work/stderr.txt" >&2
fi
