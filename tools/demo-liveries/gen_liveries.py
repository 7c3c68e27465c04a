#!/usr/bin/env python3
"""Keeps the demo's simulator packages and the livery list they give in step.

    python3 gen_liveries.py [--check] [--demo DIR] [--data DIR]

The demo installs the packages of data/demo (--demo names another folder of
the same layout) into the stand-in simulator's Community and Official
folders. This tool

  * writes each package's layout.json (every file of the package but
    layout.json and manifest.json, with its size) and the total size in its
    manifest.json, as the packaging tool of the simulator does;
  * reads the aircraft.cfg files of the Community packages the way the
    program's livery scan reads them and writes data/demo/LiveriesScanned.xml,
    the file the program keeps of a scan: a `meta` header, then one `liv` per
    airline code of a [fltsim.N] section, sorted by airline, type, atcid and
    title.

The packages are ours, so anything that the scan would report (a section
without title or airline code, an unknown type or airline code, a title used
twice, bad section numbers) stops the tool with the reason instead of being
left out. The ICAO types and airline codes come from data/reference (--data
names another folder holding icao_types.tsv and airlines.csv).

--check writes nothing and fails when a file differs from what it would
write.
"""
import argparse
import csv
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

# The meta header of the file as the program writes it. The version and date
# are those of the file's making, not of today, so the file does not change
# with every run.
META = [("author", "Tarnwick"), ("version", "9.0.1"), ("date", "Jun 24, 2025"),
        ("copyright", "Copyright (c) the Tarnwick authors. All rights reserved.")]

# The layout's file date (a Windows file time): one fixed instant, 2025-06-24 12:00Z.
LAYOUT_DATE = 133952400000000000

# Words in a path below which the scan does not descend.
SKIP_WORDS = ["airport", "lvfr", "mkstudios", "simwings", "fsdreamteam", "navigraph", "flytampa", "inibuilds",
              "_CVT_"]

# The simulator's own model folders whose type the scan knows when a file
# names only its base container.
STOCK_MODEL_TYPES = {
    "Asobo_FlightDesignCT": "FDCT", "Asobo_Longitude": "C700", "Asobo_VL3": "VL3", "Asobo_Savage_Cub": "SAVG",
    "Asobo_Savage_ShockUltra": "SAVG", "Asobo_XCub": "CC19", "Asobo_Pitts": "PTS2", "Asobo_SR22": "SR22",
    "Asobo_Icon": "A5", "Asobo_TBM930": "TBM9", "Asobo_KingAir350": "B350", "Asobo_E330": "E300",
    "Asobo_DV20": "DV20", "Asobo_DR400": "DR40", "Asobo_DA62": "DA62", "Asobo_DA40_TDI": "DA40",
    "Asobo_DA40_NG": "DA40", "Asobo_Cap10C": "CP10", "Asobo_CJ4": "C25C", "Asobo_C152": "C152",
    "Asobo_C152_Aerobat": "C152", "Asobo_C172sp_AS1000": "C172", "Asobo_C172sp_classic": "C172",
    "Asobo_Bonanza_G36": "BE36", "Asobo_Baron_G58": "B58T", "Asobo_B747_8i": "B748", "Asobo_B787_10": "B78X",
    "Asobo_208B_GRAND_CARAVAN_EX": "C208", "Asobo_A320_NEO": "A20N", "FlyByWire_A320_NEO": "A20N",
}

HOUSE_CODES = {"BOE", "AIB", "EMB", "BBA", "AED"}


class PackageError(Exception):
    pass


def key_expression(key):
    return re.compile(r"\s*(" + key + r")\s*=\s*(.*\S)\s*", re.IGNORECASE)


TITLE = key_expression("title")
TYPE_DESIGNATOR = key_expression("icao_type_designator")
BASE_CONTAINER = key_expression("base_container")
ATC_ID = key_expression("atc_id")
ICAO_AIRLINE = key_expression("icao_airline")
PARKING_TYPES = key_expression("atc_parking_types")
HEADER = re.compile(r"\s*(\[fltsim\.)(\d+)\]\s*", re.IGNORECASE)


def value_of(expression, line):
    match = expression.fullmatch(line)
    return match.group(2) if match else None


def unquote(text):
    if '"' not in text:
        return text
    start = text.index('"')
    end = text.find('"', start + 1)
    return text[start + 1:end] if end > start + 1 else ""


def upper(text):
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in text)


def split_list(text):
    """The pieces between commas, trimmed; empty ones are kept, a final comma gives none."""
    pieces = text.split(",")
    if pieces and pieces[-1] == "":
        pieces.pop()
    return [piece.strip(" \t\n\r") for piece in pieces]


def tidy_list(text):
    return ",".join(split_list(text))


def header_number(line):
    if len(line) >= 2 and line.startswith("//"):
        return None
    match = HEADER.fullmatch(line)
    if match:
        return match.group(2)
    if "[fltsim." in line or "[FLTSIM." in line:
        return "10000"
    return None


