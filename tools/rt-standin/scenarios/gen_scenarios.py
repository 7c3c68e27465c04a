#!/usr/bin/env python3
"""Generates the rt-standin scenarios around Amsterdam Schiphol (EHAM).

    python3 gen_scenarios.py [--data DIR] [--out DIR]

Reads the stands and the taxi network from the shared reference data
(stands_EHAM.csv, EHAM.groundnet.xml) and writes:

  demo.json   about 12 minutes of traffic that covers every phase the
              traffic manager handles: parked at a stand, push-back, taxi,
              take-off, climb, cruise, approach, landing, roll-out, taxi to a
              stand, reports that stop, a callsign change, a ghost callsign,
              a helicopter and a taxi path through the user aircraft's stand
              (B13, where the simulator stand-in parks the user), with a
              weather datagram every 10 s and a few lines the program must
              drop (a ground vehicle, a tow, a glider, a FLARM target without
              registration, a faulty field, a repeated datagram).
  short.json  a few seconds of airborne traffic, weather and faulty lines
              for the loopback tests.

Traffic lines have RealTraffic's field layout; field 14 holds the report's
time in seconds after the scenario's start, which rt-standin rebases to now.
Report spacing keeps to what the program accepts: at least 1 s between two
reports of one target, more than 450 m between straight airborne reports,
20 m or 15 s between slow ground reports, and no speed jumps of ten times.
"""
import argparse
import csv
import heapq
import json
import math
import os
import re
import xml.etree.ElementTree as ET

EARTH_M = 6371008.8
FT_PER_M = 3.280839895
KT_MS = 0.514444444
ELEV_FT = -11
ARP = (52.308601, 4.76389)

# Runway thresholds (degrees) from the published aerodrome data.
RUNWAYS = {
    "18R": (52.362222, 4.711883), "36L": (52.328633, 4.708908),
    "18C": (52.331408, 4.740086), "36C": (52.301072, 4.737044),
    "06": (52.287222, 4.737114), "24": (52.304194, 4.783497),
    "09": (52.316611, 4.746786), "27": (52.318228, 4.797019),
}


def rad(d):
    return d * math.pi / 180.0


def deg(r):
    return r * 180.0 / math.pi


def distance_m(a, b):
    la1, lo1, la2, lo2 = map(rad, (a[0], a[1], b[0], b[1]))
    h = math.sin((la2 - la1) / 2) ** 2 + math.cos(la1) * math.cos(la2) * math.sin((lo2 - lo1) / 2) ** 2
    return 2 * EARTH_M * math.asin(min(1.0, math.sqrt(h)))


def bearing_deg(a, b):
    la1, lo1, la2, lo2 = map(rad, (a[0], a[1], b[0], b[1]))
    y = math.sin(lo2 - lo1) * math.cos(la2)
    x = math.cos(la1) * math.sin(la2) - math.sin(la1) * math.cos(la2) * math.cos(lo2 - lo1)
    return (deg(math.atan2(y, x)) + 360.0) % 360.0


def destination(a, brg, dist):
    la1, lo1 = rad(a[0]), rad(a[1])
    d = dist / EARTH_M
    b = rad(brg)
    la2 = math.asin(math.sin(la1) * math.cos(d) + math.cos(la1) * math.sin(d) * math.cos(b))
    lo2 = lo1 + math.atan2(math.sin(b) * math.sin(d) * math.cos(la1), math.cos(d) - math.sin(la1) * math.sin(la2))
    return (deg(la2), (deg(lo2) + 540.0) % 360.0 - 180.0)


def interpolate(a, b, f):
    return (a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f)


def angle_diff(a, b):
    return (b - a + 540.0) % 360.0 - 180.0


# --- reference data -----------------------------------------------------------

def parse_dm(text):
    m = re.match(r"([NSEW])(\d+) ([\d.]+)", text.strip())
    v = int(m.group(2)) + float(m.group(3)) / 60.0
    return -v if m.group(1) in "SW" else v


def load_stands(data):
    stands = {}
    with open(os.path.join(data, "stands_EHAM.csv"), newline="") as f:
        for row in csv.DictReader(f):
            stands.setdefault(row["name"], (float(row["lat_deg"]), float(row["lon_deg"]), float(row["heading_deg"])))
    return stands


