#!/usr/bin/env python3
"""Makes a Community folder of traffic packages for livery scan tests and
benchmarks.

    python3 make_tree.py --out DIR --files N [--seed S] [--faults]

DIR receives packages in the layout of the simulator's traffic packages:

    DIR/<package>/manifest.json
    DIR/<package>/SimObjects/Airplanes/<model>/aircraft.cfg

with N aircraft.cfg files in all, 50 models to a package. Each file is
shaped like the files of real packages: [VERSION], often a [VARIATION] with
the base_container of a stock model, [GENERAL] with the ICAO type, then one
to twelve [fltsim.N] sections of some thirty keys (title, texture, the ui_
keys, atc_id, atc_parking_types and codes, icao_airline). Most files are
UTF-8, some with a byte-order mark, some UTF-16 (little- or big-endian);
half end their lines with CR LF. Every title is unique and every code is
known, so the scan accepts every section.

With --faults the tree also holds what a scan must report or leave out, so
that a test sees the scan's reports filled: titles that two files share,
types and operator codes that the fixes correct, unknown airline codes and
types, sections numbered with gaps or without a number, files without any
[fltsim.N] section, sections without a title or with a key twice, a package
of an IVAO MTL model set, and a scenery package whose aircraft.cfg the walk
must not enter.

DIR/codes.txt lists what the scan needs to know: one "type X", "airline X",
"modelfix WRONG RIGHT" or "pvtfix X" a line. The same seed always makes the
same tree, byte for byte.
"""
import argparse
import os
import random
import sys

TYPES = [
    ("A20N", "Airbus", "A320neo", "Asobo_A320_NEO"), ("A21N", "Airbus", "A321neo", None),
    ("A319", "Airbus", "A319", None), ("A320", "Airbus", "A320", None), ("A321", "Airbus", "A321", None),
    ("A332", "Airbus", "A330-200", None), ("A333", "Airbus", "A330-300", None),
    ("A359", "Airbus", "A350-900", None), ("B38M", "Boeing", "737 MAX 8", None),
    ("B738", "Boeing", "737-800", None), ("B739", "Boeing", "737-900", None),
    ("B744", "Boeing", "747-400", None), ("B748", "Boeing", "747-8", "Asobo_B747_8i"),
    ("B763", "Boeing", "767-300ER", None), ("B77W", "Boeing", "777-300ER", None),
    ("B789", "Boeing", "787-9", None), ("B78X", "Boeing", "787-10", "Asobo_B787_10"),
    ("E190", "Embraer", "E190", None), ("E195", "Embraer", "E195", None),
    ("CRJ9", "Bombardier", "CRJ-900", None), ("DH8D", "De Havilland", "Dash 8-400", None),
    ("AT76", "ATR", "72-600", None), ("C208", "Cessna", "208B Grand Caravan", "Asobo_208B_GRAND_CARAVAN_EX"),
    ("B77L", "Boeing", "777-200LR", None),
]

AIRLINES = [
    "AAL", "ACA", "AFR", "AEE", "AFL", "ANA", "ASA", "AUA", "AZA", "BAW", "BEL", "CAL", "CCA", "CES", "CPA",
    "CSN", "DAL", "DLH", "EIN", "ELY", "ETD", "ETH", "EVA", "EWG", "EZY", "FDX", "FIN", "GIA", "IBE", "ICE",
    "JAL", "JBU", "KAL", "KLM", "LOT", "MAS", "NAX", "QFA", "QTR", "RYR", "SAS", "SIA", "SWA", "SWR", "TAP",
    "THA", "THY", "TRA", "UAE", "UAL", "UPS", "VIR", "VLG", "WJA", "WZZ", "KLC", "MPH", "GTI", "CLX", "BOX",
]

CARGO_AIRLINES = {"FDX", "UPS", "MPH", "GTI", "CLX", "BOX"}
MODEL_FIXES = [("B77F", "B77L"), ("Q400", "DH8D")]
PVT_FIXES = ["PRIV"]
UNKNOWN_AIRLINE = "QQQ"
UNKNOWN_TYPE = "ZZ99"
MODELS_PER_PACKAGE = 50


def registration(rng, airline):
    prefix = rng.choice(["PH-", "D-A", "G-E", "F-H", "N", "EC-", "EI-", "SE-", "OE-", "HB-"])
    letters = "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(3))
    return prefix + letters + (str(rng.randint(10, 99)) if prefix == "N" else "")


def section(n, title, airline, designator_type, rng, atc_id, parking, fault=None):
    lines = [f"[fltsim.{n}]"]
    if fault != "no-title":
        lines.append(f'title = "{title}"')
    lines += [
        'model = ""', 'panel = ""', 'sound = ""', f'texture = "{airline}_{n}"', 'kb_checklists = ""',
        'kb_reference = ""', 'description = ""', "wip_indicator = 0",
        f'ui_manufacturer = "{designator_type[1]}"', f'ui_type = "{designator_type[2]}"',
        f'ui_variation = "{airline} livery {n}"', 'ui_typerole = "Commercial Airliner"',
        'ui_createdby = "Tarnwick livery tree"', 'ui_thumbnailfile = ""',
    ]
    if atc_id:
        lines.append(f'atc_id = "{atc_id}"')
    lines += [
        "atc_id_enable = 1", f'atc_airline = "{airline}"', 'atc_flight_number = ""', "atc_heavy = 0",
        f'atc_parking_types = "{parking}"', f'atc_parking_codes = "{airline}"', 'atc_id_color = ""',
        'atc_id_font = ""', "isAirTraffic = 1", "isUserSelectable = 0", f'icao_airline = "{airline}"',
    ]
    if fault == "key-twice":
        lines.append(f'icao_airline = "{airline}"')
    return lines + [""]


