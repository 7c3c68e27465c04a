// The RealTraffic stand-in's scenarios move their traffic as the reports say:
// between two consecutive reports of one target, the distance over the time
// agrees with the two ground speeds, the bearing with the two tracks and the
// climb with the two vertical speeds. How closely the AI aircraft follow
// their reports is measured against these scenarios, so a report whose
// numbers do not fit the motion would be counted against the program.
#include "foundation/geometry.h"
#include "foundation/strings.h"

#include "support/testing.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace twk {
namespace {

namespace fs = std::filesystem;

constexpr double metresPerNm = 1852.0;
constexpr double feetPerMetre = 1.0 / 0.3048;
constexpr double twoPi = 6.283185307179586;

// How closely two consecutive reports must agree with the motion between
// them.
constexpr double speedTolerance = 0.05;    // of the mean ground speed
constexpr double trackToleranceDeg = 3.0;
constexpr double verticalTolerance = 0.05; // of the mean vertical speed (at least 100 ft/min)
// Below this distance the bearing between two reports is not compared: the
// positions are printed to 1e-6 degrees (about 0.1 m), which alone can turn
// the bearing of a shorter pair by more than half a degree, and the program
// takes slow ground reports closer than 20 m as no new position anyway.
constexpr double trackCheckMinMetres = 20.0;

struct Report {
    double t = 0.0; // seconds
    LatLon position;
    double altFt = 0.0;
    double vsFpm = 0.0;
    bool ground = false;
    double trackDeg = 0.0;
    double gsKt = 0.0;
};

struct Disagreement {
    double speed = 0.0;             // fraction of the mean ground speed
    std::optional<double> trackDeg; // none for a pair closer than trackCheckMinMetres
    std::optional<double> vertical; // fraction of the mean vertical speed; none unless both are airborne
};

double lf_wrapRadians(double a)
{
    a = std::fmod(a, twoPi);
    return a < 0.0 ? a + twoPi : a;
}

// How far the motion from report a to report b departs from what the two
// reports say, beyond what their printed precision explains (0.05 kt of
// speed, 0.25 m for the two positions printed to 1e-6 degrees, 1 ft of
// altitude, 0.5 ft/min of vertical speed).
Disagreement lf_disagreement(const Report& a, const Report& b)
{
    const double dt = b.t - a.t;
    const double nm = gf_distanceNm(a.position, b.position);
    Disagreement d;

    // When the speed changes at a constant rate, the distance over the time
    // is the mean of the two speeds.
    const double meanKt = (a.gsKt + b.gsKt) / 2.0;
    const double slackKt = 0.05 + 0.25 / metresPerNm * 3600.0 / dt;
    const double missKt = std::abs(nm * 3600.0 / dt - meanKt) - slackKt;
    d.speed = missKt <= 0.0 ? 0.0 : missKt / std::max(meanKt, 1e-9);

    // On a turn at a constant rate the bearing halves the turn. A report that
    // stands still gives the nose's heading as its track, so then only the
    // moving report's track counts.
    if (nm * metresPerNm >= trackCheckMinMetres) {
        const double ta = a.trackDeg * degToRad;
        const double tb = b.trackDeg * degToRad;
        double expected = tb;
        if (a.gsKt > 0.0 && b.gsKt > 0.0)
            expected = lf_wrapRadians(ta + gf_angleDiff(ta, tb) / 2.0);
        else if (a.gsKt > 0.0)
            expected = ta;
        d.trackDeg = std::abs(gf_angleDiff(expected, a.position.bearingTo(b.position))) * radToDeg;
    }

    if (!a.ground && !b.ground) {
        const double meanFpm = (a.vsFpm + b.vsFpm) / 2.0;
        const double missFpm = std::abs((b.altFt - a.altFt) / dt * 60.0 - meanFpm) - 0.5 - 60.0 / dt;
        d.vertical = missFpm <= 0.0 ? 0.0 : missFpm / std::max(std::abs(meanFpm), 100.0);
    }
    return d;
}

bool lf_agrees(const Disagreement& d)
{
    return d.speed <= speedTolerance && d.trackDeg.value_or(0.0) <= trackToleranceDeg
        && d.vertical.value_or(0.0) <= verticalTolerance;
}

std::optional<double> lf_number(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The traffic reports of a scenario by target (hexid), in the order played.
// Lines the program refuses on purpose (a faulty hexid or number, too few
// fields) are no report, and neither is a datagram that repeats the one
// before word for word.
std::map<std::string, std::vector<Report>> lf_reportsByTarget(const nlohmann::json& scenario)
{
    const std::size_t timeField = scenario.value("timestampField", 14u);
    std::map<std::string, std::vector<Report>> targets;
    std::map<std::string, std::string> lastLine;
    for (const nlohmann::json& event : scenario.at("events")) {
        if (event.value("udp", "") != "traffic")
            continue;
        const std::string line = event.at("text").get<std::string>();
        const std::vector<std::string> fields = gf_splitComma(line);
        if (fields.size() <= std::max<std::size_t>(timeField, 8) || fields[1].empty()
            || fields[1].find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::optional<double> t = lf_number(fields[timeField]);
        const std::optional<double> lat = lf_number(fields[2]);
        const std::optional<double> lon = lf_number(fields[3]);
        const std::optional<double> alt = lf_number(fields[4]);
        const std::optional<double> vs = lf_number(fields[5]);
        const std::optional<double> track = lf_number(fields[7]);
        const std::optional<double> gs = lf_number(fields[8]);
        if (!t || !lat || !lon || !alt || !vs || !track || !gs)
            continue;
        std::string& last = lastLine[fields[1]];
        if (last == line)
            continue;
        last = line;
        targets[fields[1]].push_back({*t, {*lat, *lon}, *alt, *vs, fields[6] == "1", *track, *gs});
    }
    return targets;
}

// --- the measure itself --------------------------------------------------------

struct PairCase {
    const char* name;
    double gsA, trackA, gsB, trackB; // kt, degrees
    double seconds;
    double metres, bearingDeg; // where b lies from a
    bool agrees;
    bool ground = false;
    double vsA = 0.0, vsB = 0.0, climbFt = 0.0;
};

TEST(ScenarioAgreementTest, TableOfPairs)
{
    constexpr double ms = 0.514444444; // m/s per kt
    const std::vector<PairCase> cases = {
        {"straight at a constant speed", 250, 90, 250, 90, 10, 250 * ms * 10, 90, true},
        {"speeding up at a constant rate: the mean speed", 100, 90, 140, 90, 10, 120 * ms * 10, 90, true},
        {"moved at the later report's speed", 100, 90, 140, 90, 10, 140 * ms * 10, 90, false},
        {"moved 4% slower than reported", 250, 90, 250, 90, 10, 240 * ms * 10, 90, true},
        {"moved 6% slower than reported", 250, 90, 250, 90, 10, 235 * ms * 10, 90, false},
        {"a turn at a constant rate: the bearing halves it", 150, 80, 150, 100, 8, 150 * ms * 8, 90, true},
        {"bearing 4 degrees off a straight track", 150, 90, 150, 90, 8, 150 * ms * 8, 94, false},
        {"bearing outside the turn", 150, 80, 150, 100, 8, 150 * ms * 8, 104, false},
        {"push-back start: the standing report's track is its nose", 0, 240, 3, 60, 30, 1.5 * ms * 30, 60, true,
         true},
        {"push-back start moving along the nose", 0, 240, 3, 60, 30, 1.5 * ms * 30, 240, false, true},
        {"pair closer than 20 m: the bearing is not compared", 5, 90, 5, 90, 3, 5 * ms * 3, 150, true, true},
        {"standing still", 0, 240, 0, 240, 20, 0, 0, true, true},
        {"creeping while it reports 0 kt", 0, 240, 0, 240, 20, 10, 240, false, true},
        {"climbing as reported", 250, 90, 250, 90, 10, 250 * ms * 10, 90, true, false, 2000, 2000, 2000.0 / 6},
        {"climbing twice as fast as reported", 250, 90, 250, 90, 10, 250 * ms * 10, 90, false, false, 2000, 2000,
         4000.0 / 6},
        {"level flight that loses 50 ft", 250, 90, 250, 90, 10, 250 * ms * 10, 90, false, false, 0, 0, -50},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        Report a{100.0, {52.3, 4.76}, c.ground ? 0.0 : 5000.0, c.vsA, c.ground, c.trackA, c.gsA};
        Report b = a;
        b.t += c.seconds;
        b.position = gf_destinationPoint(a.position, c.bearingDeg * degToRad, c.metres * feetPerMetre);
        b.altFt += c.climbFt;
        b.vsFpm = c.vsB;
        b.trackDeg = c.trackB;
        b.gsKt = c.gsB;
        EXPECT_EQ(lf_agrees(lf_disagreement(a, b)), c.agrees);
    }
}

// --- the committed scenarios ----------------------------------------------------

TEST(ScenarioAgreementTest, EveryReportAgreesWithTheMotionToTheNext)
{
    const fs::path folder = fs::path(TWK_SOURCE_DIR) / "tools/rt-standin/scenarios";
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".json")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << folder;

    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const nlohmann::json scenario = nlohmann::json::parse(testing::readFile(file));
        int pairs = 0;
        int faults = 0;
        Disagreement worst;
        worst.trackDeg = 0.0;
        worst.vertical = 0.0;
        std::ostringstream first;
        for (const auto& [hexid, reports] : lf_reportsByTarget(scenario)) {
            for (std::size_t i = 1; i < reports.size(); ++i) {
                const Report& a = reports[i - 1];
                const Report& b = reports[i];
                ASSERT_GT(b.t, a.t) << hexid << " reports out of time order at " << b.t;
                const Disagreement d = lf_disagreement(a, b);
                ++pairs;
                worst.speed = std::max(worst.speed, d.speed);
                worst.trackDeg = std::max(*worst.trackDeg, d.trackDeg.value_or(0.0));
                worst.vertical = std::max(*worst.vertical, d.vertical.value_or(0.0));
                if (lf_agrees(d))
                    continue;
                if (++faults <= 10)
                    first << "\n  " << hexid << " from " << a.t << " s to " << b.t << " s: speed "
                          << d.speed * 100.0 << "% off, track " << d.trackDeg.value_or(0.0)
                          << " degrees off, vertical speed " << d.vertical.value_or(0.0) * 100.0 << "% off";
            }
        }
        EXPECT_GT(pairs, 0) << "no target reports twice";
        EXPECT_EQ(faults, 0) << faults << " of " << pairs << " pairs disagree (worst: speed " << worst.speed * 100.0
                             << "%, track " << *worst.trackDeg << " degrees, vertical speed "
                             << *worst.vertical * 100.0 << "%); the first:" << first.str();
    }
}

} // namespace
} // namespace twk