class GroundNet:
    def __init__(self, path):
        root = ET.parse(path).getroot()
        self.pos = {}
        self.parking = {}
        self.on_runway = set()
        for p in root.iter("Parking"):
            i = int(p.get("index"))
            self.pos[i] = (parse_dm(p.get("lat")), parse_dm(p.get("lon")))
            self.parking[p.get("name") + p.get("number")] = i
        for n in root.iter("node"):
            i = int(n.get("index"))
            self.pos[i] = (parse_dm(n.get("lat")), parse_dm(n.get("lon")))
            if n.get("isOnRunway") == "1":
                self.on_runway.add(i)
        self.edges = {}
        for arc in root.iter("arc"):
            a, b = int(arc.get("begin")), int(arc.get("end"))
            if a in self.pos and b in self.pos:
                self.edges.setdefault(a, []).append(b)

    def nearest(self, point, candidates=None):
        keys = candidates if candidates is not None else self.pos.keys()
        return min(keys, key=lambda k: distance_m(self.pos[k], point))

    def route(self, start, goal, avoid_runways=True):
        best = {start: 0.0}
        back = {}
        todo = [(0.0, start)]
        while todo:
            d, n = heapq.heappop(todo)
            if n == goal:
                break
            if d > best.get(n, 1e18):
                continue
            for m in self.edges.get(n, []):
                cost = distance_m(self.pos[n], self.pos[m])
                if avoid_runways and m in self.on_runway and m != goal:
                    cost *= 20.0
                if d + cost < best.get(m, 1e18):
                    best[m] = d + cost
                    back[m] = n
                    heapq.heappush(todo, (d + cost, m))
        if goal not in back and goal != start:
            raise RuntimeError(f"no taxi route from {start} to {goal}")
        path = [goal]
        while path[-1] != start:
            path.append(back[path[-1]])
        path.reverse()
        return [self.pos[i] for i in path]


# --- flights ------------------------------------------------------------------

class Flight:
    """One target: its identity and its reports (t, fields)."""

    def __init__(self, hexid, callsign, actype, reg, origin, dest, msg_type="adsb_icao", source="X2",
                 category="A3"):
        self.hexid = hexid
        self.callsign = callsign
        self.actype = actype
        self.reg = reg
        self.origin = origin
        self.dest = dest
        self.msg_type = msg_type
        self.source = source
        self.category = category
        self.reports = []  # dicts
        self.t = 0.0
        self.pos = None
        self.alt = 0.0
        self.gs = 0.0
        self.track = 0.0
        self.heading = 0.0

    def report(self, ground, vs=0.0, roll=0.0, heading=None):
        self.reports.append(dict(t=self.t, lat=self.pos[0], lon=self.pos[1], alt=0.0 if ground else self.alt,
                                 gs=self.gs, track=self.track, vs=vs, roll=roll, ground=ground,
                                 heading=self.track if heading is None else heading,
                                 callsign=self.callsign))

    def park(self, point, heading, until, step=20.0):
        self.pos, self.gs, self.track, self.heading = point, 0.0, heading, heading
        while self.t <= until:
            self.report(True, heading=heading)
            self.t += step

    def move(self, points, speeds, alts=None, ground=True, step=5.0, reverse=False, heading=None):
        """Runs along a polyline; speeds (kt) and alts (ft) given per point."""
        if alts is None:
            alts = [0.0] * len(points)
        # distance along the line at each point
        along = [0.0]
        for a, b in zip(points, points[1:]):
            along.append(along[-1] + distance_m(a, b))
        # time at each point from the mean speed of each piece
        times = [0.0]
        for i in range(1, len(points)):
            v = max(0.5, (speeds[i - 1] + speeds[i]) / 2.0) * KT_MS
            times.append(times[-1] + (along[i] - along[i - 1]) / v)
        t0 = self.t
        total = times[-1]
        k = step
        last_track = self.track
        while k <= total + 1e-6:
            # Keep the spacing the program wants: 20 m between slow ground
            # reports, 450 m between fast straight airborne ones.
            for _ in range(3):
                j = max(1, next((j for j in range(1, len(times)) if times[j] >= k - 1e-9), len(times) - 1))
                fj = min(1.0, (k - times[j - 1]) / max(1e-9, times[j] - times[j - 1]))
                gs_k = speeds[j - 1] + (speeds[j] - speeds[j - 1]) * fj
                gs_ms = max(0.1, min(self.gs, gs_k) * KT_MS)
                if ground and gs_k <= 30.0:
                    k = max(k, (self.t - t0) + min(16.0, 25.0 / gs_ms))
                elif not ground and gs_k > 120.0:
                    k = max(k, (self.t - t0) + 500.0 / (gs_k * KT_MS) + 0.5)
            if k > total + 1e-6:
                break
            i = max(1, next(j for j in range(1, len(times)) if times[j] >= k - 1e-9))
            f = (k - times[i - 1]) / max(1e-9, times[i] - times[i - 1])
            p = interpolate(points[i - 1], points[i], f)
            gs = speeds[i - 1] + (speeds[i] - speeds[i - 1]) * f
            alt = alts[i - 1] + (alts[i] - alts[i - 1]) * f
            seg = bearing_deg(points[i - 1], points[i])
            vs = (alt - self.alt) / step * 60.0 if not ground else 0.0
            self.pos, self.gs, self.alt = p, gs, alt
            self.track = (seg + 180.0) % 360.0 if reverse else seg
            self.t = t0 + k
            turn = angle_diff(last_track, self.track) / step  # deg/s
            roll = 0.0 if ground else max(-30.0, min(30.0, deg(math.atan(gs * KT_MS * rad(turn) / 9.81))))
            last_track = self.track
            self.report(ground, vs=vs, roll=round(roll, 1),
                        heading=heading if heading is not None else self.track)
            k += step
        self.t = t0 + total

    def lines(self, checksum_seed):
        out = []
        for n, r in enumerate(self.reports):
            out.append((r["t"], traffic_line(self, r, (checksum_seed * 7919 + n * 104729) % 4294967291)))
        return out


