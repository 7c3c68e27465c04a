#!/usr/bin/env python3
"""Generates the rt-standin scenarios around Amsterdam Schiphol (EHAM).

    python3 gen_scenarios.py [--data DIR] [--out DIR]

Reads the stands and the taxi network from the project's reference data
(data/reference/stands_EHAM.csv and EHAM.groundnet.xml; --data names another
folder holding the same files) and writes:

  demo.json   about 20 minutes of traffic that covers every phase the
              traffic manager handles: parked at a stand, push-back, taxi,
              line-up, take-off, climb, cruise, approach, landing, roll-out,
              taxi to a stand, reports that stop, a callsign change, a ghost
              callsign, a helicopter and a taxi path through the user
              aircraft's stand (B13, where the simulator stand-in parks the
              user), with a weather datagram every 10 s for the first 12
              minutes and a few lines the program must drop (a ground
              vehicle, a tow, a glider, a FLARM target without registration,
              a faulty field, a repeated datagram).
  short.json  a few seconds of airborne traffic, weather and faulty lines
              for the loopback tests.
  park.json   three minutes at the user's pier for the static parking runs:
              an aircraft parked at D8 the whole time and an arrival taxiing
              in from the runway exit of 18C to stand D14, where its reports
              stop, with a weather datagram every 10 s.
  airborne.json
              two minutes of airborne traffic within 15 nm of the field for
              the end-to-end runs: arrivals descending on their approaches
              (one turning from base onto final), departures climbing out
              with their turns, an overflight, a business jet in a holding
              turn and an arrival whose reports stop in mid-air, with a
              weather datagram every 10 s.

Traffic lines have RealTraffic's field layout; field 14 holds the report's
time in seconds after the scenario's start, which rt-standin rebases to now.

Every target moves as a real aircraft would: its path is made of straight
pieces joined by circular turns (slower on the ground, where a turn is
tight), its speed changes at a constant rate between the speeds the story
gives, and it stops before it turns round or waits. Each report gives the
position, speed, track, altitude and vertical speed of that motion at the
report's instant, and the report times are chosen so that the motion between
two reports of one target is what the two reports say: the distance over the
time agrees with their ground speeds and the bearing with their tracks (see
disagreement()). Report spacing also keeps to what the program accepts: at
least 1 s between two reports of one target, more than 450 m between straight
airborne reports, 20 m or 15 s between slow ground reports, and no speed
jumps of ten times.
"""
import argparse
import bisect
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
G = 9.80665
ARP = (52.308601, 4.76389)

# Runway thresholds (degrees) from the published aerodrome data.
RUNWAYS = {
    "18R": (52.362222, 4.711883), "36L": (52.328633, 4.708908),
    "18C": (52.331408, 4.740086), "36C": (52.301072, 4.737044),
    "06": (52.287222, 4.737114), "24": (52.304194, 4.783497),
    "09": (52.316611, 4.746786), "27": (52.318228, 4.797019),
}

# Ground handling: the sideways acceleration a taxiing aircraft keeps to in a
# turn, the rate at which it starts, stops, slows down for a turn and speeds
# up after it, and the radius of a taxiway turn.
TAXI_SIDE_ACCEL = 1.0   # m/s2
TAXI_ACCEL = 0.4        # m/s2
TAXI_RATE_ROOM = 0.2    # m/s2
TAXI_MAX_KT = 30.0
TAXI_TURN_RADIUS = 45.0  # m, at least; gentle bends are wider
AIR_TURN_RADIUS = 20000.0  # m, at most; a turn uses the room its legs leave

# Agreement between two consecutive reports of one target. The generator
# keeps well inside what check() and the project's tests accept.
SCHEDULE_SPEED_TOLERANCE = 0.015
SCHEDULE_TRACK_TOLERANCE = 1.5
CHECK_SPEED_TOLERANCE = 0.05
CHECK_TRACK_TOLERANCE = 3.0
TRACK_CHECK_MIN_M = 20.0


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


# Paths are laid out on a flat plane around the airport: metres east and north
# of the reference point, mapped to the earth by an azimuthal equidistant
# projection. Within 200 km its scale departs from the earth's by less than
# 2e-4, so the plane's distances are the earth's; directions are measured on
# the earth, where north turns away from the plane's north far from the field.

def to_plane(p):
    r = distance_m(ARP, p)
    b = rad(bearing_deg(ARP, p))
    return (r * math.sin(b), r * math.cos(b))


def to_earth(q):
    r = math.hypot(q[0], q[1])
    return destination(ARP, deg(math.atan2(q[0], q[1])), r) if r > 0.0 else ARP


def wrap_pi(a):
    return (a + math.pi) % (2.0 * math.pi) - math.pi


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


# --- motion -------------------------------------------------------------------

