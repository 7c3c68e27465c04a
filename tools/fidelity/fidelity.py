#!/usr/bin/env python3
"""How closely the AI aircraft followed their reports.

Reads a demo's folder: rt-played.jsonl (every traffic line the RealTraffic
stand-in sent, {"t": epoch seconds, "line": "..."}) and sim-trace.jsonl (the
stand-in simulator's trace, one JSON object a line with "t", "event" and
"objectId"). Prints, per target and overall: seconds from the first report to
the creation; the distance between each traced position and the target's
reported position 30 s earlier (interpolated between reports), as median, 95th
percentile and maximum, apart for the ground and the air; the phases the AI
object went through; and the AI objects left at the end. With --png it also
draws each target's reported track beside its AI object's track; with --json
it writes the same figures as one JSON object, for programs to check.

Usage: fidelity.py DIR [--out FILE] [--png FILE] [--json FILE] [--delay SECONDS]
"""
import argparse
import bisect
import json
import math
import os
import sys

EARTH_RADIUS_M = 6371008.8
DELAY_S = 30.0


def distance_m(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dp, dl = p2 - p1, math.radians(lon2 - lon1)
    a = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 2 * EARTH_RADIUS_M * math.asin(min(1.0, math.sqrt(a)))


def read_jsonl(path):
    rows = []
    if not os.path.exists(path):
        return rows
    with open(path, encoding="utf-8", errors="replace") as f:
        for text in f:
            text = text.strip()
            if not text:
                continue
            try:
                row = json.loads(text)
            except json.JSONDecodeError:
                continue
            if isinstance(row, dict):
                rows.append(row)
    return rows


def number(text):
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return value if math.isfinite(value) else None


class Target:
    """The reports of one hexid, in time order."""

    def __init__(self, hexid):
        self.hexid = hexid
        self.callsigns = []
        self.first_sent = None
        self.times, self.lats, self.lons, self.ground = [], [], [], []

    def add(self, sent, fields):
        t, lat, lon = number(fields[14]), number(fields[2]), number(fields[3])
        if t is None or lat is None or lon is None:
            return
        callsign = fields[9]
        if callsign and callsign != "null" and callsign not in self.callsigns:
            self.callsigns.append(callsign)
        if self.first_sent is None or sent < self.first_sent:
            self.first_sent = sent
        i = bisect.bisect(self.times, t)
        if i > 0 and self.times[i - 1] == t:
            return  # a repeated report
        self.times.insert(i, t)
        self.lats.insert(i, lat)
        self.lons.insert(i, lon)
        self.ground.insert(i, fields[6] == "1")

    def position_at(self, t):
        """The reported position at time t, between two reports; None outside them."""
        if not self.times or t < self.times[0] or t > self.times[-1]:
            return None
        i = bisect.bisect_left(self.times, t)
        if self.times[i] == t:
            return self.lats[i], self.lons[i]
        t0, t1 = self.times[i - 1], self.times[i]
        f = (t - t0) / (t1 - t0)
        return (self.lats[i - 1] + f * (self.lats[i] - self.lats[i - 1]),
                self.lons[i - 1] + f * (self.lons[i] - self.lons[i - 1]))


class AIObject:
    def __init__(self, object_id, created, callsign, title):
        self.object_id = object_id
        self.created = created
        self.callsign = callsign
        self.title = title
        self.positions = []  # (t, lat, lon, onGround, groundSpeedKnots)
        self.removed = None
        self.phases = []

    def note_phase(self, phase):
        if not self.phases or self.phases[-1] != phase:
            self.phases.append(phase)


def percentile(values, p):
    if not values:
        return None
    ordered = sorted(values)
    k = (len(ordered) - 1) * p / 100.0
    lo, hi = math.floor(k), math.ceil(k)
    return ordered[lo] + (ordered[hi] - ordered[lo]) * (k - lo)


def figures(values):
    """Median, 95th percentile and maximum as a JSON object (null when empty)."""
    if not values:
        return {"count": 0, "median": None, "p95": None, "max": None}
    return {"count": len(values), "median": percentile(values, 50), "p95": percentile(values, 95),
            "max": max(values)}


def summary(values):
    if not values:
        return "no positions"
    return "median {:.0f} m, p95 {:.0f} m, max {:.0f} m ({} positions)".format(
        percentile(values, 50), percentile(values, 95), max(values), len(values))


def analyse(folder, delay):
    targets = {}
    for row in read_jsonl(os.path.join(folder, "rt-played.jsonl")):
        fields = str(row.get("line", "")).split(",")
        sent = number(row.get("t"))
        if len(fields) < 15 or fields[0] != "RTTFC" or sent is None:
            continue
        hexid = fields[1]
        targets.setdefault(hexid, Target(hexid)).add(sent, fields)

    objects = {}
    order = []
    for row in read_jsonl(os.path.join(folder, "sim-trace.jsonl")):
        event, t, oid = row.get("event"), number(row.get("t")), row.get("objectId")
        if t is None:
            continue
        if event == "create" and oid is not None:
            obj = AIObject(oid, t, str(row.get("callsign", "")), str(row.get("title", "")))
            objects[oid] = obj
            order.append(obj)
        elif event == "position" and oid in objects:
            lat, lon = number(row.get("lat")), number(row.get("lon"))
            if lat is None or lon is None:
                continue
            obj = objects[oid]
            on_ground = bool(row.get("onGround"))
            speed = 0.0
            if obj.positions:
                pt, plat, plon = obj.positions[-1][:3]
                if t > pt:
                    speed = distance_m(plat, plon, lat, lon) / (t - pt) * 3600 / 1852
            obj.positions.append((t, lat, lon, on_ground, speed))
            if on_ground:
                obj.note_phase("taxi" if speed >= 1.0 else "standing")
            else:
                obj.note_phase("airborne")
        elif event == "removed" and oid in objects:
            objects[oid].removed = t

    by_callsign = {}
    for target in targets.values():
        for callsign in target.callsigns:
            by_callsign.setdefault(callsign, target)

    lines = []
    ground_all, air_all, delays = [], [], []
    matched = set()
    object_rows = []
    objects_of = {}
    for obj in order:
        target = by_callsign.get(obj.callsign) or by_callsign.get(obj.callsign.rstrip("_"))
        ground, air = [], []
        if target is not None:
            matched.add(target.hexid)
            delay_to_create = obj.created - target.first_sent if target.first_sent is not None else None
            if delay_to_create is not None:
                delays.append(delay_to_create)
            for t, lat, lon, on_ground, _ in obj.positions:
                reported = target.position_at(t - delay)
                if reported is None:
                    continue
                (ground if on_ground else air).append(distance_m(lat, lon, reported[0], reported[1]))
        else:
            delay_to_create = None
        ground_all += ground
        air_all += air
        if target is not None:
            objects_of.setdefault(target.hexid, []).append(obj.object_id)
        object_rows.append({"objectId": obj.object_id, "callsign": obj.callsign, "title": obj.title,
                            "hexid": target.hexid if target else None, "created": obj.created,
                            "creationDelay": delay_to_create, "removed": obj.removed,
                            "ground": figures(ground), "air": figures(air), "phases": obj.phases})
        lines.append("{} (object {}, hexid {}): created {} after its first report; {}".format(
            obj.callsign, obj.object_id, target.hexid if target else "?",
            "{:.1f} s".format(delay_to_create) if delay_to_create is not None else "?",
            "removed" if obj.removed is not None else "left in the simulator"))
        lines.append("  ground: " + summary(ground))
        lines.append("  air:    " + summary(air))
        lines.append("  phases: " + (" -> ".join(obj.phases) if obj.phases else "none traced"))
    for hexid, target in sorted(targets.items()):
        if hexid not in matched:
            lines.append("{} (hexid {}): {} reports, no AI object".format(
                "/".join(target.callsigns) or "?", hexid, len(target.times)))

    left = [obj for obj in order if obj.removed is None]
    lines.append("")
    lines.append("overall: {} targets, {} AI objects".format(len(targets), len(order)))
    if delays:
        lines.append("  creation after the first report: median {:.1f} s, max {:.1f} s".format(
            percentile(delays, 50), max(delays)))
    lines.append("  ground: " + summary(ground_all))
    lines.append("  air:    " + summary(air_all))
    lines.append("  AI objects left at the end: {}{}".format(
        len(left), "" if not left else " (" + ", ".join(str(o.object_id) for o in left) + ")"))
    data = {
        "delaySeconds": delay,
        "targets": [{"hexid": hexid, "callsigns": target.callsigns, "reports": len(target.times),
                     "firstSent": target.first_sent, "firstReport": target.times[0] if target.times else None,
                     "lastReport": target.times[-1] if target.times else None,
                     "objects": objects_of.get(hexid, [])}
                    for hexid, target in sorted(targets.items())],
        "objects": object_rows,
        "overall": {"targets": len(targets), "objects": len(order), "creationDelay": figures(delays),
                    "ground": figures(ground_all), "air": figures(air_all),
                    "left": [obj.object_id for obj in left]},
    }
    return "\n".join(lines) + "\n", targets, order, by_callsign, data


def draw(path, targets, order, by_callsign):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    pairs = []
    for obj in order:
        target = by_callsign.get(obj.callsign) or by_callsign.get(obj.callsign.rstrip("_"))
        if target is not None and obj.positions:
            pairs.append((obj, target))
    n = max(1, len(pairs))
    cols = math.ceil(math.sqrt(n))
    rows = math.ceil(n / cols)
    fig, axes = plt.subplots(rows, cols, figsize=(4.5 * cols, 4.5 * rows), squeeze=False)
    for ax in axes.flat:
        ax.set_axis_off()
    for ax, (obj, target) in zip(axes.flat, pairs):
        ax.set_axis_on()
        ax.plot(target.lons, target.lats, "-", color="tab:blue", linewidth=1.2, label="reported")
        ax.plot([p[2] for p in obj.positions], [p[1] for p in obj.positions], "-", color="tab:red",
                linewidth=0.9, label="AI object")
        ax.set_title("{} ({})".format(obj.callsign, obj.object_id), fontsize=9)
        ax.set_aspect(1.0 / max(0.1, math.cos(math.radians(sum(target.lats) / len(target.lats)))))
        ax.tick_params(labelsize=6)
        ax.legend(fontsize=6)
    fig.tight_layout()
    fig.savefig(path, dpi=90)


def write_whole(path, text):
    """Writes beside the file and renames it over, so a reader never sees half."""
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--out", help="write the report here as well as to stdout")
    parser.add_argument("--png", help="draw the tracks into this PNG file")
    parser.add_argument("--json", help="write the figures into this file as JSON")
    parser.add_argument("--delay", type=float, default=DELAY_S, help="seconds the picture runs behind")
    args = parser.parse_args()
    report, targets, order, by_callsign, data = analyse(args.folder, args.delay)
    sys.stdout.write(report)
    if args.out:
        write_whole(args.out, report)
    if args.json:
        write_whole(args.json, json.dumps(data, indent=1) + "\n")
    if args.png:
        try:
            draw(args.png, targets, order, by_callsign)
        except ImportError:
            sys.stderr.write("fidelity: matplotlib is missing, no picture drawn\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