def traffic_line(f, r, checksum):
    ground = r["ground"]
    tas = -1 if ground else round(r["gs"] + 5)
    ias = 0 if ground else round(r["gs"] * 0.9)
    mach = 0 if ground else round(r["gs"] / 661.5, 3)
    fields = [
        "RTTFC",                       # 0 record type
        str(f.hexid),                  # 1 hexid, the ICAO address as a decimal number
        f"{r['lat']:.6f}",             # 2
        f"{r['lon']:.6f}",             # 3
        f"{round(r['alt'])}",          # 4 barometric altitude, ft
        f"{round(r['vs'])}",           # 5 vertical speed, ft/min
        "1" if ground else "0",        # 6 on the ground
        f"{r['track']:.1f}",           # 7 track
        f"{r['gs']:.1f}",              # 8 ground speed
        r["callsign"] or "null",       # 9 ICAO callsign
        f.actype or "null",            # 10 type
        f.reg or "null",               # 11 registration
        f.origin or "null",            # 12 from (IATA)
        f.dest or "null",              # 13 to (IATA)
        f"{r['t']:.2f}",               # 14 timestamp: seconds after the start, rebased by rt-standin
        f.source,                      # 15 source
        "null",                        # 16 IATA callsign
        f.msg_type,                    # 17 message type
        f"{round(r['alt'])}",          # 18 geometric altitude
        f"{ias}",                      # 19 IAS
        f"{tas}",                      # 20 TAS, -1 when none
        f"{mach}",                     # 21 Mach
        "0",                           # 22 track rate
        f"{r['roll'] if not ground else -1}",  # 23 roll, -1 when none
        f"{(r['heading'] - 1.5) % 360:.1f}",   # 24 magnetic heading
        f"{r['heading']:.1f}" if f.msg_type == "adsb_icao" else "-1",  # 25 true heading
        f"{round(r['vs'])}",           # 26 geometric rate
        "none",                        # 27 emergency
        f.category,                    # 28 emitter category
        "1016.0",                      # 29 nav QNH
        "0", "0", "0", "",             # 30-33 autopilot
        "0.4",                         # 34 seen
        "-12.5",                       # 35 RSSI
        "240", "12", "15", "17",       # 36-39 wind direction, speed, OAT, TAT
        "1",                           # 40 is ICAO hex
        "0", "0",                      # 41-42
        str(checksum),                 # 43 checksum
    ]
    return ",".join(fields)


def approach_points(rwy_from, rwy_to, miles):
    """Extended centre line: from `miles` out to the threshold of rwy_from."""
    thr = RUNWAYS[rwy_from]
    heading = bearing_deg(thr, RUNWAYS[rwy_to])
    return destination(thr, (heading + 180.0) % 360.0, miles * 1852.0), thr, heading


