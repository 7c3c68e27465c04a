#!/usr/bin/env python3
"""Checks the records of a demo run of the Windows program under Wine.

  endtoend_check.py learned FOLDER --program STAGED
      writes a learned file for EHAM, as a year of visits leaves it, into the
      program folder FOLDER (airports/learned/stock/EHAM.xml), for the stands
      of the staged program folder STAGED
  endtoend_check.py airborne DIR --program PROGRAM
  endtoend_check.py eham DIR --program PROGRAM
      checks the records a demo left in DIR (Log.txt, sim-trace.jsonl,
      downloads.log, fidelity.json) and in its program folder PROGRAM
      against the scenario, and that Log.txt ends as a Linux run's does.
      Prints the measured figures as one line, then every fault; ends with
      status 1 when there is one.

The figures of how closely the AI aircraft followed their reports come from
tools/fidelity/fidelity.py (its --json output, fidelity.json of the run).
"""
import argparse
import json
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "fidelity"))
from fidelity import distance_m, read_jsonl  # noqa: E402
EHAM = (52.308601, 4.76389)
# Stands the learned file leaves free: the user's and the one the demo's
# parked aircraft holds.
FREE_STANDS = ("B13", "D8")
LEARNED_STANDS = 50
# What the gate keeps out of the park airport.
KEPT_OUT = ("SCHIPHOL VEH", "TOW 01")


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read().replace("\r\n", "\n")
    except OSError:
        return ""


def installed_titles():
    text = read_text(os.path.join(ROOT, "data", "demo", "LiveriesScanned.xml"))
    return set(re.findall(r' title="([^"]*)"', text))


def shipped_stands(program):
    text = read_text(os.path.join(program, "airports", "archive", "stock", "EHAM.xml"))
    pattern = (r'<parkpos id="([^"]+)" latitude="([^"]+)" longitude="([^"]+)" heading="[^"]+" '
               r'radius="([^"]+)" cargo="([^"]+)"')
    return [{"id": m[0], "lat": float(m[1]), "lon": float(m[2]), "radius": float(m[3]), "cargo": m[4] == "true"}
            for m in re.findall(pattern, text)]


def learned_file(program):
    """The learned EHAM file: stands taken every day at every half-hour by an
    aircraft of an airline and type the demo's liveries have, by stand size."""
    text = read_text(os.path.join(program, "airports", "archive", "stock", "EHAM.xml"))
    meta = text[:text.find("<parameters>")]
    hours = ",".join(str(h) for h in range(48))
    out = [meta, "<parameters>\n\t<parameter name=\"airport_name\" value=\"Amsterdam Airport Schiphol\" />\n"
                 "\t<parameter name=\"publisher\" value=\"stock\" />\n</parameters>\n<parkpositions>\n"]
    n = 0
    for stand in shipped_stands(program):
        if stand["id"] in FREE_STANDS or n >= LEARNED_STANDS:
            continue
        if stand["cargo"]:
            airline, kind = "MPH", "B744"
        elif stand["radius"] >= 35.0:
            airline, kind = ("CPA" if n % 2 else "KLM"), "B77W"
        elif stand["radius"] >= 24.0:
            airline, kind = [("KLM", "B738"), ("EZY", "A320"), ("BAW", "A320"), ("DLH", "A20N"), ("SAS", "A20N")][n % 5]
        else:
            airline, kind = "KLC", "E190"
        n += 1
        out.append("\t<parkpos id=\"{}\">\n".format(stand["id"]))
        for day in range(1, 8):
            out.append("\t\t<opt reg=\"\" airl=\"{}\" type=\"{}\" day=\"{}\" hh=\"{}\" />\n".format(
                airline, kind, day, hours))
        out.append("\t</parkpos>\n")
    out.append("</parkpositions>\n")
    return "".join(out)


