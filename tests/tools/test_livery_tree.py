#!/usr/bin/env python3
"""The generated trees of traffic packages (tools/livery-tree/make_tree.py):
the layout of real packages, the asked number of aircraft.cfg files, every
encoding, the same bytes for the same seed, and with --faults what a scan
must report."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.path.join(ROOT, "tools", "livery-tree", "make_tree.py")


def make(out, *args):
    result = subprocess.run([sys.executable, TOOL, "--out", out, *args], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(result.stdout + result.stderr)


def files_of(folder):
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def text_of(data):
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le")
    if data.startswith(b"\xfe\xff"):
        return data[2:].decode("utf-16-be")
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8")
    return data.decode("utf-8")


class LiveryTree(unittest.TestCase):
    def test_packages_in_the_layout_of_the_simulator(self):
        with tempfile.TemporaryDirectory() as out:
            make(out, "--files", "120", "--seed", "3")
            files = files_of(out)
            cfgs = [p for p in files if p.endswith("aircraft.cfg")]
            self.assertEqual(len(cfgs), 120)
            for path in cfgs:
                parts = path.split(os.sep)
                self.assertEqual(parts[1:3], ["SimObjects", "Airplanes"], path)
                self.assertIn(os.path.join(parts[0], "manifest.json"), files)
            self.assertEqual(len({p.split(os.sep)[0] for p in cfgs}), 3, "fifty models to a package")
            codes = files["codes.txt"].decode("utf-8").split("\n")
            types = {line.split()[1] for line in codes if line.startswith("type ")}
            airlines = {line.split()[1] for line in codes if line.startswith("airline ")}
            titles = []
            marks = set()
            for path in cfgs:
                data = files[path]
                marks.add(data[:2] if data[:2] in (b"\xff\xfe", b"\xfe\xff") else data[:3] == b"\xef\xbb\xbf")
                text = text_of(data)
                lines = text.replace("\r\n", "\n").split("\n")
                self.assertTrue(any(line.startswith("[fltsim.0]") for line in lines), path)
                for line in lines:
                    if line.startswith("icao_type_designator"):
                        self.assertIn(line.split('"')[1], types, path)
                    elif line.startswith("icao_airline"):
                        self.assertIn(line.split('"')[1], airlines, path)
                    elif line.startswith("title"):
                        titles.append(line.split('"')[1])
            self.assertEqual(len(titles), len(set(titles)), "every title once")
            self.assertEqual(marks, {True, False, b"\xff\xfe", b"\xfe\xff"}, "every encoding")

    def test_the_same_seed_makes_the_same_tree(self):
        with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b, \
                tempfile.TemporaryDirectory() as c:
            make(a, "--files", "60", "--seed", "5", "--faults")
            make(b, "--files", "60", "--seed", "5", "--faults")
            make(c, "--files", "60", "--seed", "6", "--faults")
            self.assertEqual(files_of(a), files_of(b))
            self.assertNotEqual(files_of(a), files_of(c))

    def test_faults_give_the_scan_something_to_report(self):
        with tempfile.TemporaryDirectory() as out:
            make(out, "--files", "200", "--seed", "7", "--faults")
            files = files_of(out)
            texts = [text_of(data) for path, data in files.items() if path.endswith("aircraft.cfg")]
            everything = "\n".join(texts)
            for fault in ['icao_type_designator = "B77F"', 'icao_airline = "PRIV"', 'icao_airline = "QQQ"',
                          'icao_type_designator = "ZZ99"', "[fltsim.]"]:
                self.assertIn(fault, everything)
            titles = [line.split('"')[1] for text in texts for line in text.splitlines() if line.startswith("title")]
            self.assertLess(len(set(titles)), len(titles), "titles that two files share")
            self.assertTrue(any(p.startswith("ivao-x-mtl" + os.sep) for p in files))
            self.assertTrue(any("airport" in p for p in files), "a package the walk does not enter")


if __name__ == "__main__":
    unittest.main()