# --- the demo -----------------------------------------------------------------

def build_demo(data):
    stands = load_stands(data)
    net = GroundNet(os.path.join(data, "EHAM.groundnet.xml"))
    flights = []

    # 1. Parked the whole time at D-pier stand D8, next to the user's pier.
    f = Flight(4735364, "KLM1393", "B738", "PH-BXA", "AMS", "LHR")
    s = stands["D8"]
    f.park((s[0], s[1]), s[2], 720.0)
    flights.append(f)

    # 2. Push-back from B16, taxi to runway 24, take-off, climb and cruise east.
    f = Flight(4735617, "KLM1007", "E190", "PH-EZA", "AMS", "FRA")
    s = stands["B16"]
    stand = (s[0], s[1])
    f.park(stand, s[2], 60.0)
    push_end = destination(stand, (s[2] + 180.0) % 360.0, 60.0)
    f.t = 65.0
    f.move([stand, push_end], [3.0, 3.0], step=8.0, reverse=True, heading=s[2])
    start = net.nearest(push_end)
    hold = net.nearest(RUNWAYS["24"], net.on_runway)
    path = [push_end] + net.route(start, hold)
    f.move(path, [10.0] + [16.0] * (len(path) - 2) + [8.0], step=5.0)
    thr = RUNWAYS["24"]
    rwy_hdg = bearing_deg(thr, RUNWAYS["06"])
    f.move([f.pos, thr], [8.0, 8.0], step=5.0)
    lift = destination(thr, rwy_hdg, 1700.0)
    f.move([thr, destination(thr, rwy_hdg, 300.0), destination(thr, rwy_hdg, 900.0), lift],
           [10.0, 50.0, 110.0, 150.0], step=5.0)
    climb = [lift, destination(lift, rwy_hdg, 6000.0), destination(lift, rwy_hdg, 15000.0)]
    f.alt = 0.0
    f.move(climb, [150.0, 190.0, 250.0], alts=[20.0, 2500.0, 6000.0], ground=False, step=8.0)
    # a left turn onto 120 degrees, then the climb to cruise
    p = f.pos
    arc = [p]
    for k in range(1, 7):
        hdg = (rwy_hdg - 20.0 * k) % 360.0
        arc.append(destination(arc[-1], hdg, 2500.0))
    f.move(arc, [250.0] * len(arc), alts=[6000.0 + 500.0 * k for k in range(len(arc))], ground=False, step=8.0)
    cruise_start = f.pos
    out = [cruise_start, destination(cruise_start, 110.0, 40000.0), destination(cruise_start, 110.0, 60000.0)]
    f.move(out, [280.0, 380.0, 440.0], alts=[9000.0, 24000.0, 35000.0], ground=False, step=10.0)
    flights.append(f)

    # 3. Approach on 18C from the north, landing, roll-out, taxi to stand D14.
    f = Flight(4737095, "TRA5412", "B738", "PH-HSW", "BCN", "AMS")
    start, thr, hdg = approach_points("18C", "36C", 18.0)
    f.t = 30.0
    f.pos, f.alt = start, 6000.0
    f.track = hdg
    mid = destination(thr, (hdg + 180.0) % 360.0, 8.0 * 1852.0)
    final = destination(thr, (hdg + 180.0) % 360.0, 4.0 * 1852.0)
    gate = destination(thr, (hdg + 180.0) % 360.0, 1.0 * 1852.0)
    over = destination(thr, (hdg + 180.0) % 360.0, 150.0)
    f.move([start, mid, final, gate, over], [230.0, 180.0, 150.0, 140.0, 138.0],
           alts=[6000.0, 2500.0, 1270.0, 310.0, 40.0], ground=False, step=8.0)
    touch = destination(thr, hdg, 400.0)
    f.move([f.pos, touch], [138.0, 135.0], alts=[40.0, 0.0], ground=False, step=7.0)
    exit_node = net.nearest(destination(thr, hdg, 2100.0), net.on_runway)
    roll_end = net.pos[exit_node]
    f.move([touch, destination(thr, hdg, 1200.0), roll_end], [135.0, 60.0, 20.0], step=4.0)
    s = stands["D14"]
    park_node = net.parking["D14"]
    path = net.route(exit_node, park_node)
    f.move(path, [20.0] + [16.0] * (len(path) - 3) + [8.0, 3.0], step=5.0)
    f.gs = 0.0
    f.t += 16.0
    f.park((s[0], s[1]), s[2], f.t + 180.0)
    flights.append(f)

    # 4. Cruise overflight at FL360 east of the field; its reports stop mid-air.
    f = Flight(3951023, "DLH4AB", "A320", "D-AIZB", "MUC", "EDI")
    a = destination(ARP, 150.0, 30.0 * 1852.0)
    b = destination(ARP, 20.0, 30.0 * 1852.0)
    f.t = 10.0
    f.pos, f.alt, f.track = a, 36000.0, bearing_deg(a, b)
    f.move([a, interpolate(a, b, 0.7)], [450.0, 450.0], alts=[36000.0, 36000.0], ground=False, step=10.0)
    flights.append(f)

    # 5. Departure from 36L whose callsign changes in flight.
    f = Flight(4195922, "EZY77TW", "A20N", "G-UZHA", "AMS", "LGW")
    thr, hdg = RUNWAYS["36L"], bearing_deg(RUNWAYS["36L"], RUNWAYS["18R"])
    f.t = 120.0
    f.pos = thr
    f.move([thr, destination(thr, hdg, 300.0), destination(thr, hdg, 1000.0), destination(thr, hdg, 1900.0)],
           [12.0, 50.0, 120.0, 155.0], step=5.0)
    lift = f.pos
    f.move([lift, destination(lift, hdg, 8000.0), destination(lift, hdg, 20000.0)], [155.0, 200.0, 260.0],
           alts=[20.0, 3000.0, 7000.0], ground=False, step=8.0)
    f.callsign = "EZY4562"
    p = f.pos
    f.move([p, destination(p, 290.0, 30000.0), destination(p, 275.0, 70000.0)], [260.0, 320.0, 400.0],
           alts=[7000.0, 15000.0, 26000.0], ground=False, step=10.0)
    flights.append(f)

    # 6. A ghost: the same British Airways arrival twice, the copy with "_".
    for hexid, callsign, shift in ((4210021, "BAW431", 0.0), (4210022, "BAW431_", 40.0)):
        f = Flight(hexid, callsign, "A320", "G-EUUE" if shift == 0.0 else "null", "LHR", "AMS")
        start, thr, hdg = approach_points("06", "24", 14.0)
        start = destination(start, (hdg + 90.0) % 360.0, shift)
        f.t = 200.0
        f.pos, f.alt, f.track = start, 5000.0, hdg
        gate = destination(thr, (hdg + 180.0) % 360.0, 1852.0)
        f.move([start, destination(thr, (hdg + 180.0) % 360.0, 5 * 1852.0), gate,
                destination(thr, (hdg + 180.0) % 360.0, 150.0)],
               [210.0, 160.0, 140.0, 136.0], alts=[5000.0, 1600.0, 320.0, 40.0], ground=False, step=8.0)
        f.move([f.pos, destination(thr, hdg, 400.0)], [136.0, 132.0], alts=[40.0, 0.0], ground=False, step=7.0)
        f.move([f.pos, destination(thr, hdg, 1300.0), destination(thr, hdg, 2000.0)], [132.0, 60.0, 25.0],
               step=4.0)
        if f.reg == "null":
            f.reg = ""
        flights.append(f)

    # 7. A helicopter circling low south of the field.
    f = Flight(4738561, "PHHVL", "EC35", "PH-HVL", None, None, category="A7")
    centre = destination(ARP, 200.0, 3.0 * 1852.0)
    # It reports from the start, so the program sees traffic within range at
    # once (the user is on the ground, where the automatic range is 8 nm).
    f.t = 0.0
    ring = [destination(centre, (k * 20.0) % 360.0, 1500.0) for k in range(0, 37)]
    f.pos, f.alt = ring[0], 800.0
    f.move(ring, [80.0] * len(ring), alts=[800.0] * len(ring), ground=False, step=6.0)
    f.move(ring, [80.0] * len(ring), alts=[800.0] * len(ring), ground=False, step=6.0)
    flights.append(f)

    # 8. A taxi path through the user aircraft's stand (B13): along the stand
    #    row behind the pier, through the user's position.
    f = Flight(4737321, "KLM1765", "B739", "PH-BXP", "AMS", "CPH")
    user = (stands["B13"][0], stands["B13"][1])
    row = (stands["B13"][2] + 90.0) % 360.0
    a = destination(user, (row + 180.0) % 360.0, 400.0)
    b = destination(user, row, 400.0)
    f.t = 90.0
    f.pos = a
    f.track = row
    f.move([a, user, b], [12.0, 12.0, 12.0], step=5.0)
    # then its reports stop while it is still taxiing
    flights.append(f)

    events = []
    for n, fl in enumerate(flights):
        for t, line in fl.lines(n + 1):
            events.append({"t": round(t, 2), "udp": "traffic", "text": line})

    # Lines the program must drop, each once (a repeated datagram too).
    extra = noise_lines(net, stands)
    for t, line in extra:
        events.append({"t": t, "udp": "traffic", "text": line})

    for k in range(0, 73):
        qnh = 1016 if k < 36 else 1015
        events.append({"t": k * 10.0 + 0.5, "udp": "weather", "text": weather_text(qnh)})
    events.sort(key=lambda e: e["t"])
    return {
        "description": "EHAM demo: every phase the traffic manager handles, around the user at stand B13",
        "airport": "EHAM",
        "timestampField": 14,
        "duration": max(e["t"] for e in events),
        "events": events,
    }