class Path:
    """A polyline on the plane with its corners rounded off by circular arcs.

    Positions along it are given by s, the distance from its start; at_point
    holds s at each of the polyline's points (for a rounded corner, the middle
    of its arc)."""

    def __init__(self, points, ground_at):
        self.pieces = []  # (s0, length, start, heading, curvature, centre)
        n = len(points)
        heads, lengths = [], []
        for a, b in zip(points, points[1:]):
            lengths.append(math.hypot(b[0] - a[0], b[1] - a[1]))
            heads.append(math.atan2(b[0] - a[0], b[1] - a[1]))
        if min(lengths) <= 0.0:
            raise RuntimeError("a path repeats a point")
        tangent = [0.0] * n
        radius = [0.0] * n
        for i in range(1, n - 1):
            turn = wrap_pi(heads[i] - heads[i - 1])
            if abs(turn) < 1e-4:
                continue
            if abs(turn) > rad(150.0):
                raise RuntimeError(f"a path turns round at point {i}; stop there instead")
            room = min(lengths[i - 1] if i == 1 else lengths[i - 1] / 2.0,
                       lengths[i] if i == n - 2 else lengths[i] / 2.0)
            if ground_at[i]:
                wanted = max(TAXI_TURN_RADIUS, 25.0 / abs(turn))
            else:
                wanted = AIR_TURN_RADIUS
            half = math.tan(abs(turn) / 2.0)
            tangent[i] = min(wanted * half, room)
            radius[i] = tangent[i] / half
        self.at_point = [0.0]
        self.arcs = []  # (s0, s1, radius, ground)
        s = 0.0
        cur = points[0]
        for i in range(1, n):
            h_in = heads[i - 1]
            t = tangent[i] if i < n - 1 else 0.0
            a = (points[i][0] - math.sin(h_in) * t, points[i][1] - math.cos(h_in) * t)
            straight = math.hypot(a[0] - cur[0], a[1] - cur[1])
            if straight > 1e-9:
                self.pieces.append((s, straight, cur, h_in, 0.0, None))
                s += straight
            if t <= 0.0:
                self.at_point.append(s)
                cur = a
                continue
            turn = wrap_pi(heads[i] - h_in)
            sign = 1.0 if turn > 0 else -1.0
            r = radius[i]
            centre = (a[0] + sign * r * math.cos(h_in), a[1] - sign * r * math.sin(h_in))
            length = r * abs(turn)
            self.pieces.append((s, length, a, h_in, sign / r, centre))
            self.arcs.append((s, s + length, r, ground_at[i]))
            self.at_point.append(s + length / 2.0)
            s += length
            cur = (points[i][0] + math.sin(heads[i]) * t, points[i][1] + math.cos(heads[i]) * t)
        self.length = s
        self.starts = [p[0] for p in self.pieces]

    def at(self, s):
        """(x, y), heading (radians on the plane) and curvature (1/m, positive
        turning right) at distance s."""
        k = max(0, bisect.bisect_right(self.starts, s) - 1)
        s0, length, start, h0, kappa, centre = self.pieces[k]
        u = min(max(s - s0, 0.0), length)
        if kappa == 0.0:
            return (start[0] + math.sin(h0) * u, start[1] + math.cos(h0) * u), h0, 0.0
        sign = 1.0 if kappa > 0 else -1.0
        r = 1.0 / abs(kappa)
        h = h0 + sign * u / r
        return (centre[0] - sign * r * math.cos(h), centre[1] + sign * r * math.sin(h)), h, kappa


class Run:
    """One stretch of continuous motion: a path, the speed along it and the
    time it takes. Speeds and altitudes are given at the polyline's points
    (knots, feet); between two points the speed changes at a constant rate
    (its square changes evenly with distance) and the altitude evenly with
    distance. On the ground, speed also drops for tight turns."""

    def __init__(self, keys, t0, rest_heading):
        self.keys = keys
        self.t0 = t0
        # a corner counts as on the ground when either of its legs is
        ground_at = [keys[0]["ground"]] + [a["ground"] or b["ground"] for a, b in zip(keys[1:], keys[2:])] \
            + [keys[-1]["ground"]]
        self.path = Path([k["pos"] for k in keys], ground_at)
        self.key_s = self.path.at_point
        self.rest_heading = rest_heading
        length = self.path.length
        # Sample the path: finely on the ground, where turns are tight.
        grid = [0.0]
        while grid[-1] < length:
            grid.append(min(length, grid[-1] + (0.5 if self.keys[self.piece(grid[-1])]["ground"] else 5.0)))
        wanted = [self.wanted_speed(s) for s in grid]
        v = list(wanted)
        # Tight turns on the ground are taken slower; a turn that is wide
        # enough (within 1 kt) for the speed the story gives there changes
        # nothing.
        for s0, s1, r, ground in self.path.arcs:
            cap = math.sqrt(TAXI_SIDE_ACCEL * r)
            inside = [k for k in range(bisect.bisect_left(grid, s0), bisect.bisect_right(grid, s1))]
            if ground and any(wanted[k] > cap + KT_MS for k in inside):
                for k in inside:
                    v[k] = min(v[k], cap)
        # A taxi starts and stops gently (a take-off roll does not): from
        # the stop until the story's speed is reached.
        if keys[0]["speed"] == 0.0 and keys[1]["ground"] and keys[1]["speed"] <= TAXI_MAX_KT:
            for k, s in enumerate(grid):
                ramp = math.sqrt(2.0 * TAXI_ACCEL * s)
                if ramp >= v[k]:
                    break
                v[k] = ramp
        if keys[-1]["speed"] == 0.0 and keys[-1]["ground"] and keys[-2]["speed"] <= TAXI_MAX_KT:
            for k in range(len(grid) - 1, -1, -1):
                ramp = math.sqrt(2.0 * TAXI_ACCEL * (length - grid[k]))
                if ramp >= v[k]:
                    break
                v[k] = ramp
        # Slow down before a turn and speed up after it at TAXI_ACCEL, or as
        # fast as the story changes speed there if that is faster, with some
        # room (an aircraft can brake and speed up a little harder than its
        # plan to meet a turn).
        for k in range(len(grid) - 2, -1, -1):
            ds = grid[k + 1] - grid[k]
            rate = max(TAXI_ACCEL, (wanted[k] ** 2 - wanted[k + 1] ** 2) / (2.0 * ds)) + TAXI_RATE_ROOM
            v[k] = min(v[k], math.sqrt(v[k + 1] ** 2 + 2.0 * rate * ds))
        for k in range(len(grid) - 1):
            ds = grid[k + 1] - grid[k]
            rate = max(TAXI_ACCEL, (wanted[k + 1] ** 2 - wanted[k] ** 2) / (2.0 * ds)) + TAXI_RATE_ROOM
            v[k + 1] = min(v[k + 1], math.sqrt(v[k] ** 2 + 2.0 * rate * ds))
        for k, s in enumerate(grid):
            if not self.keys[self.piece(s)]["ground"] and v[k] < wanted[k] - 1e-6:
                raise RuntimeError(f"slowing down for a turn on the ground starts in the air, {s:.0f} m into a "
                                   f"run of {length:.0f} m; widen the turn")
        # The time: the speed changes at a constant rate between two samples.
        self.s, self.v, self.t = grid, v, [t0]
        for k in range(len(grid) - 1):
            if v[k] + v[k + 1] <= 0.0:
                raise RuntimeError("a run stands still")
            self.t.append(self.t[-1] + 2.0 * (grid[k + 1] - grid[k]) / (v[k] + v[k + 1]))
        self.t1 = self.t[-1]
        if self.v[-1] > 0.0:
            end_heading = self.track_at(length)
        else:
            end_heading = self.key_heading(len(keys) - 1, length)
        self.end_heading = end_heading

    def piece(self, s):
        return max(1, min(len(self.keys) - 1, bisect.bisect_right(self.key_s, s)))

    def wanted_speed(self, s):
        """The story's speed at s (m/s), before any turn slows it."""
        i = self.piece(s)
        s0, s1 = self.key_s[i - 1], self.key_s[i]
        v0, v1 = self.keys[i - 1]["speed"] * KT_MS, self.keys[i]["speed"] * KT_MS
        f = min(1.0, max(0.0, (s - s0) / (s1 - s0)))
        return math.sqrt(max(0.0, v0 * v0 + (v1 * v1 - v0 * v0) * f))

    def alt_at(self, s):
        """Altitude (ft) and its change with distance (ft/m)."""
        i = self.piece(s)
        s0, s1 = self.key_s[i - 1], self.key_s[i]
        a0, a1 = self.keys[i - 1]["alt"], self.keys[i]["alt"]
        slope = (a1 - a0) / (s1 - s0)
        return a0 + slope * (s - s0), slope

    def track_at(self, s):
        """Direction of motion at s, degrees on the earth."""
        q, h, _ = self.path.at(s)
        ahead = (q[0] + math.sin(h), q[1] + math.cos(h))
        return bearing_deg(to_earth(q), to_earth(ahead))

    def key_heading(self, i, s):
        """The nose's heading of the piece that arrives at point i, degrees."""
        fixed = self.keys[max(1, i)]["heading"]
        return fixed if fixed is not None else self.track_at(s)

    def state(self, t):
        """The report of the motion at time t."""
        k = max(0, min(len(self.t) - 2, bisect.bisect_right(self.t, t) - 1))
        tau = min(max(t - self.t[k], 0.0), self.t[k + 1] - self.t[k])
        v0, v1 = self.v[k], self.v[k + 1]
        accel = (v1 - v0) / (self.t[k + 1] - self.t[k])
        s = self.s[k] + v0 * tau + 0.5 * accel * tau * tau
        v = v0 + accel * tau
        i = self.piece(s)
        key = self.keys[i]
        q, _, kappa = self.path.at(s)
        alt, slope = self.alt_at(s)
        ground = key["ground"]
        if v <= 1e-9:
            heading = self.rest_heading if s < self.path.length / 2.0 else self.end_heading
            track = heading
        else:
            track = self.track_at(s)
            heading = key["heading"] if key["heading"] is not None else track
        roll = 0.0 if ground else max(-30.0, min(30.0, deg(math.atan(v * v * kappa / G))))
        return make_report(t, to_earth(q), 0.0 if ground else alt, v / KT_MS, track,
                           0.0 if ground else slope * v * 60.0, roll, ground, heading, key["callsign"], key["step"])