class Run:
    """The records of one run and the faults found in them."""

    def __init__(self, folder, program):
        self.folder = folder
        self.program = program
        self.log = read_text(os.path.join(folder, "Log.txt"))
        self.faults = []
        self.fidelity = {}
        try:
            with open(os.path.join(folder, "fidelity.json"), encoding="utf-8") as f:
                self.fidelity = json.load(f)
        except (OSError, ValueError) as e:
            self.fault("no fidelity figures: {}".format(e))
        self.objects = {}
        self.flight_plans = 0
        for row in read_jsonl(os.path.join(folder, "sim-trace.jsonl")):
            if "objectId" not in row or "t" not in row:
                continue
            oid, event = row["objectId"], row.get("event")
            if event == "state" and isinstance(row.get("flightPlan"), dict):
                self.flight_plans += 1
            elif event == "create":
                self.objects[oid] = {"create": row, "removed": None}
            elif event == "removed" and oid in self.objects:
                self.objects[oid]["removed"] = row["t"]

    def fault(self, text):
        self.faults.append(text)

    def expect(self, condition, text):
        if not condition:
            self.fault(text)
        return condition

    def overall(self, key):
        return self.fidelity.get("overall", {}).get(key, {})

    def left(self):
        return sorted(oid for oid, o in self.objects.items() if o["removed"] is None)

    def check_scans(self):
        """The livery and add-on airport scans ran on the Windows paths of the
        demo's packages."""
        community = re.search(r'^Automatic scan found folder: "([A-Z]:\\[^"]*\\Packages\\Community)"$',
                              self.log, re.M)
        if self.expect(community, "Log.txt: the livery scan found no Community folder on a Windows path"):
            self.expect(re.search(r"^\d+ liveries found in " + re.escape(community.group(1)) + "$", self.log, re.M),
                        "Log.txt: no liveries found in " + community.group(1))
        self.expect("Airports scan successful" in self.log, "Log.txt: the airport scan did not succeed")
        scan_log = read_text(os.path.join(self.program, "output", "info", "AirportsScanLog.txt"))
        self.expect(re.search(r"[A-Z]:\\[^\n]*\\Packages\\Community\\tarnwick-airport-ehha-amsterdam-heliport",
                              scan_log),
                    "AirportsScanLog.txt does not name the heliport package on a Windows path")
        self.expect(os.path.isfile(os.path.join(self.program, "airports", "my_thirdparty", "EHHA.xml")),
                    "no airports/my_thirdparty/EHHA.xml")

    def check_downloads(self):
        """The start-up's update checks reached the download stand-in over
        HTTPS, its certificate checked against the CA file."""
        self.expect("download error: SSL" not in self.log, "Log.txt: a download failed its TLS checks")
        requests = read_text(os.path.join(self.folder, "downloads.log"))
        self.expect(re.search(r"^GET /downloads/\S+ \d{3} ", requests, re.M), "downloads.log: no request answered")

    def check_flight_plans(self):
        """The simulator read the flight plans the program gave its aircraft."""
        self.expect("load flight plan failed" not in self.log, "Log.txt: the simulator could not load a flight plan")
        self.expect(self.flight_plans > 0, "no flight plan reached the simulator")

    def check_end(self):
        """Nothing is left in the simulator, and Log.txt ends as the Linux
        program's does."""
        left = self.left()
        self.expect(not left, "AI objects left in the simulator: {}".format(left))
        for fault in ending_faults(self.log):
            self.fault("Log.txt: " + fault)


# How a Linux run's Log.txt ends when the user closes the program, from the
# line of the close on (blank lines and the learned files saved at the end
# left out).
LINUX_ENDING = [r"User closed Tarnwick", r"BLOCK_CALLSIGN=",
                r"\*+ live traffic livery matching summary \*+", r"Matches at step:"] + \
               [r"  {}: \d+".format(step) for step in range(1, 7)] + \
               [r"\*+", r"MAIN_WINDOW_X=-?\d+", r"MAIN_WINDOW_Y=-?\d+",
                r"[A-Z][a-z]{2} [A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d \d{4}"]
# What comes just before it, in either order of the readers.
LINUX_EXIT = {"Exiting: USER CLOSED SIM", "Traffic Reader has stopped", "QNH Reader has stopped"}
SAVED_AT_THE_END = re.compile(r'\d\d:\d\d:\d\d "[^"]+" saved with \d+ updates')


def ending_faults(log):
    """How the end of a log differs from a Linux run's."""
    lines = [line.rstrip() for line in log.split("\n") if line.strip()]
    if "User closed Tarnwick" not in lines:
        return ["no line of the close"]
    at = len(lines) - 1 - lines[::-1].index("User closed Tarnwick")
    faults = []
    if set(lines[max(0, at - 3):at]) != LINUX_EXIT:
        faults.append("the close comes after {} rather than the exit and both readers stopped".format(
            lines[max(0, at - 3):at]))
    ending = [line for line in lines[at:] if not SAVED_AT_THE_END.fullmatch(line)]
    if len(ending) != len(LINUX_ENDING) or not all(re.fullmatch(p, line) for p, line in zip(LINUX_ENDING, ending)):
        faults.append("it ends\n    " + "\n    ".join(ending) + "\n  where a Linux run ends\n    "
                      + "\n    ".join(LINUX_ENDING))
    return faults