def weather_text(qnh):
    return json.dumps({"ICAO": "EHAM", "QNH": qnh, "METAR": f"EHAM 241150Z 24012KT 9999 FEW030 18/11 Q{qnh} NOSIG",
                       "locWX": {"WDIR": 240, "WSPD": 12, "T": 18}})


def noise_lines(net, stands):
    s = stands["E18"] if "E18" in stands else next(iter(stands.values()))
    vehicle = Flight(4737999, "FOLLOW ME", "ZZZC", "null", None, None, category="C1")
    vehicle.pos, vehicle.gs, vehicle.track = (s[0], s[1]), 15.0, 90.0
    vehicle.t = 15.0
    vehicle.report(True)
    vehicle_line = traffic_line(vehicle, vehicle.reports[0], 1).replace("FOLLOW ME", "SCHIPHOL VEH")

    tow = Flight(4738002, "TOW 01", "B744", "PH-BFA", None, None)
    tow.pos, tow.gs, tow.track, tow.t = (s[0], s[1]), 5.0, 180.0, 25.0
    tow.report(True)

    glider = Flight(4738301, "PHXYZ", "GLID", "PH-1234", None, None, category="B1")
    glider.pos, glider.alt, glider.gs, glider.track, glider.t = destination(ARP, 270.0, 15000.0), 2500.0, 55.0, 90.0, 35.0
    glider.report(False)

    flarm = Flight(4738305, "FLR3F2A1", "DG80", "null", None, None, source="F", category="A1")
    flarm.pos, flarm.alt, flarm.gs, flarm.track, flarm.t = destination(ARP, 300.0, 12000.0), 1800.0, 60.0, 45.0, 45.0
    flarm.report(False)

    faulty = Flight(4738400, "KLM1111", "B738", "PH-BXB", "AMS", "OSL")
    faulty.pos, faulty.alt, faulty.gs, faulty.track, faulty.t = destination(ARP, 10.0, 20000.0), 5000.0, 250.0, 10.0, 55.0
    faulty.report(False)
    faulty_line = traffic_line(faulty, faulty.reports[0], 3).replace(",4738400,", ",X4738400,", 1)

    repeated = Flight(4738777, "SAS1550", "A20N", "SE-ROM", "ARN", "AMS")
    repeated.pos, repeated.alt, repeated.gs, repeated.track, repeated.t = destination(ARP, 45.0, 30000.0), 9000.0, 280.0, 225.0, 65.0
    repeated.report(False)
    repeated_line = traffic_line(repeated, repeated.reports[0], 4)

    return [
        (15.0, vehicle_line),
        (25.0, traffic_line(tow, tow.reports[0], 2)),
        (35.0, traffic_line(glider, glider.reports[0], 5)),
        (45.0, traffic_line(flarm, flarm.reports[0], 6)),
        (55.0, faulty_line),
        (65.0, repeated_line),
        (65.2, repeated_line),
    ]