def make_report(t, pos, alt, gs, track, vs, roll, ground, heading, callsign, step=20.0):
    """A report as the traffic line prints it (rounded the same way)."""
    return dict(t=round(t, 2), lat=round(pos[0], 6), lon=round(pos[1], 6), alt=round(alt), gs=abs(round(gs, 1)),
                track=round(track, 1) % 360.0, vs=round(vs), roll=round(roll, 1), ground=ground,
                heading=round(heading, 1) % 360.0, callsign=callsign, step=step)


def spacing_fault(a, b, margin=False):
    """Why the program would drop report b after report a, or None. With
    margin, the limits are kept with some room to spare."""
    dt = b["t"] - a["t"]
    g1, g2 = a["gs"], b["gs"]
    turn = abs(angle_diff(a["track"], b["track"]))
    if dt <= (1.05 if margin else 1.0):
        return "less than 1 s apart"
    if (g1 > 5 and g2 >= 10 * g1) or (g2 > 5 and g1 >= 10 * g2) or (g1 <= 5 and g2 >= 80) or (g2 <= 5 and g1 >= 80):
        return "speed jump"
    if not b["ground"] and g2 > 120 and turn <= (1.5 if margin else 1.0):
        if dt <= (500.0 if margin else 450.0) / (g2 * KT_MS):
            return "airborne report too soon"
    if b["ground"] and g2 <= 30 and turn <= (2.5 if margin else 2.0):
        if g2 == 0:
            limit = 16.0 if margin else 15.0
        else:
            limit = min(16.0 if margin else 15.0, (25.0 if margin else 20.0) / (g2 * KT_MS))
        if dt <= limit:
            return "ground report too soon"
    return None


def disagreement(a, b):
    """How far the motion from report a to report b departs from what the two
    reports say: (speed, track, vertical speed).

    speed: the distance over the time against the mean of the two ground
    speeds (for a constant rate of change of speed they agree exactly), as a
    fraction of that mean, beyond what the printed precision explains (0.05 kt
    of speed and 0.25 m of the two positions, 1e-6 degrees each).
    track: degrees between the bearing from a to b and the two tracks' mean
    (on a turn at a constant rate the bearing halves the turn); a report that
    stands still gives its heading as its track, so then only the moving
    report's track counts. None when the two lie less than 20 m apart, where
    the rounding of the positions alone can bend the bearing.
    vertical speed: the altitude change over the time against the mean of the
    two vertical speeds, as a fraction of that mean (at least 100 ft/min),
    beyond what the printed precision explains; None unless both are airborne."""
    dt = b["t"] - a["t"]
    d = distance_m((a["lat"], a["lon"]), (b["lat"], b["lon"]))
    mean = (a["gs"] + b["gs"]) / 2.0
    miss = abs(d / dt / KT_MS - mean) - 0.05 - 0.25 / dt / KT_MS
    speed = miss / max(mean, 1e-9) if miss > 0 else 0.0
    track = None
    if d >= TRACK_CHECK_MIN_M:
        if a["gs"] > 0 and b["gs"] > 0:
            expected = (a["track"] + angle_diff(a["track"], b["track"]) / 2.0) % 360.0
        else:
            expected = a["track"] if a["gs"] > 0 else b["track"]
        track = abs(angle_diff(expected, bearing_deg((a["lat"], a["lon"]), (b["lat"], b["lon"]))))
    vertical = None
    if not a["ground"] and not b["ground"]:
        vmean = (a["vs"] + b["vs"]) / 2.0
        vmiss = abs((b["alt"] - a["alt"]) / dt * 60.0 - vmean) - 0.5 - 60.0 / dt
        vertical = max(0.0, vmiss) / max(abs(vmean), 100.0)
    return speed, track, vertical


