#!/usr/bin/env bash
# The user's package (scripts/package-windows) as a user gets it: its list
# of entries first (one folder Tarnwick-<version>/ with tarnwick.exe, docs/,
# input/, airports/ and README.txt with CRLF line ends; no DLL, no other
# program, no test program; entries in name order with one time), then the
# zip unpacked into a fresh folder and the program started from there under
# Wine on a virtual display (program_under_wine.sh: Log.txt, parameters.xml
# in %APPDATA%\Tarnwick, its window, a clean end).
# Usage: package_under_wine.sh ZIP   (WINEPREFIX set by the caller)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
zip="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
version="$(sed -n 's/.*programVersionText = "\([0-9.]*\)".*/\1/p' "$root/foundation/version.h")"
python=python3
[[ -x /usr/bin/python3 ]] && python=/usr/bin/python3

work="$(mktemp -d /tmp/twk-package-XXXXXX)"
trap 'rm -rf "$work"' EXIT
"$python" - "$zip" "$version" "$work" <<'EOF'
import os
import sys
import zipfile

path, version, work = sys.argv[1:]
problems = []
if os.path.basename(path) != f"Tarnwick-{version}-win64.zip":
    problems.append(f"{os.path.basename(path)} is not named after the program's version {version}")
top = f"Tarnwick-{version}/"
with zipfile.ZipFile(path) as archive:
    entries = archive.infolist()
    names = [entry.filename for entry in entries]
    for name in (top, top + "tarnwick.exe", top + "README.txt", top + "docs/", top + "input/", top + "airports/"):
        if name not in names:
            problems.append(f"no {name}")
    for name in names:
        lower = name.lower()
        base = lower.rstrip("/").rsplit("/", 1)[-1]
        if not name.startswith(top):
            problems.append(f"{name} is outside {top}")
        elif lower.endswith(".dll"):
            problems.append(f"a DLL: {name}")
        elif lower.endswith(".exe") and name != top + "tarnwick.exe":
            problems.append(f"a program besides tarnwick.exe: {name}")
        elif base.startswith("test_") or base.endswith("_test"):
            problems.append(f"a test program: {name}")
    if names != sorted(names):
        problems.append("the entries are not in name order")
    if len({entry.date_time for entry in entries}) != 1:
        problems.append("the entries have differing times")
    if top + "README.txt" in names:
        readme = archive.read(top + "README.txt")
        if not readme.isascii():
            problems.append("README.txt is not plain ASCII")
        if readme.count(b"\n") == 0 or readme.count(b"\n") != readme.count(b"\r\n") or \
                readme.count(b"\r") != readme.count(b"\r\n"):
            problems.append("README.txt does not have CRLF line ends throughout")
        if b"@VERSION@" in readme or top.rstrip("/").encode() not in readme:
            problems.append(f"README.txt does not name the folder {top}")
    if not problems:
        archive.extractall(work)
if problems:
    sys.exit("package: " + "; ".join(problems))
print(f"package: {len(names)} entries under {top}, README.txt with CRLF, no DLL, no test program, one time")
EOF

"$here/program_under_wine.sh" "$work/Tarnwick-$version"