def cfg_text(rng, index, titles, faults):
    """The lines of one aircraft.cfg and the faults it holds."""
    kind = rng.choice(TYPES)
    fault = None
    if faults:
        fault = rng.choices(
            [None, "shared-title", "model-fix", "pvt", "unknown-airline", "unknown-type", "gap", "no-number",
             "no-fltsim", "no-title", "key-twice"],
            [40, 8, 3, 3, 3, 2, 2, 1, 2, 2, 2])[0]
    designator = kind[0]
    if fault == "model-fix":
        wrong, right = rng.choice(MODEL_FIXES)
        kind = next(t for t in TYPES if t[0] == right)
        designator = wrong
    elif fault == "unknown-type":
        designator = UNKNOWN_TYPE
    lines = ["[VERSION]", "major = 1", "minor = 0", ""]
    if kind[3] and rng.random() < 0.5:
        lines += ["[VARIATION]", f'base_container = "..\\{kind[3]}"', ""]
        write_type = rng.random() < 0.5
    else:
        write_type = True
    lines += ["[GENERAL]", f'atc_type = "{kind[1]}"', f'atc_model = "{kind[2]}"', 'Category = "airplane"']
    if write_type:
        lines.append(f'icao_type_designator = "{designator}"')
    lines += [f'icao_manufacturer = "{kind[1].upper()}"', f'icao_model = "{kind[2]}"',
              'icao_engine_type = "Jet"', "icao_engine_count = 2", ""]
    if fault == "no-fltsim":
        return lines, fault
    count = rng.randint(1, 12)
    numbers = list(range(count))
    if fault == "gap":
        numbers[-1] += 1
    for position, n in enumerate(numbers):
        airline = rng.choice(AIRLINES)
        if position == 0 and fault == "pvt":
            airline = PVT_FIXES[0]
        elif position == 0 and fault == "unknown-airline":
            airline = UNKNOWN_AIRLINE
        title = f"Tarnwick Tree {kind[2]} {airline} {index:06d}-{n}"
        if position == 0 and fault == "shared-title" and titles:
            title = rng.choice(titles)
        titles.append(title)
        atc_id = registration(rng, airline) if rng.random() < 0.6 else ""
        parking = "CARGO" if airline in CARGO_AIRLINES else rng.choice(["GATE", "GATE,RAMP"])
        section_fault = fault if position == 0 and fault in ("no-title", "key-twice") else None
        header_n = "" if position == count - 1 and fault == "no-number" else n
        part = section(header_n, title, airline, kind, rng, atc_id, parking, section_fault)
        lines += part
    return lines, fault


def encode(lines, rng):
    crlf = rng.random() < 0.5
    text = ("\r\n" if crlf else "\n").join(lines)
    choice = rng.random()
    if choice < 0.04:
        return b"\xff\xfe" + text.encode("utf-16-le")
    if choice < 0.06:
        return b"\xfe\xff" + text.encode("utf-16-be")
    if choice < 0.20:
        return b"\xef\xbb\xbf" + text.encode("utf-8")
    return text.encode("utf-8")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def manifest(title):
    return ('{\n  "dependencies": [],\n  "content_type": "AIRCRAFT",\n  "title": "' + title + '",\n'
            '  "creator": "Tarnwick livery tree",\n  "package_version": "1.0.0",\n'
            '  "minimum_game_version": "1.37.19"\n}\n').encode("utf-8")


def ivao_package(out):
    """An IVAO MTL model set: the type from the model folder, the airline from the title."""
    model = os.path.join(out, "ivao-x-mtl", "IVAO_MTL", "SimObjects", "Airplanes", "IVAO_A320")
    lines = ["[VERSION]", "major = 1", ""]
    for n, airline in enumerate(["DLH", "AFR", UNKNOWN_AIRLINE]):
        lines += [f"[fltsim.{n}]", f'title = "A320 {airline} Tarnwick Tree IVAO"', f'texture = "{airline}"',
                  'atc_parking_types = "GATE"', ""]
        os.makedirs(os.path.join(model, f"texture.{airline}"), exist_ok=True)
    write(os.path.join(model, "aircraft.cfg"), "\r\n".join(lines).encode("utf-8"))


def make_tree(out, files, seed, faults):
    rng = random.Random(seed)
    titles = []
    for index in range(files):
        package = f"tarnwick-tree-traffic-{index // MODELS_PER_PACKAGE:04d}"
        if index % MODELS_PER_PACKAGE == 0:
            write(os.path.join(out, package, "manifest.json"), manifest(f"Livery tree package {package[-4:]}"))
        lines, _ = cfg_text(rng, index, titles, faults)
        model = f"TWK_{index:06d}"
        write(os.path.join(out, package, "SimObjects", "Airplanes", model, "aircraft.cfg"), encode(lines, rng))
    if faults:
        ivao_package(out)
        scenery = os.path.join(out, "tarnwick-airport-scenery", "SimObjects", "Airplanes", "Tug", "aircraft.cfg")
        write(scenery, b'[fltsim.0]\ntitle = "Tarnwick Tree Tug"\nicao_airline = "KLM"\n')
    codes = [f"type {t[0]}" for t in TYPES] + [f"airline {a}" for a in AIRLINES + ["ZZZ", "PVT"]]
    codes += [f"modelfix {w} {r}" for w, r in MODEL_FIXES] + [f"pvtfix {p}" for p in PVT_FIXES]
    write(os.path.join(out, "codes.txt"), ("\n".join(codes) + "\n").encode("utf-8"))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--files", type=int, required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--faults", action="store_true")
    args = parser.parse_args(argv)
    if args.files < 0:
        parser.error("--files takes a count")
    make_tree(args.out, args.files, args.seed, args.faults)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