def schedule_run(run, first, last, grid=0.2):
    """Report times inside a run: a shortest path through a grid of times
    that keeps each report at its run's step where the motion is even and
    adds reports where it changes (turns, changes of acceleration), so that
    each pair of reports agrees with the motion between them."""
    times = [run.t0]
    k = 1
    while run.t0 + k * grid < run.t1 - grid / 2.0:
        times.append(run.t0 + k * grid)
        k += 1
    times.append(run.t1)
    states = [first] + [run.state(t) for t in times[1:-1]] + [last]
    n = len(states)
    best = [math.inf] * n
    back = [-1] * n
    best[0] = 0.0
    for j in range(1, n):
        b = states[j]
        step = b["step"]
        longest = max(step + 3.0, 17.5)
        for i in range(j - 1, -1, -1):
            a = states[i]
            dt = b["t"] - a["t"]
            if dt > longest:
                break
            if best[i] == math.inf or dt <= 1.0:
                continue
            cost = best[i] + ((dt - step) / step) ** 2
            if cost >= best[j] or spacing_fault(a, b, margin=True):
                continue
            speed, track, vertical = disagreement(a, b)
            for err, tol in ((speed, SCHEDULE_SPEED_TOLERANCE), (track, SCHEDULE_TRACK_TOLERANCE),
                             (vertical, SCHEDULE_SPEED_TOLERANCE)):
                if err is not None:
                    cost += 0.2 * (err / tol) ** 2 + 1e4 * max(0.0, err / tol - 1.0) ** 2
            if cost < best[j]:
                best[j] = cost
                back[j] = i
    if best[-1] == math.inf:
        raise RuntimeError(f"no report times fit the run from {run.t0:.1f} s to {run.t1:.1f} s")
    chosen = [n - 1]
    while chosen[-1] != 0:
        chosen.append(back[chosen[-1]])
    return [states[i] for i in reversed(chosen)]


def rest_times(t0, t1, step):
    """Times of the reports of a target that stands still from t0 to t1: both
    ends and about every step between, more than 15 s apart."""
    span = t1 - t0
    if span <= 16.0:
        raise RuntimeError(f"a stop of {span:.1f} s is too short for two reports")
    count = max(1, round(span / step))
    while count > 1 and span / count <= 16.0:
        count -= 1
    return [t0 + span * k / count for k in range(count + 1)]


class Flight:
    """One target: its identity and the story of its motion, told as stops
    (wait) and stretches of motion (go) from a start point and time."""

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
        self.story = []
        self.keys = []
        self.pos = None
        self.plane = None
        self.t0 = 0.0
        self.heading = 0.0
        self.ground = True

    def start(self, t, point, heading=0.0, ground=True):
        """Where and when the story begins: standing on the ground, or in
        the air with the first stretch's speed and altitude."""
        self.t0, self.pos, self.plane, self.heading, self.ground = t, point, to_plane(point), heading, ground
        self.first_rest = make_report(t, point, 0.0, 0.0, heading, 0.0, 0.0, True, heading, self.callsign)

    def wait(self, seconds, step=20.0):
        """Stands still (on the ground) for a while."""
        self._close_run()
        self.story.append(("wait", seconds, step))

    def go(self, points, speeds, alts=None, ground=True, step=5.0, heading=None):
        """Moves along a polyline that starts where the target is; speeds (kt)
        and altitudes (ft) are given per point. heading fixes the nose's
        heading (degrees) while the target is pushed backwards."""
        if alts is None:
            alts = [0.0] * len(points)
        if distance_m(points[0], self.pos) > 0.5:
            raise RuntimeError(f"{self.callsign}: a stretch starts away from the target")
        if not self.keys:
            self.keys.append(dict(pos=self.plane, speed=speeds[0], alt=alts[0], ground=self.ground, step=step,
                                  heading=heading, callsign=self.callsign))
        else:
            self.keys[-1]["speed"] = speeds[0]
            self.keys[-1]["alt"] = alts[0]
        for p, v, a in zip(points[1:], speeds[1:], alts[1:]):
            self.keys.append(dict(pos=to_plane(p), speed=v, alt=a, ground=ground, step=step, heading=heading,
                                  callsign=self.callsign))
        self.pos, self.plane, self.ground = points[-1], self.keys[-1]["pos"], ground

    def _close_run(self):
        if self.keys:
            if self.keys[-1]["speed"] != 0.0:
                raise RuntimeError(f"{self.callsign}: a wait without stopping first")
            self.story.append(("go", self.keys))
            self.keys = []

    def reports(self):
        """The reports of the whole story, in time order."""
        if self.keys:
            self.story.append(("go", self.keys))
            self.keys = []
        out = []
        t = self.t0
        heading = self.heading
        rest = self.first_rest
        for item in self.story:
            if item[0] == "wait":
                _, seconds, step = item
                for tk in rest_times(t, t + seconds, step):
                    r = dict(rest, t=round(tk, 2))
                    if not out or out[-1]["t"] < r["t"]:
                        out.append(r)
                t += seconds
                rest = dict(rest, t=round(t, 2))
                continue
            run = Run(item[1], t, heading)
            first = out[-1] if out and abs(out[-1]["t"] - t) < 0.01 else run.state(t)
            last = run.state(run.t1)
            for r in schedule_run(run, first, last):
                if not out or out[-1]["t"] < r["t"]:
                    out.append(r)
            t = run.t1
            heading = run.end_heading
            rest = last
        return out

    def single(self, t, point, gs, track, alt=0.0, ground=True):
        """One report of a target that appears once."""
        return make_report(t, point, 0.0 if ground else alt, gs, track, 0.0, 0.0, ground, track, self.callsign)

    def lines(self, checksum_seed, reports=None):
        out = []
        for n, r in enumerate(reports if reports is not None else self.reports()):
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


def runway_entry(net, rwy_from, rwy_to, along):
    """Where a taxiing aircraft joins a runway for an intersection take-off
    about `along` metres past the threshold: the taxi node nearest to that
    point of the centre line, the point of the centre line abeam that node,
    and the line-up point 60 m further on."""
    thr = RUNWAYS[rwy_from]
    hdg = bearing_deg(thr, RUNWAYS[rwy_to])
    node = net.nearest(destination(thr, hdg, along))
    p = net.pos[node]
    d = distance_m(thr, p)
    off = rad(bearing_deg(thr, p) - hdg)
    join = destination(thr, hdg, d * math.cos(off))
    return node, join, destination(join, hdg, 60.0), hdg