def build_short():
    """A few seconds of airborne traffic (all within 40 nm of EHAM), weather and
    lines the program must drop, for the loopback tests."""
    events = []
    airborne = []
    for n, (hexid, cs, typ, reg, brg, alt) in enumerate([
        (4735001, "KLM601", "B77W", "PH-BVA", 30.0, 12000.0),
        (4735002, "KLM1234", "B738", "PH-BXC", 120.0, 8000.0),
        (4735003, "TRA6001", "B738", "PH-HZA", 210.0, 15000.0),
    ]):
        f = Flight(hexid, cs, typ, reg, "AMS", "JFK")
        a = destination(ARP, brg, 15000.0)
        f.pos, f.alt, f.track = a, alt, (brg + 90.0) % 360.0
        f.t = 0.2 + n * 0.1
        f.move([a, destination(a, f.track, 12000.0)], [300.0, 300.0], alts=[alt, alt], ground=False, step=5.0)
        airborne.append(f)
    for n, f in enumerate(airborne):
        for t, line in f.lines(n + 1):
            events.append({"t": round(t / 5.0, 2), "udp": "traffic", "text": line.replace(
                f",{t:.2f},", f",{t:.2f},", 1)})
    far = Flight(4735009, "UAL88", "B763", "N671UA", "EWR", "AMS")
    far.pos, far.alt, far.gs, far.track, far.t = destination(ARP, 270.0, 200000.0), 35000.0, 480.0, 90.0, 1.0
    far.report(False)
    events.append({"t": 0.6, "udp": "traffic", "text": traffic_line(far, far.reports[0], 9)})
    events.append({"t": 0.7, "udp": "traffic", "text": "RTTFC,4735010,52.3,4.7,3000"})
    events.append({"t": 0.8, "udp": "traffic", "text": traffic_line(airborne[0], airborne[0].reports[0], 1)
                   .replace(",4735001,", ",ABC,", 1)})
    events.append({"t": 0.1, "udp": "weather", "text": weather_text(1016)})
    events.append({"t": 1.1, "udp": "weather", "text": json.dumps({"ICAO": "EHAM", "QNH": 2992})})
    events.sort(key=lambda e: e["t"])
    return {"description": "loopback test traffic near EHAM", "airport": "EHAM", "timestampField": 14,
            "duration": max(e["t"] for e in events), "events": events}


