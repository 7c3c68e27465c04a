#!/usr/bin/env python3
"""The demo's simulator packages and the livery list made of them: the
shipped files are what the generator makes, the list follows the scan's
section rules, and the liveries cover the traffic the demo plays."""
import importlib.util
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.path.join(ROOT, "tools", "demo-liveries", "gen_liveries.py")
DEMO = os.path.join(ROOT, "data", "demo")
REFERENCE = os.path.join(ROOT, "data", "reference")

spec = importlib.util.spec_from_file_location("gen_liveries", TOOL)
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def fltsim(n, title, airline=None, extra=""):
    text = f'[fltsim.{n}]\r\ntitle = "{title}"\r\nmodel = ""\r\ntexture = "T{n}"\r\n'
    if airline is not None:
        text += f'icao_airline = "{airline}"\r\n'
    return text + extra + "\r\n"


class ShippedFiles(unittest.TestCase):
    def test_the_shipped_files_are_what_the_generator_makes(self):
        result = subprocess.run([sys.executable, TOOL, "--check"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_a_changed_package_is_found_out(self):
        with tempfile.TemporaryDirectory() as folder:
            demo = os.path.join(folder, "demo")
            subprocess.run(["cp", "-r", DEMO, demo], check=True)
            cfg = os.path.join(demo, "Community", "tarnwick-traffic-airbus", "SimObjects", "Airplanes", "TWK_A320",
                               "aircraft.cfg")
            with open(cfg, "a", encoding="utf-8", newline="") as f:
                f.write(fltsim(5, "Tarnwick Traffic A320 Added", "KLM"))
            check = [sys.executable, TOOL, "--check", "--demo", demo]
            result = subprocess.run(check, capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertIn("LiveriesScanned.xml", result.stdout)
            self.assertIn("tarnwick-traffic-airbus/layout.json", result.stdout)
            self.assertIn("tarnwick-traffic-airbus/manifest.json", result.stdout)
            subprocess.run([sys.executable, TOOL, "--demo", demo], check=True, capture_output=True)
            self.assertEqual(subprocess.run(check, capture_output=True).returncode, 0)
            with open(os.path.join(demo, "LiveriesScanned.xml"), encoding="utf-8") as f:
                self.assertIn('<liv airl="KLM" type="A320" title="Tarnwick Traffic A320 Added" atcid="" />', f.read())

    def test_the_layout_lists_every_file_with_its_size(self):
        for package in gen.package_folders(DEMO):
            with open(os.path.join(package, "layout.json"), encoding="utf-8") as f:
                content = json.load(f)["content"]
            listed = {entry["path"]: entry["size"] for entry in content}
            on_disk = {}
            for folder, _, files in os.walk(package):
                for name in files:
                    path = os.path.join(folder, name)
                    relative = os.path.relpath(path, package).replace(os.sep, "/")
                    if relative not in ("layout.json", "manifest.json"):
                        on_disk[relative] = os.path.getsize(path)
            self.assertEqual(listed, on_disk, package)
            with open(os.path.join(package, "manifest.json"), encoding="utf-8") as f:
                self.assertEqual(int(json.load(f)["total_package_size"]), sum(on_disk.values()), package)


class SectionRules(unittest.TestCase):
    TYPES = {"B738", "A20N", "A320"}
    AIRLINES = {"KLM", "TRA", "BAW", "ZZZ", "ABC", "BOE"}

    def scan(self, files):
        with tempfile.TemporaryDirectory() as folder:
            for path, text in files.items():
                write(os.path.join(folder, path), text)
            return gen.scan(folder, self.TYPES, self.AIRLINES)

    def test_records(self):
        general = '[GENERAL]\r\nicao_type_designator = "b738wl"\r\n\r\n'
        cases = [
            ("one record per code of a section, codes sorted, the same title",
             general + fltsim(0, "T", "tra, klm,TRA", 'atc_id = "PH-ABC"\r\n'),
             [("KLM", "B738", "PH-ABC", "T", False), ("TRA", "B738", "PH-ABC", "T", False)]),
            ("the generic airline carries no registration, nor do the codes after it",
             general + fltsim(0, "T", "ZZZ,KLM", 'atc_id = "PH-ABC"\r\n'),
             [("KLM", "B738", "PH-ABC", "T", False), ("ZZZ", "B738", "", "T", False)]),
            ("an empty code and a house code are the generic airline",
             general + fltsim(0, "A", '') + fltsim(1, "B", "BOE"),
             [("ZZZ", "B738", "", "A", False), ("ZZZ", "B738", "", "B", False)]),
            ("a final X or C of a four-letter code goes",
             general + fltsim(0, "A", "ABCX") + fltsim(1, "B", "ABCC"),
             [("ABC", "B738", "", "A", False), ("ABC", "B738", "", "B", False)]),
            ("cargo: CARGO among the parking types and no GATE",
             general + fltsim(0, "A", "KLM", 'atc_parking_types = "RAMP,CARGO"\r\n')
             + fltsim(1, "B", "KLM", 'atc_parking_types = "GATE_HEAVY,CARGO"\r\n')
             + fltsim(2, "C", "KLM", 'atc_parking_types = "ramp_cargo"\r\n'),
             [("KLM", "B738", "", "A", True), ("KLM", "B738", "", "B", False), ("KLM", "B738", "", "C", True)]),
            ("a registration of four characters is none; one with a note after a semicolon is kept",
             general + fltsim(0, "A", "KLM", 'atc_id = "N123"\r\n') + fltsim(1, "B", "KLM", "atc_id = PH-BXA;old\r\n"),
             [("KLM", "B738", "", "A", False), ("KLM", "B738", "PH-BXA", "B", False)]),
            ("the type of a stock base container; sorted by airline, type, registration, title",
             '[VARIATION]\r\nbase_container = "..\\Asobo_A320_NEO"\r\n\r\n'
             + fltsim(0, "Z", "KLM", 'atc_id = "PH-AAA"\r\n') + fltsim(1, "Y", "KLM") + fltsim(2, "X", "BAW"),
             [("BAW", "A20N", "", "X", False), ("KLM", "A20N", "", "Y", False),
              ("KLM", "A20N", "PH-AAA", "Z", False)]),
            ("a section ends at the next bracketed line",
             general + fltsim(0, "A", None) + "[extra]\r\nicao_airline = KLM\r\n",
             None),
        ]
        for why, text, expected in cases:
            with self.subTest(why):
                if expected is None:
                    with self.assertRaisesRegex(gen.PackageError, "no icao_airline"):
                        self.scan({"p/SimObjects/Airplanes/X/aircraft.cfg": text})
                else:
                    self.assertEqual(self.scan({"p/SimObjects/Airplanes/X/aircraft.cfg": text}), expected)

    def test_what_the_scan_would_report_stops_the_generator(self):
        general = '[GENERAL]\r\nicao_type_designator = "B738"\r\n\r\n'
        cases = [
            ("a title twice", general + fltsim(0, "A", "KLM") + fltsim(1, "A", "TRA"), "used before"),
            ("two title keys", general + fltsim(0, "A", "KLM", 'title = "B"\r\n'), "more than one title"),
            ("two airline keys", general + fltsim(0, "A", "KLM", '// icao_airline = TRA\r\nui_type = "x"\r\n'),
             "more than one icao_airline"),
            ("an unknown airline", general + fltsim(0, "A", "XYZ"), "no known airline"),
            ("an empty code in a list", general + fltsim(0, "A", "KLM,,TRA"), "'' is no known airline"),
            ("an unknown type", '[GENERAL]\r\nicao_type_designator = "XYZ9"\r\n' + fltsim(0, "A", "KLM"),
             "no known ICAO type"),
            ("no type", fltsim(0, "A", "KLM"), "no icao_type_designator"),
            ("sections 0 and 2", general + fltsim(0, "A", "KLM") + fltsim(2, "B", "KLM"), "not numbered"),
            ("several registrations", general + fltsim(0, "A", "KLM", 'atc_id = "PH-AAA, PH-BBB"\r\n'),
             "gives no registration"),
        ]
        for why, text, message in cases:
            with self.subTest(why):
                with self.assertRaisesRegex(gen.PackageError, message):
                    self.scan({"p/SimObjects/Airplanes/X/aircraft.cfg": text})

    def test_the_walk_skips_folders_as_the_scan_does(self):
        text = '[GENERAL]\r\nicao_type_designator = "B738"\r\n\r\n' + fltsim(0, "A", "KLM")
        records = self.scan({
            "p/SimObjects/Airplanes/X/AIRCRAFT.CFG": text,
            "p/SimObjects/Airplanes/Y/aircraft.cfg.bak": text.replace('"A"', '"B"'),
            "airport-pkg/SimObjects/Airplanes/Z/aircraft.cfg": text.replace('"A"', '"C"'),
        })
        self.assertEqual([r[3] for r in records], ["A"])

    def test_the_file_has_the_program_s_form(self):
        text = gen.liveries_xml([("KLM", "B738", "", 'A & "B" <C>', False), ("MPH", "B744", "PH-MPS", "D", True)])
        self.assertEqual(text.split("\n"), [
            '<?xml version="1.0"?>',
            "<meta>",
            '\t<info name="author" value="Tarnwick" />',
            '\t<info name="version" value="9.0.1" />',
            '\t<info name="date" value="Jun 24, 2025" />',
            '\t<info name="copyright" value="Copyright (c) the Tarnwick authors. All rights reserved." />',
            "</meta>",
            "<liveries>",
            '\t<liv airl="KLM" type="B738" title="A &amp; &quot;B&quot; &lt;C>" atcid="" />',
            '\t<liv airl="MPH" type="B744" cargo="true" title="D" atcid="PH-MPS" />',
            "</liveries>",
            "",
        ])


class DemoCoverage(unittest.TestCase):
    def test_the_liveries_cover_the_airlines_and_types_of_the_demo_traffic(self):
        types, airlines = gen.read_reference(REFERENCE)
        with open(os.path.join(DEMO, "LiveriesScanned.xml"), encoding="utf-8") as f:
            pairs = set(re.findall(r'<liv airl="([^"]*)" type="([^"]*)"', f.read()))
        livery_types = {t for _, t in pairs}
        scenarios = os.path.join(ROOT, "tools", "rt-standin", "scenarios")
        for name in ("demo", "short", "airborne"):
            with open(os.path.join(scenarios, name + ".json"), encoding="utf-8") as f:
                events = json.load(f)["events"]
            for event in events:
                fields = event.get("text", "").split(",")
                if event.get("udp") != "traffic" or fields[0] != "RTTFC" or len(fields) < 11:
                    continue
                callsign, type_code = fields[9], fields[10]
                if type_code not in types:
                    continue  # ground vehicles and gliders, which the program does not show
                with self.subTest(scenario=name, callsign=callsign, type=type_code):
                    self.assertIn(type_code, livery_types)
                    if re.fullmatch(r"[A-Z]{3}\d.*", callsign) and callsign[:3] in airlines:
                        self.assertIn((callsign[:3], type_code), pairs)


if __name__ == "__main__":
    unittest.main()