# --- the demo -----------------------------------------------------------------

def build_demo(data):
    stands = load_stands(data)
    net = GroundNet(os.path.join(data, "EHAM.groundnet.xml"))
    flights = []

    # 1. Parked the whole time at D-pier stand D8, next to the user's pier.
    f = Flight(4735364, "KLM1393", "B738", "PH-BXA", "AMS", "LHR")
    s = stands["D8"]
    f.start(0.0, (s[0], s[1]), s[2])
    f.wait(720.0)
    flights.append(f)

    # 2. Push-back from B16, taxi to runway 24, line up, take-off, climb and
    #    cruise east.
    f = Flight(4735617, "KLM1007", "E190", "PH-EZA", "AMS", "FRA")
    s = stands["B16"]
    stand = (s[0], s[1])
    back = (s[2] + 180.0) % 360.0
    f.start(0.0, stand, s[2])
    f.wait(65.0)
    push_end = destination(stand, back, 60.0)
    f.go([stand, destination(stand, back, 15.0), destination(stand, back, 45.0), push_end], [0.0, 3.0, 3.0, 0.0],
         step=16.0, heading=s[2])
    f.wait(30.0)  # the tug leaves, the engines start
    node, join, lineup, rwy_hdg = runway_entry(net, "24", "06", 300.0)
    route = net.route(net.nearest(push_end), node)
    path = [push_end] + route + [join, lineup]
    f.go(path, [0.0] + [16.0] * len(route) + [10.0, 0.0], step=5.0)
    f.wait(30.0)  # lined up, waiting for the take-off clearance
    lift = destination(lineup, rwy_hdg, 1650.0)
    f.go([lineup, destination(lineup, rwy_hdg, 250.0), destination(lineup, rwy_hdg, 850.0), lift],
         [0.0, 60.0, 115.0, 150.0], step=5.0)
    climb = [lift, destination(lift, rwy_hdg, 6000.0), destination(lift, rwy_hdg, 15000.0)]
    f.go(climb, [150.0, 190.0, 250.0], alts=[0.0, 2500.0, 6000.0], ground=False, step=8.0)
    # a left turn onto 120 degrees, then the climb to cruise
    arc = [f.pos]
    for k in range(1, 7):
        arc.append(destination(arc[-1], (rwy_hdg - 20.0 * k) % 360.0, 2500.0))
    f.go(arc, [250.0] * len(arc), alts=[6000.0 + 500.0 * k for k in range(len(arc))], ground=False, step=8.0)
    cruise_start = f.pos
    out = [cruise_start, destination(cruise_start, 110.0, 40000.0), destination(cruise_start, 110.0, 80000.0)]
    f.go(out, [250.0, 330.0, 400.0], alts=[9000.0, 18000.0, 24000.0], ground=False, step=10.0)
    flights.append(f)

    # 3. Approach on 18C from the north, landing, roll-out, taxi to stand D14.
    f = Flight(4737095, "TRA5412", "B738", "PH-HSW", "BCN", "AMS")
    start, thr, hdg = approach_points("18C", "36C", 18.0)
    f.start(30.0, start, hdg, ground=False)
    mid = destination(thr, (hdg + 180.0) % 360.0, 8.0 * 1852.0)
    final = destination(thr, (hdg + 180.0) % 360.0, 4.0 * 1852.0)
    gate = destination(thr, (hdg + 180.0) % 360.0, 1.0 * 1852.0)
    over = destination(thr, (hdg + 180.0) % 360.0, 150.0)
    f.go([start, mid, final, gate, over], [230.0, 180.0, 150.0, 140.0, 138.0],
         alts=[6000.0, 2500.0, 1270.0, 310.0, 40.0], ground=False, step=8.0)
    touch = destination(thr, hdg, 400.0)
    f.go([over, touch], [138.0, 135.0], alts=[40.0, 0.0], ground=False, step=7.0)
    exit_node = net.nearest(destination(thr, hdg, 2100.0), net.on_runway)
    roll_end = net.pos[exit_node]
    f.go([touch, destination(thr, hdg, 1200.0), roll_end], [135.0, 60.0, 20.0], step=4.0)
    path = net.route(exit_node, net.parking["D14"])
    f.go(path, [20.0] + [16.0] * (len(path) - 3) + [6.0, 0.0], step=5.0)
    f.wait(180.0)
    flights.append(f)

    # 4. Cruise overflight at FL360 east of the field; its reports stop mid-air.
    f = Flight(3951023, "DLH4AB", "A320", "D-AIZB", "MUC", "EDI")
    a = destination(ARP, 150.0, 30.0 * 1852.0)
    b = destination(ARP, 20.0, 30.0 * 1852.0)
    f.start(10.0, a, ground=False)
    f.go([a, interpolate(a, b, 0.7)], [450.0, 450.0], alts=[36000.0, 36000.0], ground=False, step=10.0)
    flights.append(f)

    # 5. A rolling take-off from 36L whose callsign changes in flight.
    f = Flight(4195922, "EZY77TW", "A20N", "G-UZHA", "AMS", "LGW")
    thr, hdg = RUNWAYS["36L"], bearing_deg(RUNWAYS["36L"], RUNWAYS["18R"])
    f.start(120.0, thr, hdg)
    lift = destination(thr, hdg, 1900.0)
    f.go([thr, destination(thr, hdg, 300.0), destination(thr, hdg, 1000.0), lift],
         [12.0, 50.0, 120.0, 155.0], step=5.0)
    p = destination(lift, hdg, 20000.0)
    f.go([lift, destination(lift, hdg, 8000.0), p], [155.0, 200.0, 260.0],
         alts=[0.0, 3000.0, 7000.0], ground=False, step=8.0)
    f.callsign = "EZY4562"
    f.go([p, destination(p, 290.0, 30000.0), destination(p, 275.0, 70000.0)], [260.0, 320.0, 400.0],
         alts=[7000.0, 15000.0, 26000.0], ground=False, step=10.0)
    flights.append(f)

    # 6. A ghost: the same British Airways arrival twice, the copy with "_".
    for hexid, callsign, shift in ((4210021, "BAW431", 0.0), (4210022, "BAW431_", 40.0)):
        f = Flight(hexid, callsign, "A320", "G-EUUE" if shift == 0.0 else "", "LHR", "AMS")
        start, thr, hdg = approach_points("06", "24", 14.0)
        start = destination(start, (hdg + 90.0) % 360.0, shift)
        f.start(200.0, start, hdg, ground=False)
        back = (hdg + 180.0) % 360.0
        over = destination(thr, back, 150.0)
        f.go([start, destination(thr, back, 5 * 1852.0), destination(thr, back, 1852.0), over],
             [210.0, 160.0, 140.0, 136.0], alts=[5000.0, 1600.0, 320.0, 40.0], ground=False, step=8.0)
        touch = destination(thr, hdg, 400.0)
        f.go([over, touch], [136.0, 132.0], alts=[40.0, 0.0], ground=False, step=7.0)
        f.go([touch, destination(thr, hdg, 1300.0), destination(thr, hdg, 2000.0)], [132.0, 60.0, 25.0], step=4.0)
        flights.append(f)

    # 7. A helicopter circling low south of the field, twice round.
    f = Flight(4738561, "PHHVL", "EC35", "PH-HVL", None, None, category="A7")
    centre = destination(ARP, 200.0, 3.0 * 1852.0)
    # It reports from the start, so the program sees traffic within range at
    # once (the user is on the ground, where the automatic range is 8 nm).
    # The turns between the ring's points meet, so the path is a circle; it
    # starts and ends where the first turn begins.
    ring = [destination(centre, (k * 20.0) % 360.0, 1500.0) for k in range(1, 37)]
    begin = interpolate(ring[-1], ring[0], 0.5)
    twice = [begin] + ring + ring + [begin]
    f.start(0.0, begin, ground=False)
    f.go(twice, [80.0] * len(twice), alts=[800.0] * len(twice), ground=False, step=6.0)
    flights.append(f)

    # 8. A taxi path through the user aircraft's stand (B13): along the stand
    #    row behind the pier, through the user's position.
    f = Flight(4737321, "KLM1765", "B739", "PH-BXP", "AMS", "CPH")
    user = (stands["B13"][0], stands["B13"][1])
    row = (stands["B13"][2] + 90.0) % 360.0
    a = destination(user, (row + 180.0) % 360.0, 400.0)
    b = destination(user, row, 400.0)
    f.start(90.0, a, row)
    f.go([a, user, b], [12.0, 12.0, 12.0], step=5.0)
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
    here = (s[0], s[1])
    vehicle = Flight(4737999, "FOLLOW ME", "ZZZC", "null", None, None, category="C1")
    vehicle_line = traffic_line(vehicle, vehicle.single(15.0, here, 15.0, 90.0), 1).replace("FOLLOW ME", "SCHIPHOL VEH")

    tow = Flight(4738002, "TOW 01", "B744", "PH-BFA", None, None)
    tow_line = traffic_line(tow, tow.single(25.0, here, 5.0, 180.0), 2)

    glider = Flight(4738301, "PHXYZ", "GLID", "PH-1234", None, None, category="B1")
    glider_line = traffic_line(glider, glider.single(35.0, destination(ARP, 270.0, 15000.0), 55.0, 90.0, 2500.0,
                                                     False), 5)

    flarm = Flight(4738305, "FLR3F2A1", "DG80", "null", None, None, source="F", category="A1")
    flarm_line = traffic_line(flarm, flarm.single(45.0, destination(ARP, 300.0, 12000.0), 60.0, 45.0, 1800.0, False), 6)

    faulty = Flight(4738400, "KLM1111", "B738", "PH-BXB", "AMS", "OSL")
    faulty_line = traffic_line(faulty, faulty.single(55.0, destination(ARP, 10.0, 20000.0), 250.0, 10.0, 5000.0, False),
                               3).replace(",4738400,", ",X4738400,", 1)

    repeated = Flight(4738777, "SAS1550", "A20N", "SE-ROM", "ARN", "AMS")
    repeated_line = traffic_line(repeated, repeated.single(65.0, destination(ARP, 45.0, 30000.0), 280.0, 225.0, 9000.0,
                                                           False), 4)

    return [
        (15.0, vehicle_line),
        (25.0, tow_line),
        (35.0, glider_line),
        (45.0, flarm_line),
        (55.0, faulty_line),
        (65.0, repeated_line),
        (65.2, repeated_line),
    ]