def check_airborne(run):
    targets = run.fidelity.get("targets", [])
    objects = {o["objectId"]: o for o in run.fidelity.get("objects", [])}
    titles = installed_titles()
    delays = []
    run.expect(len(targets) >= 10, "{} targets played, the scenario has 10".format(len(targets)))
    for target in targets:
        callsign = target["callsigns"][0] if target["callsigns"] else "?"
        if not run.expect(len(target["objects"]) == 1, "{}: {} AI objects".format(callsign, len(target["objects"]))):
            continue
        o = objects[target["objects"][0]]
        run.expect(o["callsign"] == callsign, "{}: object callsign {}".format(callsign, o["callsign"]))
        run.expect(o["title"] in titles, "{}: {} is not an installed livery".format(callsign, o["title"]))
        if o["creationDelay"] is not None:
            delays.append(o["creationDelay"])
            run.expect(o["creationDelay"] <= 35.0,
                       "{}: created {:.1f} s after its first report".format(callsign, o["creationDelay"]))
    run.expect(run.overall("objects") == len(targets), "{} AI objects for {} targets".format(
        run.overall("objects"), len(targets)))
    air = run.overall("air")
    if run.expect(air.get("count", 0) > 500, "{} airborne positions".format(air.get("count", 0))):
        run.expect(air["median"] <= 150.0, "air median {:.0f} m".format(air["median"]))
        run.expect(air["p95"] <= 300.0, "air p95 {:.0f} m".format(air["p95"]))
    run.check_scans()
    run.check_downloads()
    run.check_flight_plans()
    run.check_end()
    return {"creation delay max": max(delays) if delays else None, "air": air, "ground": run.overall("ground")}


def check_eham(run):
    log = run.log
    run.expect("The park airport is EHAM (AMS)" in log, "Log.txt: EHAM was not chosen as the park airport")
    run.expect('Airport file read from "airports\\archive\\stock\\EHAM.xml" for Amsterdam Airport Schiphol' in log,
               "Log.txt: the EHAM parking file was not read")
    titles = installed_titles()
    # Ground targets within the gate became AI objects on the ground.
    ground = {}
    statics = []
    for o in run.objects.values():
        row = o["create"]
        callsign = str(row.get("callsign", ""))
        if callsign.endswith("*"):
            statics.append(row)
        elif row.get("altFt", 1e9) < 100.0 and distance_m(row["lat"], row["lon"], *EHAM) <= 5 * 1852.0:
            ground[callsign] = row
    run.expect(len(ground) >= 2, "{} live objects on the ground at EHAM: {}".format(len(ground), sorted(ground)))
    for callsign, row in ground.items():
        run.expect(row.get("title"), "{}: no title".format(callsign))
        run.expect(callsign not in KEPT_OUT, "{} passed the gate".format(callsign))
    # The statics of the learned file stand at their stands, one to a stand.
    planned = re.search(r"\n(\d+) positions \((\d+)% vs wanted 30%", log)
    if run.expect(planned, "Log.txt: no parking calculation"):
        planned = int(planned.group(1))
        run.expect(LEARNED_STANDS * 3 // 4 <= planned <= LEARNED_STANDS, "{} statics planned".format(planned))
        run.expect(len(statics) >= planned, "{} statics created of {} planned".format(len(statics), planned))
    stands = shipped_stands(run.program)
    used = set()
    for row in statics:
        near = [s for s in stands if distance_m(row["lat"], row["lon"], s["lat"], s["lon"]) <= 1.0]
        if not run.expect(near, "static {} at {},{} stands on no stand".format(row["callsign"], row["lat"], row["lon"])):
            continue
        stand = near[0]["id"]
        run.expect(stand not in used, "two statics at {}".format(stand))
        run.expect(stand not in FREE_STANDS, "a static at {}".format(stand))
        run.expect(row.get("title") in titles, "static {}: {} is not an installed livery".format(
            row["callsign"], row.get("title")))
        used.add(stand)
    run.check_scans()
    run.check_downloads()
    run.check_flight_plans()
    run.check_end()
    return {"ground objects": len(ground), "statics": len(statics), "air": run.overall("air"),
            "ground": run.overall("ground"), "creation delay max": run.overall("creationDelay").get("max")}


def metres(figures, key):
    value = figures.get(key)
    return "-" if value is None else "{:.0f} m".format(value)


def figures_line(scenario, figures, left):
    delay = figures.get("creation delay max")
    parts = ["creation delay max {}".format("-" if delay is None else "{:.1f} s".format(delay)),
             "air median {} p95 {}".format(metres(figures["air"], "median"), metres(figures["air"], "p95")),
             "ground median {} p95 {}".format(metres(figures["ground"], "median"), metres(figures["ground"], "p95"))]
    if "statics" in figures:
        parts.append("{} on the ground, {} statics".format(figures["ground objects"], figures["statics"]))
    parts.append("objects left {}".format(left))
    return "{}: {}".format(scenario, ", ".join(parts))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("what", choices=["learned", "airborne", "eham"])
    parser.add_argument("folder")
    parser.add_argument("--program")
    args = parser.parse_args(argv)
    if not args.program:
        parser.error("--program names the program folder")
    if args.what == "learned":
        path = os.path.join(args.folder, "airports", "learned", "stock", "EHAM.xml")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path + ".tmp", "w", encoding="utf-8", newline="\n") as f:
            f.write(learned_file(args.program))
        os.replace(path + ".tmp", path)
        return 0
    run = Run(args.folder, args.program)
    figures = (check_airborne if args.what == "airborne" else check_eham)(run)
    print(figures_line(args.what, figures, len(run.left())))
    for fault in run.faults:
        print("  FAULT: " + fault)
    return 1 if run.faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
