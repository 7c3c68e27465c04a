#!/bin/sh
# Remakes the README's pictures of the main window, each the client area as
# tools/screenshot/screenshot.sh shoots it while the start-up waits for the
# simulator: docs/window-linux.png from the Linux program (build/program,
# FLTK) and docs/window-windows.png from the Windows program
# (build-win/program, under Wine, painted by Wine's GDI). Build both first
# (scripts/build, scripts/build-windows).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/twk-readme-shots-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$root/docs"
"$root/tools/screenshot/screenshot.sh" "$root/build/program" "$work/linux.png"
cp "$work/linux-client.png" "$root/docs/window-linux.png"
"$root/tools/screenshot/screenshot.sh" "$root/build-win/program" "$work/windows.png"
cp "$work/windows-client.png" "$root/docs/window-windows.png"
echo "docs/window-linux.png, docs/window-windows.png"