def build_park(data):
    stands = load_stands(data)
    net = GroundNet(os.path.join(data, "EHAM.groundnet.xml"))
    flights = []

    # Parked at D8, next to the user's pier.
    f = Flight(4735364, "KLM1393", "B738", "PH-BXA", "AMS", "LHR")
    s = stands["D8"]
    f.start(0.0, (s[0], s[1]), s[2])
    f.wait(180.0)
    flights.append(f)

    # The demo's arrival on 18C, its taxi in joined some 300 m before stand
    # D14, 40 s into the run (after the static parking has been planned):
    # first seen taxiing, it stops on the stand and its reports end 40 s
    # later.
    f = Flight(4737095, "TRA5412", "B738", "PH-HSW", "BCN", "AMS")
    _, thr, hdg = approach_points("18C", "36C", 18.0)
    exit_node = net.nearest(destination(thr, hdg, 2100.0), net.on_runway)
    path = net.route(exit_node, net.parking["D14"])
    left, first = 0.0, len(path) - 1
    while first > 0 and left < 300.0:
        left += distance_m(path[first - 1], path[first])
        first -= 1
    path = path[first:]
    f.start(40.0, path[0], bearing_deg(path[0], path[1]))
    f.go(path, [14.0] * (len(path) - 2) + [6.0, 0.0], step=5.0)
    f.wait(40.0)
    flights.append(f)

    events = []
    for n, fl in enumerate(flights):
        for t, line in fl.lines(n + 1):
            events.append({"t": round(t, 2), "udp": "traffic", "text": line})
    for k in range(0, 19):
        events.append({"t": k * 10.0 + 0.5, "udp": "weather", "text": weather_text(1016)})
    events.sort(key=lambda e: e["t"])
    return {
        "description": "EHAM park: a parked aircraft and an arrival taxiing in to D14, at the user's pier",
        "airport": "EHAM",
        "timestampField": 14,
        "duration": max(e["t"] for e in events),
        "events": events,
    }