def read_reference(folder):
    types = set()
    with open(os.path.join(folder, "icao_types.tsv"), encoding="utf-8", newline="") as f:
        rows = csv.reader(f, delimiter="\t")
        next(rows)
        for row in rows:
            if row and row[0]:
                types.add(row[0])
    airlines = set()
    with open(os.path.join(folder, "airlines.csv"), encoding="utf-8", newline="") as f:
        rows = csv.reader(f)
        next(rows)
        for row in rows:
            if row and len(row[0]) == 3:
                airlines.add(row[0])
    return types, airlines


def read_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise PackageError(f"{path}: not UTF-8 ({error})") from None
    return text.replace("\r\n", "\n").split("\n")


def file_type(path, lines, known_types):
    for line in lines:
        value = value_of(TYPE_DESIGNATOR, line)
        if value is not None and unquote(value):
            found = upper(unquote(value)[:4])
            break
    else:
        found = None
        for line in lines:
            value = value_of(BASE_CONTAINER, line)
            if value is None:
                continue
            folder = unquote(value)
            if len(folder) < 3:
                raise PackageError(f"{path}: base_container {value} is too short")
            if folder[3:] in STOCK_MODEL_TYPES:
                found = upper(STOCK_MODEL_TYPES[folder[3:]])
                break
        if found is None:
            raise PackageError(f"{path}: no icao_type_designator and no base container of a known model")
    if found not in known_types:
        raise PackageError(f"{path}: {found} is no known ICAO type")
    return found


def check_numbers(path, lines):
    numbers = sorted(int(n) for n in (header_number(line) for line in lines) if n is not None)
    if not numbers:
        raise PackageError(f"{path}: no [fltsim.N] section")
    if numbers != list(range(len(numbers))):
        raise PackageError(f"{path}: the [fltsim.N] sections are not numbered 0 to {len(numbers) - 1}")


def sections(lines):
    """The [fltsim.N] sections of a file: each its header line and the lines up to the next section."""
    found, current = [], None
    for line in lines:
        if header_number(line) is not None:
            if current:
                found.append(current)
            current = [line]
        elif 0 <= line.find("[") <= 5:
            if current:
                found.append(current)
            current = None
        elif current is not None:
            current.append(line)
    if current:
        found.append(current)
    return found


def section_records(path, lines, type_code, airlines, titles):
    while lines and (lines[-1] == "" or (len(lines[-1]) >= 2 and lines[-1].startswith("//"))):
        lines.pop()
    where = f"{path} {lines[0]}"
    title = airline = parking = atc_id = None
    for line in lines:
        value = value_of(TITLE, line)
        if value is not None:
            if title is not None:
                raise PackageError(f"{where}: more than one title key")
            if unquote(value):
                title = unquote(value).strip(" \t\r\n")
                if "FenixA320" in title or "PMDG 737" in title or title.endswith("-STUB"):
                    raise PackageError(f"{where}: the scan leaves the title {title!r} out")
            continue
        value = value_of(ICAO_AIRLINE, line)
        if value is not None or (airline is not None and "icao_airline" in line):
            if airline is not None:
                raise PackageError(f"{where}: more than one icao_airline key")
            text = unquote(value)
            airline = "ZZZ" if text in ("", "ZZZZecorder") else tidy_list(upper(text))
            if airline in HOUSE_CODES:
                airline = "ZZZ"
            continue
        value = value_of(PARKING_TYPES, line)
        if value is not None and unquote(value):
            if parking is not None:
                raise PackageError(f"{where}: more than one atc_parking_types key")
            parking = upper(tidy_list(unquote(value)))
            continue
        if parking is not None and "atc_parking_types" in line:
            raise PackageError(f"{where}: more than one atc_parking_types key")
        value = value_of(ATC_ID, line)
        if atc_id is not None and "atc_id=" in line:
            raise PackageError(f"{where}: more than one atc_id key")
        if atc_id is None and value is not None and len(unquote(value)) >= 5:
            pieces = [p.strip() for p in unquote(value).split(";")[0].split(",")]
            if len(pieces) != 1 or not pieces[0] or len(pieces[0].encode()) > 12 or "*" in pieces[0]:
                raise PackageError(f"{where}: atc_id {value} gives no registration")
            atc_id = pieces[0]
    if title is None:
        raise PackageError(f"{where}: no title")
    if airline is None:
        raise PackageError(f"{where}: no icao_airline")
    if title in titles:
        raise PackageError(f"{where}: the title {title!r} is used before")
    titles.add(title)
    cargo = parking is not None and "CARGO" in parking and "GATE" not in parking
    records = []
    for code in sorted(set(split_list(airline))):
        if len(code) == 4 and code[3] in "XC":
            code = code[:3]
        if code not in airlines:
            raise PackageError(f"{where}: {code!r} is no known airline code")
        if code == "ZZZ":
            atc_id = None
        records.append((code, type_code, atc_id or "", title, cargo))
    return records