def check(scenario, exempt=(4738777,)):
    """Fails when two reports of one target break the spacing rules."""
    by = {}
    for e in scenario["events"]:
        if e["udp"] != "traffic":
            continue
        f = e["text"].split(",")
        if len(f) < 29 or not f[1].isdigit() or int(f[1]) in exempt:
            continue
        by.setdefault(int(f[1]), []).append(f)
    for hexid, reports in by.items():
        for a, b in zip(reports, reports[1:]):
            dt = float(b[14]) - float(a[14])
            g1, g2 = float(a[8]), float(b[8])
            turn = abs(angle_diff(float(a[7]), float(b[7])))
            problems = []
            if dt <= 1.0:
                problems.append("less than 1 s apart")
            if (g1 > 5 and g2 >= 10 * g1) or (g2 > 5 and g1 >= 10 * g2) or (g1 <= 5 and g2 >= 80) \
                    or (g2 <= 5 and g1 >= 80):
                problems.append("speed jump")
            if b[6] == "0" and g2 > 120 and turn <= 1 and dt <= 450.0 / (g2 * KT_MS):
                problems.append("airborne report too soon")
            if b[6] == "1" and g2 <= 30 and turn <= 2:
                limit = 15.0 if g2 == 0 else min(15.0, 20.0 / (g2 * KT_MS))
                if dt <= limit:
                    problems.append("ground report too soon")
            if problems:
                raise RuntimeError(f"{hexid} at {b[14]}: {', '.join(problems)}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=os.path.normpath(os.path.join(here, "../../../../shared/data")))
    parser.add_argument("--out", default=here)
    args = parser.parse_args()
    for name, scenario in (("demo.json", build_demo(args.data)), ("short.json", build_short())):
        check(scenario)
        path = os.path.join(args.out, name)
        with open(path, "w") as f:
            json.dump(scenario, f, indent=1)
            f.write("\n")
        print(f"{path}: {len(scenario['events'])} events, {scenario['duration']:.0f} s")


if __name__ == "__main__":
    main()