def build_airborne():
    """Two minutes of airborne traffic around the field for the end-to-end
    runs. Every target stays within 15 nm of the user at stand B13 and in the
    air for as long as it reports; the first reports come 12 s and more after
    the start, when the program takes traffic. The arrival on 36C stops
    reporting in mid-air at about 45 s, the others at the end."""
    flights = []

    def back_of(rwy_from, rwy_to):
        thr = RUNWAYS[rwy_from]
        hdg = bearing_deg(thr, RUNWAYS[rwy_to])
        return thr, hdg, (hdg + 180.0) % 360.0

    # 1. Arrival on 18R from the north, descending on the glide path.
    f = Flight(4841201, "KLM1723", "B738", "PH-BXD", "OSL", "AMS")
    thr, hdg, back = back_of("18R", "36L")
    a = destination(thr, back, 10.0 * 1852.0)
    f.start(12.0, a, ground=False)
    f.go([a, destination(thr, back, 7.0 * 1852.0), destination(thr, back, 4.5 * 1852.0)],
         [190.0, 170.0, 160.0], alts=[3100.0, 2200.0, 1450.0], ground=False, step=6.0)
    flights.append(f)

    # 2. Arrival on 06 from the south-east: a base leg, a left turn onto
    #    final, then down the glide path.
    f = Flight(4841202, "TRA6115", "B738", "PH-HXB", "AGP", "AMS")
    thr, hdg, back = back_of("06", "24")
    join = destination(thr, back, 8.0 * 1852.0)
    a = destination(join, (hdg + 90.0) % 360.0, 4.0 * 1852.0)
    f.start(16.0, a, ground=False)
    f.go([a, join, destination(thr, back, 4.0 * 1852.0)], [210.0, 180.0, 160.0],
         alts=[3000.0, 2500.0, 1300.0], ground=False, step=6.0)
    flights.append(f)

    # 3. Arrival on 27 from the east, straight in.
    f = Flight(4841203, "EZY2731", "A320", "G-EZWA", "LGW", "AMS")
    thr, hdg, back = back_of("27", "09")
    a = destination(thr, back, 10.0 * 1852.0)
    f.start(20.0, a, ground=False)
    f.go([a, destination(thr, back, 6.0 * 1852.0), destination(thr, back, 4.0 * 1852.0)],
         [200.0, 170.0, 155.0], alts=[3200.0, 1950.0, 1300.0], ground=False, step=7.0)
    flights.append(f)

    # 4. Arrival on 36C from the south; its reports stop in mid-air.
    f = Flight(4841204, "KLM1394", "E190", "PH-EZX", "BRU", "AMS")
    thr, hdg, back = back_of("36C", "18C")
    a = destination(thr, back, 9.0 * 1852.0)
    f.start(14.0, a, ground=False)
    f.go([a, destination(thr, back, 7.5 * 1852.0)], [180.0, 175.0], alts=[2900.0, 2450.0], ground=False,
         step=6.0)
    flights.append(f)

    # 5. Departure from 24, climbing south-west, then a left turn south.
    f = Flight(4841205, "KLM1001", "B738", "PH-BXE", "AMS", "MAD")
    thr, hdg, _ = back_of("24", "06")
    a = destination(RUNWAYS["06"], hdg, 1852.0)
    b = destination(a, hdg, 3.0 * 1852.0)
    arc = [b]
    for k in range(1, 4):
        arc.append(destination(arc[-1], (hdg - 20.0 * k) % 360.0, 1500.0))
    f.start(18.0, a, ground=False)
    f.go([a] + arc + [destination(arc[-1], (hdg - 60.0) % 360.0, 2.0 * 1852.0)],
         [165.0, 205.0, 212.0, 218.0, 224.0, 240.0], alts=[900.0, 2900.0, 3300.0, 3700.0, 4100.0, 5000.0],
         ground=False, step=7.0)
    flights.append(f)

    # 6. Departure from 36L, climbing north, then a right turn to the east.
    f = Flight(4841206, "DLH2307", "A20N", "D-AINQ", "AMS", "FRA")
    thr, hdg, _ = back_of("36L", "18R")
    a = destination(RUNWAYS["18R"], hdg, 0.8 * 1852.0)
    b = destination(a, hdg, 2.5 * 1852.0)
    arc = [b]
    for k in range(1, 5):
        arc.append(destination(arc[-1], (hdg + 20.0 * k) % 360.0, 1400.0))
    f.start(24.0, a, ground=False)
    f.go([a] + arc + [destination(arc[-1], (hdg + 90.0) % 360.0, 2.5 * 1852.0)],
         [160.0, 200.0, 205.0, 210.0, 215.0, 220.0, 240.0],
         alts=[800.0, 2600.0, 2900.0, 3200.0, 3500.0, 3800.0, 5000.0], ground=False, step=7.0)
    flights.append(f)

    # 7. Departure from 09, climbing straight out to the east.
    f = Flight(4841207, "KLM1421", "B77W", "PH-BVB", "AMS", "DXB")
    thr, hdg, _ = back_of("09", "27")
    a = destination(RUNWAYS["27"], hdg, 0.6 * 1852.0)
    f.start(30.0, a, ground=False)
    f.go([a, destination(a, hdg, 3.0 * 1852.0), destination(a, hdg, 6.5 * 1852.0)], [170.0, 215.0, 245.0],
         alts=[700.0, 2700.0, 4800.0], ground=False, step=7.0)
    flights.append(f)

    # 8. An overflight at 10000 ft west of the field, level.
    f = Flight(4841208, "SAS1551", "A20N", "SE-ROH", "CPH", "CDG")
    a = destination(ARP, 230.0, 9.0 * 1852.0)
    f.start(22.0, a, ground=False)
    f.go([a, destination(a, 10.0, 8.0 * 1852.0)], [250.0, 250.0], alts=[10000.0, 10000.0], ground=False,
         step=8.0)
    flights.append(f)

    # 9. A business jet in a holding turn north-east of the field: a leg,
    #    then round half a circle.
    f = Flight(4841209, "NJE512K", "C68A", "CS-PHB", "LTN", "AMS")
    a = destination(ARP, 45.0, 9.0 * 1852.0)
    leg = destination(a, 135.0, 2.0 * 1852.0)
    centre = destination(leg, 225.0, 2500.0)
    ring = [destination(centre, (45.0 + 30.0 * k) % 360.0, 2500.0) for k in range(1, 7)]
    f.start(34.0, a, ground=False)
    f.go([a, leg] + ring + [destination(ring[-1], 315.0, 1.5 * 1852.0)], [200.0] * 9, alts=[6000.0] * 9,
         ground=False, step=7.0)
    flights.append(f)

    # 10. A heavy arrival far out for 18C, from the north.
    f = Flight(4841210, "CPA270", "B77W", "B-KQM", "HKG", "AMS")
    thr, hdg, back = back_of("18C", "36C")
    a = destination(thr, back, 13.0 * 1852.0)
    f.start(40.0, a, ground=False)
    f.go([a, destination(thr, back, 9.0 * 1852.0), destination(thr, back, 7.5 * 1852.0)], [220.0, 190.0, 180.0],
         alts=[4000.0, 2800.0, 2400.0], ground=False, step=7.0)
    flights.append(f)

    # The recording ends at 120 s, with most of the flights still going.
    events = []
    for n, fl in enumerate(flights):
        for t, line in fl.lines(n + 1):
            if t <= 120.0:
                events.append({"t": round(t, 2), "udp": "traffic", "text": line})
    for k in range(0, 12):
        events.append({"t": k * 10.0 + 0.5, "udp": "weather", "text": weather_text(1016)})
    events.sort(key=lambda e: e["t"])
    return {
        "description": "EHAM airborne: arrivals, departures, an overflight and a holding turn within 15 nm",
        "airport": "EHAM",
        "timestampField": 14,
        "duration": max(e["t"] for e in events),
        "events": events,
    }


