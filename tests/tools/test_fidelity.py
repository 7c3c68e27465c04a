#!/usr/bin/env python3
"""The fidelity report of a small made-up demo run: one target followed
exactly 30 s behind, one followed 100 m off, one never created."""
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "fidelity", "fidelity.py")


def line(hexid, callsign, t, lat, lon, ground):
    fields = ["RTTFC", str(hexid), f"{lat:.6f}", f"{lon:.6f}", "0" if ground else "3000", "0",
              "1" if ground else "0", "90.0", "200.0", callsign, "B738", "null", "AMS", "LHR", f"{t:.2f}"]
    return ",".join(fields + ["x"] * 29)


class FidelityReport(unittest.TestCase):
    def run_tool(self, played, trace):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "rt-played.jsonl"), "w") as f:
                for row in played:
                    f.write(json.dumps(row) + "\n")
                f.write("not json\n")
            with open(os.path.join(folder, "sim-trace.jsonl"), "w") as f:
                for row in trace:
                    f.write(json.dumps(row) + "\n")
            out = os.path.join(folder, "fidelity.txt")
            figures = os.path.join(folder, "fidelity.json")
            result = subprocess.run([sys.executable, TOOL, folder, "--out", out, "--json", figures],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(out) as f:
                self.assertEqual(f.read(), result.stdout)
            with open(figures) as f:
                self.figures = json.load(f)
            return result.stdout

    def test_distances_creation_and_objects_left(self):
        t0 = 1_700_000_000.0
        played, trace = [], []
        for k in range(0, 121, 10):  # reports every 10 s moving east along 52 N
            played.append({"t": t0 + k, "line": line(11111, "KLM1", t0 + k, 52.0, 4.0 + k * 0.001, False)})
            played.append({"t": t0 + k, "line": line(22222, "KLM2", t0 + k, 52.0, 5.0 + k * 0.001, False)})
        played.append({"t": t0, "line": line(33333, "KLM3", t0, 53.0, 4.0, True)})
        trace.append({"t": t0 + 31, "event": "create", "objectId": 10, "callsign": "KLM1", "title": "A"})
        trace.append({"t": t0 + 31, "event": "create", "objectId": 11, "callsign": "KLM2", "title": "A"})
        off = 100.0 / (6371008.8 * math.pi / 180)  # 100 m north, in degrees
        for k in range(35, 150, 5):
            lon_behind = 4.0 + (k - 30) * 0.001
            trace.append({"t": t0 + k, "event": "position", "objectId": 10, "lat": 52.0, "lon": lon_behind,
                          "onGround": False})
            trace.append({"t": t0 + k, "event": "position", "objectId": 11, "lat": 52.0 + off,
                          "lon": lon_behind + 1.0, "onGround": False})
        trace.append({"t": t0 + 150, "event": "removed", "objectId": 10})
        report = self.run_tool(played, trace)
        blocks = report.split("\n")
        klm1 = blocks.index(next(b for b in blocks if b.startswith("KLM1 ")))
        self.assertIn("created 31.0 s after its first report; removed", blocks[klm1])
        self.assertIn("air:    median 0 m, p95 0 m, max 0 m", blocks[klm1 + 2])
        klm2 = blocks.index(next(b for b in blocks if b.startswith("KLM2 ")))
        self.assertIn("left in the simulator", blocks[klm2])
        self.assertIn("air:    median 100 m", blocks[klm2 + 2])
        self.assertIn("phases: airborne", blocks[klm2 + 3])
        self.assertIn("KLM3 (hexid 33333): 1 reports, no AI object", report)
        self.assertIn("AI objects left at the end: 1 (11)", report)

        # The same figures for programs.
        objects = {o["callsign"]: o for o in self.figures["objects"]}
        self.assertEqual(objects["KLM1"]["hexid"], "11111")
        self.assertAlmostEqual(objects["KLM1"]["creationDelay"], 31.0)
        self.assertEqual(objects["KLM1"]["removed"], t0 + 150)
        self.assertAlmostEqual(objects["KLM2"]["air"]["median"], 100.0, delta=1.0)
        self.assertIsNone(objects["KLM2"]["removed"])
        self.assertEqual(objects["KLM2"]["air"]["count"], 23)
        self.assertEqual(objects["KLM2"]["ground"], {"count": 0, "median": None, "p95": None, "max": None})
        targets = {t["hexid"]: t for t in self.figures["targets"]}
        self.assertEqual(targets["11111"]["objects"], [10])
        self.assertEqual(targets["33333"]["objects"], [])
        self.assertEqual(targets["22222"]["reports"], 13)
        self.assertEqual(targets["22222"]["lastReport"], t0 + 120)
        overall = self.figures["overall"]
        self.assertEqual(overall["left"], [11])
        self.assertEqual((overall["targets"], overall["objects"]), (3, 2))
        self.assertEqual(overall["air"]["count"], 46)
        self.assertAlmostEqual(overall["air"]["max"], 100.0, delta=1.0)

    def test_empty_folder(self):
        report = self.run_tool([], [])
        self.assertIn("overall: 0 targets, 0 AI objects", report)
        self.assertEqual(self.figures["overall"]["air"]["median"], None)
        self.assertEqual(self.figures["overall"]["left"], [])


if __name__ == "__main__":
    unittest.main()
