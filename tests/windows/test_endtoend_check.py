#!/usr/bin/env python3
"""The checker of the end-to-end runs under Wine (endtoend_check.py) on runs
made up here: a run as the Windows program leaves it passes, and each fault
of a table of faults is found. The fidelity figures come from the real
tools/fidelity/fidelity.py, as in the test itself.

Run: python3 -m unittest discover -s tests/windows -p 'test_endtoend_check.py'
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import endtoend_check as check  # noqa: E402

COMMUNITY = r"C:\users\wine\AppData\Roaming\Microsoft Flight Simulator\Packages\Community"
HELIPORT = COMMUNITY + r"\tarnwick-airport-ehha-amsterdam-heliport"
T0 = 1798370000.0


def ending(first_reader="Traffic", saved=True):
    other = "QNH" if first_reader == "Traffic" else "Traffic"
    lines = ["Exiting: USER CLOSED SIM", first_reader + " Reader has stopped", other + " Reader has stopped",
             "User closed Tarnwick", "BLOCK_CALLSIGN=", "",
             "*" * 31 + " live traffic livery matching summary " + "*" * 31, "Matches at step: "]
    lines += ["  {}: {}".format(step, 3 if step == 1 else 0) for step in range(1, 7)]
    lines += ["*" * 100, ""]
    if saved:
        lines.append('11:15:36 "airports\\learned\\stock\\EHAM.xml" saved with 2 updates ')
    lines += ["MAIN_WINDOW_X=400", "MAIN_WINDOW_Y=20", "Sun Dec 27 11:15:36 2026"]
    return lines


def start_of_log():
    return ['Automatic scan found folder: "{}"'.format(COMMUNITY), "28 liveries found in " + COMMUNITY,
            "Airports scan successful"]


def stands():
    """B13, D8 and 58 more, 100 m apart."""
    ids = ["B13", "D8"] + ["S{}".format(i) for i in range(58)]
    return [(stand, 52.30 + 0.0009 * i, 4.76) for i, stand in enumerate(ids)]


class MadeUpRun:
    """A run folder (records) and its program folder, as the demo leaves them."""

    def __init__(self, root):
        self.out = os.path.join(root, "out")
        self.program = os.path.join(root, "program")
        os.makedirs(self.out)
        self.title = sorted(check.installed_titles())[0]
        self.log = start_of_log()
        self.played = []
        self.trace = []
        self.requests = ["GET /downloads/aig/version.json 404 76", "GET /downloads/dbase/version.json 200 6"]
        self.write_program()

    def write_program(self):
        for sub in ("output/info", "airports/my_thirdparty", "airports/archive/stock"):
            os.makedirs(os.path.join(self.program, sub))
        with open(os.path.join(self.program, "output", "info", "AirportsScanLog.txt"), "w", newline="\r\n") as f:
            f.write("Scanning for addon airports in {}\nTry find publisher in: {}\\scenery\\EHHA.bgl\n".format(
                COMMUNITY, HELIPORT))
        open(os.path.join(self.program, "airports", "my_thirdparty", "EHHA.xml"), "w").close()
        with open(os.path.join(self.program, "airports", "archive", "stock", "EHAM.xml"), "w") as f:
            f.write('<?xml version="1.0"?>\n<meta>\n</meta>\n<parameters>\n</parameters>\n<parkpositions>\n')
            for stand, lat, lon in stands():
                f.write('\t<parkpos id="{}" latitude="{:.6f}" longitude="{:.6f}" heading="310.0" radius="{}" '
                        'cargo="false" ramp="true" />\n'.format(stand, lat, lon, 17.3 if len(stand) > 2 else 36.0))
            f.write("</parkpositions>\n")

    def target(self, number, callsign, ground=False, delay=27.0, objects=1, removed=True, title=None):
        """A target reported every 2 s for two minutes, whose objects fly 30 s
        behind its reports."""
        hexid = "48412{:02d}".format(number)
        # In the air west of the field, on the ground taxiing at EHAM.
        lat0, lon0, speed = (52.305 + 0.001 * number, 4.76, 0.00001) if ground else (52.2 + 0.01 * number, 4.5, 0.0004)

        def at(t):
            return lat0, lon0 + speed * t

        for step in range(61):
            t = T0 + 2 * step
            lat, lon = at(2 * step)
            fields = ["RTTFC", hexid, "{:.6f}".format(lat), "{:.6f}".format(lon), "3000", "0",
                      "1" if ground else "0", "", "", callsign, "", "", "", "", "{:.1f}".format(t)]
            self.played.append({"t": t, "line": ",".join(fields)})
        for copy in range(objects):
            oid = 100 + 10 * number + copy
            created = T0 + delay
            lat, lon = at(delay - 30)
            self.trace.append({"t": created, "event": "create", "objectId": oid, "callsign": callsign,
                               "title": title or self.title, "lat": lat, "lon": lon,
                               "altFt": 0.0 if ground else 3000.0})
            for step in range(int(delay) + 1, 150):
                lat, lon = at(step - 30)
                self.trace.append({"t": T0 + step, "event": "position", "objectId": oid, "lat": lat, "lon": lon,
                                   "onGround": ground})
            if removed:
                self.trace.append({"t": T0 + 150, "event": "removed", "objectId": oid})

    def static(self, stand, callsign="KLM*", title=None, metres_off=0.0):
        lat, lon = next((lat, lon) for s, lat, lon in stands() if s == stand)
        oid = 900 + len(self.trace)
        self.trace.append({"t": T0 + 5, "event": "create", "objectId": oid, "callsign": callsign,
                           "title": title or self.title, "lat": lat + metres_off / 111200.0, "lon": lon,
                           "altFt": -3.0})
        self.trace.append({"t": T0 + 150, "event": "removed", "objectId": oid})

    def flight_plan(self):
        self.trace.append({"t": T0 + 40, "event": "state", "objectId": 110,
                           "flightPlan": {"departure": "AMS", "destination": "LHR"}})

    def write(self, log_ending=None):
        def lines(name, rows):
            with open(os.path.join(self.out, name), "w", encoding="utf-8") as f:
                f.write("".join(row + "\n" for row in rows))

        lines("Log.txt", self.log + (ending() if log_ending is None else log_ending))
        lines("rt-played.jsonl", [json.dumps(row) for row in self.played])
        lines("sim-trace.jsonl", [json.dumps(row) for row in sorted(self.trace, key=lambda r: r["t"])])
        lines("downloads.log", self.requests)
        subprocess.run([sys.executable, os.path.join(check.ROOT, "tools", "fidelity", "fidelity.py"), self.out,
                        "--json", os.path.join(self.out, "fidelity.json")], check=True, stdout=subprocess.DEVNULL)
        return check.Run(self.out, self.program)


def airborne_run(root, fault=None):
    run = MadeUpRun(root)
    for n in range(10):
        options = {}
        if fault == "two objects" and n == 3:
            options["objects"] = 2
        if fault == "late" and n == 4:
            options["delay"] = 36.0
        if fault == "livery" and n == 5:
            options["title"] = "Some Other Livery"
        if fault == "left" and n == 6:
            options["removed"] = False
        run.target(n, "KLM{}".format(1000 + n), **options)
    if fault != "no flight plan":
        run.flight_plan()
    if fault == "flight plan refused":
        run.log.append("===> Simconnect Exception: load flight plan failed")
    if fault == "Unix paths":
        run.log = [line.replace(COMMUNITY, "/home/u/.config/Microsoft Flight Simulator/Packages/Community")
                   for line in run.log]
    if fault == "TLS":
        run.log.append('"https://localhost:1/downloads/aig/version.json" => "v.part" download error: '
                       "SSL peer certificate or SSH remote key was not OK")
        run.requests = []
    log_ending = {"no summary": ending()[:6] + ending()[-3:], "readers swapped": ending("QNH"),
                  "not closed": ending()[:3]}.get(fault)
    return run.write(log_ending)


def eham_run(root, fault=None):
    run = MadeUpRun(root)
    run.log += ["The park airport is EHAM (AMS)",
                'Airport file read from "airports\\archive\\stock\\EHAM.xml" for Amsterdam Airport Schiphol',
                "40 positions (20% vs wanted 30%, with Max fit=47 hours)"]
    for n, callsign in enumerate(["KLM1393", "KLM1007"]):
        run.target(n, "TOW 01" if fault == "kept out" and n == 1 else callsign, ground=True)
    run.flight_plan()
    used = ["S{}".format(i) for i in range(39 if fault == "too few" else 40)]
    if fault == "two at a stand":
        used[-1] = used[0]
    if fault == "user's stand":
        used[-1] = "B13"
    for stand in used:
        run.static(stand, metres_off=5.0 if fault == "off the stand" and stand == used[-1] else 0.0)
    return run.write()


class CheckerTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="twk-e2e-check-")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def folder(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path)
        return path

    def each_case(self, cases, make, checker):
        """Checks a made-up run per case: the run without a fault passes and
        its figures are yielded; each other one shows its fault."""
        for n, (fault, expected) in enumerate(cases):
            with self.subTest(fault=fault):
                run = make(self.folder("run{}".format(n)), fault)
                figures = checker(run)
                if expected is None:
                    self.assertEqual(run.faults, [])
                    yield figures
                else:
                    self.assertTrue(any(expected in f for f in run.faults), run.faults)

    def test_an_airborne_run_as_the_program_leaves_it_passes_and_each_fault_is_found(self):
        cases = [(None, None), ("readers swapped", None), ("two objects", "2 AI objects"),
                 ("late", "created 36.0 s after its first report"), ("livery", "is not an installed livery"),
                 ("left", "AI objects left in the simulator"), ("no flight plan", "no flight plan reached"),
                 ("flight plan refused", "could not load a flight plan"),
                 ("Unix paths", "no Community folder on a Windows path"), ("TLS", "failed its TLS checks"),
                 ("no summary", "where a Linux run ends"), ("not closed", "no line of the close")]
        for figures in self.each_case(cases, airborne_run, check.check_airborne):
            self.assertAlmostEqual(figures["creation delay max"], 27.0, places=3)
            self.assertLess(figures["air"]["p95"], 1.0)
            self.assertGreater(figures["air"]["count"], 500)

    def test_an_eham_run_as_the_program_leaves_it_passes_and_each_fault_is_found(self):
        cases = [(None, None), ("kept out", "TOW 01 passed the gate"), ("too few", "39 statics created of 40"),
                 ("two at a stand", "two statics at S0"), ("user's stand", "a static at B13"),
                 ("off the stand", "stands on no stand")]
        for figures in self.each_case(cases, eham_run, check.check_eham):
            self.assertEqual((figures["ground objects"], figures["statics"]), (2, 40))
            self.assertRegex(check.figures_line("eham", figures, 0),
                             r"^eham: creation delay max 27\.0 s, .*ground median 0 m p95 0 m, "
                             r"2 on the ground, 40 statics, objects left 0$")

    def test_the_learned_file_fills_every_stand_but_the_users_and_the_parked_aircrafts_up_to_fifty(self):
        program = MadeUpRun(self.folder("learned")).program
        text = check.learned_file(program)
        learned = re.findall(r'<parkpos id="([^"]+)">', text)
        self.assertEqual(learned, ["S{}".format(i) for i in range(check.LEARNED_STANDS)])
        self.assertEqual(text.count("<opt "), 7 * check.LEARNED_STANDS)
        self.assertIn('<parameter name="publisher" value="stock" />', text)
        self.assertRegex(text, r'<opt reg="" airl="[A-Z]{3}" type="[A-Z0-9]{4}" day="7" hh="0,1,[0-9,]*,47" />')


if __name__ == "__main__":
    unittest.main()