def build_short():
    """A few seconds of airborne traffic (all within 40 nm of EHAM), weather and
    lines the program must drop, for the loopback tests. The lines' times run
    five times faster than their timestamps."""
    events = []
    airborne = []
    for n, (hexid, cs, typ, reg, brg, alt) in enumerate([
        (4735001, "KLM601", "B77W", "PH-BVA", 30.0, 12000.0),
        (4735002, "KLM1234", "B738", "PH-BXC", 120.0, 8000.0),
        (4735003, "TRA6001", "B738", "PH-HZA", 210.0, 15000.0),
    ]):
        f = Flight(hexid, cs, typ, reg, "AMS", "JFK")
        a = destination(ARP, brg, 15000.0)
        track = (brg + 90.0) % 360.0
        f.start(5.2 + n * 0.1, a, ground=False)
        f.go([a, destination(a, track, 12000.0)], [300.0, 300.0], alts=[alt, alt], ground=False, step=5.0)
        airborne.append((f, f.reports()))
    for n, (f, reports) in enumerate(airborne):
        for t, line in f.lines(n + 1, reports):
            events.append({"t": round(t / 5.0, 2), "udp": "traffic", "text": line})
    far = Flight(4735009, "UAL88", "B763", "N671UA", "EWR", "AMS")
    events.append({"t": 0.6, "udp": "traffic",
                   "text": traffic_line(far, far.single(1.0, destination(ARP, 270.0, 200000.0), 480.0, 90.0, 35000.0,
                                                        False), 9)})
    events.append({"t": 0.7, "udp": "traffic", "text": "RTTFC,4735010,52.3,4.7,3000"})
    first, first_reports = airborne[0]
    events.append({"t": 0.8, "udp": "traffic", "text": traffic_line(first, first_reports[0], 1)
                   .replace(",4735001,", ",ABC,", 1)})
    events.append({"t": 0.1, "udp": "weather", "text": weather_text(1016)})
    events.append({"t": 1.1, "udp": "weather", "text": json.dumps({"ICAO": "EHAM", "QNH": 2992})})
    events.sort(key=lambda e: e["t"])
    return {"description": "loopback test traffic near EHAM", "airport": "EHAM", "timestampField": 14,
            "duration": max(e["t"] for e in events), "events": events}


def report_of_line(fields):
    return dict(t=float(fields[14]), lat=float(fields[2]), lon=float(fields[3]), alt=float(fields[4]),
                vs=float(fields[5]), ground=fields[6] == "1", track=float(fields[7]), gs=float(fields[8]))


def check(scenario):
    """Fails when two reports of one target break the spacing rules or
    disagree with the motion between them; a datagram that repeats the one
    before word for word is no new report. Returns the worst disagreements
    (speed fraction, track degrees, vertical speed fraction)."""
    by = {}
    last = {}
    for e in scenario["events"]:
        if e["udp"] != "traffic":
            continue
        f = e["text"].split(",")
        if len(f) < 29 or not f[1].isdigit() or last.get(f[1]) == e["text"]:
            continue
        last[f[1]] = e["text"]
        by.setdefault(int(f[1]), []).append(f)
    worst = [0.0, 0.0, 0.0]
    for hexid, lines in by.items():
        reports = [report_of_line(f) for f in lines]
        for a, b in zip(reports, reports[1:]):
            problems = []
            fault = spacing_fault(a, b)
            if fault:
                problems.append(fault)
            speed, track, vertical = disagreement(a, b)
            worst = [max(worst[0], speed), max(worst[1], track or 0.0), max(worst[2], vertical or 0.0)]
            if speed > CHECK_SPEED_TOLERANCE:
                problems.append(f"distance over time is {speed * 100:.1f}% off the ground speeds")
            if track is not None and track > CHECK_TRACK_TOLERANCE:
                problems.append(f"bearing is {track:.1f} degrees off the tracks")
            if vertical is not None and vertical > CHECK_SPEED_TOLERANCE:
                problems.append(f"climb over time is {vertical * 100:.1f}% off the vertical speeds")
            if problems:
                raise RuntimeError(f"{hexid} at {b['t']:.2f}: {', '.join(problems)}")
    return worst


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=os.path.normpath(os.path.join(here, "../../../data/reference")))
    parser.add_argument("--out", default=here)
    args = parser.parse_args()
    for name, scenario in (("demo.json", build_demo(args.data)), ("short.json", build_short()),
                           ("park.json", build_park(args.data)),
                           ("airborne.json", build_airborne())):
        speed, track, vertical = check(scenario)
        path = os.path.join(args.out, name)
        with open(path + ".tmp", "w") as f:
            json.dump(scenario, f, indent=1)
            f.write("\n")
        os.replace(path + ".tmp", path)
        print(f"{path}: {len(scenario['events'])} events, {scenario['duration']:.0f} s; worst disagreement: "
              f"speed {speed * 100:.2f}%, track {track:.2f} deg, vertical speed {vertical * 100:.2f}%")


if __name__ == "__main__":
    main()