def skipped(path):
    """The scan does not enter a folder whose path holds one of the words or is 250 characters or longer."""
    return any(word in path for word in SKIP_WORDS) or len(path) >= 250


def scan(community, known_types, airlines):
    """The records of every aircraft.cfg below the folder, sorted as the program sorts them."""
    paths = []
    for folder, subfolders, files in os.walk(community):
        subfolders[:] = sorted(name for name in subfolders if not skipped(os.path.join(folder, name)))
        for name in sorted(files):
            stem, ext = os.path.splitext(name)
            if upper(stem) == "AIRCRAFT" and upper(ext) == ".CFG":
                paths.append(os.path.join(folder, name))
    records, titles = [], set()
    for path in paths:
        shown = os.path.relpath(path, community)
        lines = read_lines(path)
        check_numbers(shown, lines)
        type_code = file_type(shown, lines, known_types)
        for section in sections(lines):
            records.extend(section_records(shown, section, type_code, airlines, titles))
    records.sort(key=lambda r: (r[0].encode(), r[1].encode(), r[2].encode(), r[3].encode()))
    unique = []
    for record in records:
        if not unique or unique[-1] != record:
            unique.append(record)
    return unique


def escaped(text):
    out = []
    for c in text:
        if c == "&":
            out.append("&amp;")
        elif c == "<":
            out.append("&lt;")
        elif c == '"':
            out.append("&quot;")
        elif ord(c) < 32:
            out.append("&#%02d;" % ord(c))
        else:
            out.append(c)
    return "".join(out)


def element(name, attributes):
    return "<" + name + "".join(f' {key}="{escaped(value)}"' for key, value in attributes) + " />"


def liveries_xml(records):
    lines = ['<?xml version="1.0"?>', "<meta>"]
    lines += ["\t" + element("info", [("name", name), ("value", value)]) for name, value in META]
    lines += ["</meta>", "<liveries>"]
    for airline, type_code, atc_id, title, cargo in records:
        attributes = [("airl", airline), ("type", type_code)]
        if cargo:
            attributes.append(("cargo", "true"))
        attributes += [("title", title), ("atcid", atc_id)]
        lines.append("\t" + element("liv", attributes))
    lines.append("</liveries>")
    return "\n".join(lines) + "\n"


def package_folders(demo):
    """Every package: a folder below Community or Official (at any depth) that holds a manifest.json."""
    found = []
    for top in ("Community", "Official"):
        for folder, subfolders, files in os.walk(os.path.join(demo, top)):
            subfolders.sort()
            if "manifest.json" in files:
                found.append(folder)
                subfolders.clear()
    return sorted(found)


def package_files(package):
    """The layout.json and manifest.json texts of a package, from the files it holds."""
    content = []
    for folder, subfolders, files in os.walk(package):
        subfolders.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, package).replace(os.sep, "/")
            if relative in ("layout.json", "manifest.json"):
                continue
            content.append({"path": relative, "size": os.path.getsize(path), "date": LAYOUT_DATE})
    content.sort(key=lambda entry: entry["path"])
    layout = json.dumps({"content": content}, indent=2) + "\n"
    with open(os.path.join(package, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    manifest["total_package_size"] = "%020d" % sum(entry["size"] for entry in content)
    return layout, json.dumps(manifest, indent=2) + "\n"


def wanted_files(demo, data):
    """Path -> text of every file this tool writes."""
    files = {}
    for package in package_folders(demo):
        layout, manifest = package_files(package)
        files[os.path.join(package, "layout.json")] = layout
        files[os.path.join(package, "manifest.json")] = manifest
    known_types, airlines = read_reference(data)
    records = scan(os.path.join(demo, "Community"), known_types, airlines)
    files[os.path.join(demo, "LiveriesScanned.xml")] = liveries_xml(records)
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true", help="write nothing; fail when a file is not up to date")
    parser.add_argument("--demo", default=os.path.join(ROOT, "data", "demo"))
    parser.add_argument("--data", default=os.path.join(ROOT, "data", "reference"))
    args = parser.parse_args()
    try:
        files = wanted_files(args.demo, args.data)
    except PackageError as error:
        print(f"gen_liveries: {error}", file=sys.stderr)
        return 1
    stale = []
    for path, text in sorted(files.items()):
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8", newline="") as f:
                old = f.read()
        if old == text:
            continue
        stale.append(path)
        if not args.check:
            with open(path + ".tmp", "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
            os.replace(path + ".tmp", path)
    for path in stale:
        print(("not up to date: " if args.check else "written: ") + os.path.relpath(path, args.demo))
    return 1 if args.check and stale else 0


if __name__ == "__main__":
    sys.exit(main())
