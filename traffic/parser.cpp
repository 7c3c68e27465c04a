// Parsing and filtering one traffic line into a TrafficRecord.
#include "traffic/parser.h"

#include "foundation/status.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/timeutil.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace twk {

// Turns one comma-separated text line into a TrafficRecord, or drops it with a LineOutcome that
// names the reason. The receiver's onData cuts the datagram into views, and processLine reads them
// in a fixed order of steps, where later filters rely on what earlier steps wrote into the reused
// working record. The views last no longer than the datagram's text, so what must outlive the call
// is copied. A record that passes leaves through trafficQueue under trafficMutex, the lock that
// also guards the two flags deciding whether it may be queued.
TrafficReceiver trafficReceiver;

std::mutex trafficMutex;
std::deque<TrafficRecord> trafficQueue;
bool trafficAccepted = false;
std::atomic<std::int32_t> tickCount{0};

bool trafficLinkLost = false;

void gf_setTrafficAccepted(bool accepted)
{
    std::lock_guard lock(trafficMutex);
    trafficAccepted = accepted;
}

// The flag and the clearing share one lock hold. processLine tests the flag and pushes under the
// same mutex, so no record can slip into the queue between the two steps.
void gf_setTrafficLinkLost(bool lost)
{
    std::lock_guard lock(trafficMutex);
    trafficLinkLost = lost;
    if (lost)
        trafficQueue.clear();
}

namespace {

constexpr double lf_twoPi = 6.283185307179586;
constexpr double lf_degToRad = 0.017453292519943295;
constexpr double lf_radToDeg = 57.29577951308232;
constexpr double lf_groundGateNm = 5.0;

// Field indexes of the line.
enum Field : std::size_t {
    fHexid = 1,
    fLat = 2,
    fLon = 3,
    fAltitude = 4,
    fVerticalSpeed = 5,
    fTrack = 7,
    fGroundSpeed = 8,
    fCallsign = 9,
    fType = 10,
    fRegistration = 11,
    fOrigin = 12,
    fDestination = 13,
    fTimestamp = 14,
    fSource = 15,
    fMessageType = 17,
    fTrueAirspeed = 20,
    fRoll = 23,
    fTrueHeading = 25,
    // Highest index read by name, and the reason minTrafficFields is 29; a higher index added here
    // needs that limit raised too. The checksum has no entry because it is taken from the last
    // field, wherever that falls.
    fCategory = 28,
};

// Plain decimal from the first character: no blanks, no '+', no exponent;
// text after the number is ignored. Infinities and NaN are refused.
bool lf_parseDouble(std::string_view text, double& value)
{
    if (text.empty())
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value,
                                        std::chars_format::fixed);
    // from_chars can accept "inf" and "nan" as text, hence the finite test. An exponent is left
    // unread as trailing text, so "1e5" gives 1. Callers may use value only after true.
    return result.ec == std::errc() && std::isfinite(value);
}

bool lf_parseUnsigned(std::string_view text, std::uint32_t& value)
{
    if (text.empty())
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc();
}

double lf_doubleOrThrow(std::string_view text, int code, std::string_view prefix)
{
    double value = 0.0;
    if (!lf_parseDouble(text, value))
        throw SysErrorException(code, std::string(prefix) + std::string(text));
    return value;
}

std::string lf_textOrEmpty(std::string_view field)
{
    return field == "null" ? std::string() : std::string(field);
}

double lf_defaultAirspeed(double altitude)
{
    if (altitude <= 2000.0)
        return 180.0;
    if (altitude <= 5000.0)
        return 220.0;
    if (altitude <= 10000.0)
        return 250.0;
    if (altitude <= 20000.0)
        return 350.0;
    return 430.0;
}

// Parse failures carry their code out of the SysErrorException text
// ("sys error {code}: ...").
int lf_codeOf(const SysErrorException& error)
{
    const std::string_view text = error.what();
    constexpr std::string_view head = "sys error ";
    int code = 0;
    // The number ends at the colon, so "sys error 742: lat:x" gives 742. Text without the expected
    // head leaves code at 0.
    if (text.substr(0, head.size()) == head)
        std::from_chars(text.data() + head.size(), text.data() + text.size(), code);
    return code;
}

} // namespace

// Stores views, not copies, so the result is valid only while the datagram's text is. "a,,b,"
// gives "a", "" and "b"; an empty datagram gives no fields.
void lf_splitFields(std::string_view datagram, std::vector<std::string_view>& fields)
{
    fields.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = datagram.find(',', start);
        if (comma == std::string_view::npos)
            break;
        fields.push_back(datagram.substr(start, comma - start));
        start = comma + 1;
    }
    if (start < datagram.size())
        fields.push_back(datagram.substr(start));
}

TrafficReceiver::TrafficReceiver()
{
    fields.reserve(64);
}

void TrafficReceiver::onData()
{
    if (datagram.find(" VEH") != std::string_view::npos) {
        lastOutcome = LineOutcome::vehicle;
        return;
    }
    lf_splitFields(datagram, fields);
    processLine();
}

void TrafficReceiver::onStopped()
{
    mainWindow.readerLamps.traffic = lampStopped;
    mainWindow.invalidateStatus();
    gf_log("Traffic Reader has stopped");
}

bool TrafficReceiver::lf_checkRegistration()
{
    const std::string_view field = fields[fRegistration];
    if (field == "null" || field.size() > 12)
        record.registration.clear();
    else
        record.registration.assign(field);
    return !(record.registration.empty() && fields[fSource] == "F");
}

// Needs record.type, so processLine fills the type first. An empty category passes at once and the
// type is then not looked at: type "SERV" is dropped with category "A3" but kept with an empty
// one.
bool TrafficReceiver::lf_checkCategory()
{
    const std::string_view category = fields[fCategory];
    if (category.empty())
        return true;
    if (category == "B1" || category == "B2" || category == "B4" || category == "C1" || category == "C2")
        return false;
    const std::string& type = record.type;
    if (type.empty())
        return true;
    return !(type.size() > 4 || type == "GRND" || type == "GLID" || type == "SERV" || type == "BALL"
             || type == "PARA" || type == "SHIP");
}

// The tow test comes before the '@' test and leaves the callsign in place, because processLine
// looks at that prefix again to tell towCallsign from bannedCallsign. A callsign with '@' is
// blanked, not refused; the line can then survive only on its registration.
bool TrafficReceiver::lf_checkCallsign()
{
    const std::string_view field = fields[fCallsign];
    if (field == "null")
        record.callsign.clear();
    else
        record.callsign.assign(field);
    if (record.callsign.starts_with("TOW "))
        return false;
    if (record.callsign.find('@') != std::string::npos)
        record.callsign.clear();
    return record.callsign != "ERARMTR0";
}

void TrafficReceiver::setParkAirportPosition(const LatLon& position)
{
    parkAirportPoint.store(position);
}

// nullopt is a valid state, for instance while only the position is known; processLine then takes
// -1000 as the elevation, which keeps its near-ground test from matching a positive altitude.
void TrafficReceiver::setReferenceElevation(std::optional<double> elevationFeet)
{
    referenceElevation.store(elevationFeet);
}

void TrafficReceiver::setParkAirport(const LatLon& position, double elevationFeet)
{
    setParkAirportPosition(position);
    setReferenceElevation(elevationFeet);
}

void TrafficReceiver::clearParkAirport()
{
    parkAirportPoint.store(std::nullopt);
    referenceElevation.store(std::nullopt);
}

std::set<std::string> TrafficReceiver::takeSeenCallsigns()
{
    std::set<std::string> taken;
    std::lock_guard lock(seenCallsignsMutex);
    taken.swap(seenCallsigns);
    return taken;
}

void TrafficReceiver::clearSeenCallsigns()
{
    std::lock_guard lock(seenCallsignsMutex);
    seenCallsigns.clear();
}

// Each early return sets lastOutcome first, and each throw ends in a handler at the bottom that
// does so. lastErrorCode is written only for a fieldError, so after another outcome it still holds
// an older code.
void TrafficReceiver::processLine()
{
    try {
        // 1. a fresh record
        record = TrafficRecord{};
        // The line carries no field count: a short line is dropped before
        // any field is read.
        if (fields.size() < minTrafficFields) {
            lastOutcome = LineOutcome::tooFewFields;
            return;
        }

        // 2. timestamp, seconds (milliseconds above the threshold)
        double timestamp = lf_doubleOrThrow(fields[fTimestamp], 741, "timestamp:");
        if (timestamp > millisecondTimestampThreshold)
            timestamp /= 1000.0;
        record.timestamp = timestamp;
        // Stored before the filters run, so a line that is dropped further down still moves the
        // program clock on.
        latestTrafficTimestamp.store(timestamp);

        // 3.
        if (!lf_checkRegistration()) {
            lastOutcome = LineOutcome::noRegistrationFlarm;
            return;
        }

        // 4., 5. position
        record.lat = lf_doubleOrThrow(fields[fLat], 742, "lat:");
        record.lon = lf_doubleOrThrow(fields[fLon], 743, "lon:");
        const LatLon position{record.lat, record.lon};
        if (record.lat < -90.0 || record.lat > 90.0 || record.lon < -180.0 || record.lon > 180.0
            || !gf_isValidPosition(position))
            throw SysErrorException(744, "lalo:" + gf_latLonText(position));

        // 6. range gate
        if (gf_distanceNm(referencePoint.load(), position) > lateralRangeNm) {
            lastOutcome = LineOutcome::outOfRange;
            return;
        }

        // 7. callsigns seen in range, for the static parking
        if (collectCallsigns.load()) {
            // Reads the raw field, since record.callsign is not filled until step 14. Collecting
            // here means that a line dropped later, by its category or the ground gate for
            // example, has still contributed its callsign; the set absorbs repeats.
            const std::string_view callsign = fields[fCallsign];
            if (!callsign.empty() && callsign != "null" && callsign.find('@') == std::string_view::npos) {
                std::lock_guard lock(seenCallsignsMutex);
                seenCallsigns.emplace(callsign);
            }
        }

        // 8., 9. type and emitter category
        record.operatorCode.clear();
        {
            const std::string_view type = fields[fType];
            if (type == "null" || type == "0" || type == "ZZZZ")
                record.type.clear();
            else
                record.type.assign(type);
        }
        if (!lf_checkCategory()) {
            lastOutcome = LineOutcome::category;
            return;
        }

        // 10. true heading, only from ADS-B
        record.trueHeading.reset();
        record.headingKnown = 0;
        if (fields[fMessageType] == "adsb_icao") {
            const double heading = lf_doubleOrThrow(fields[fTrueHeading], 745, "true heading:");
            if (heading > 360.0)
                throw SysErrorException(746, fmt::format("true heading:{:.2F}", heading));
            // North is stored as a full turn, not 0, so the fallback in step 17 yields a track of
            // 360 instead of 0. A heading of 90 is stored as about 1.571, and a negative one
            // leaves the heading unknown without an error.
            if (heading == 0.0) {
                record.trueHeading = lf_twoPi;
                record.headingKnown = 1;
            } else if (heading > 0.0) {
                record.trueHeading = heading * lf_degToRad;
                record.headingKnown = 1;
            }
        }

        // 11. hexid; numbers up to 10000 are the ids of static aircraft
        if (!lf_parseUnsigned(fields[fHexid], record.hexid))
            throw SysErrorException(640, "hexid incorrect" + std::string(fields[fHexid]));
        if (record.hexid <= 10000) {
            lastOutcome = LineOutcome::staticHexid;
            return;
        }

        // 12. ground speed
        record.groundSpeed = lf_doubleOrThrow(fields[fGroundSpeed], 747, "gs:");

        // 13. altitude, normalised to 0 on the ground
        double altitude = 0.0;
        if (!lf_parseDouble(fields[fAltitude], altitude))
            throw SysErrorException(641, fmt::format("altitude {} incorrect, from: {}", fields[fAltitude],
                                                     datagram));
        const double speed = record.groundSpeed;
        if (altitude <= 0.0) {
            altitude = 0.0;
        } else if (altitude < 14000.0) {
            const double elevation = referenceElevation.load().value_or(-1000.0);
            const double d = altitude - elevation;
            // The slower the aircraft, the higher above the elevation it may be and still count as
            // on the ground. With an elevation of 500, an altitude of 580 gives d = 80: at speed
            // 75 the second pair matches and the altitude becomes 0, at speed 100 none does and
            // 580 stays.
            if (d <= 0.0 || (d <= 45.0 && speed <= 120.0) || (d <= 90.0 && speed <= 80.0)
                || (d <= 120.0 && speed <= 43.0))
                altitude = 0.0;
        }
        if (altitude > 0.0 && speed <= 35.0)
            altitude = 0.0;
        record.altitude = altitude;
        record.airborne = altitude != 0.0 ? 1 : 0;

        // 14., 15. callsign, and an identity at all
        if (!lf_checkCallsign()) {
            lastOutcome = record.callsign.starts_with("TOW ") ? LineOutcome::towCallsign
                                                              : LineOutcome::bannedCallsign;
            return;
        }
        if (record.registration.empty() && record.callsign.empty()) {
            lastOutcome = LineOutcome::noIdentity;
            return;
        }

        // 16. ground reports only near the park airport
        if (!record.airborne) {
            // One loaded copy serves both the test and the distance, so clearing the park airport
            // from another thread cannot empty it in between. With no park airport, no ground
            // report passes.
            const std::optional<LatLon> park = parkAirportPoint.load();
            if (!park || gf_distanceNm(*park, position) > lf_groundGateNm) {
                lastOutcome = LineOutcome::groundGate;
                return;
            }
        }

        // 17. track
        if (fields[fTrack].empty()) {
            record.track = 0.0;
        } else {
            double track = 0.0;
            if (!lf_parseDouble(fields[fTrack], track))
                throw SysErrorException(648, "track incorrect " + std::string(fields[fTrack]));
            record.track = track;
        }
        // A track of 0 counts as missing, whether the field was empty or read 0. The heading is
        // kept in radians and the track in degrees, hence the conversion.
        if (record.track == 0.0 && record.trueHeading)
            record.track = *record.trueHeading * lf_radToDeg;

        // 18. - 20.
        record.verticalSpeed = lf_doubleOrThrow(fields[fVerticalSpeed], 748, "vs:");
        record.origin = lf_textOrEmpty(fields[fOrigin]);
        record.destination = lf_textOrEmpty(fields[fDestination]);
        // The last field by position, not by index, so extra fields do not matter. As the splitter
        // adds nothing for a trailing comma, a line ending in "1234," still gives 1234.
        if (!lf_parseUnsigned(fields.back(), record.checksum))
            throw SysErrorException(749, "checksum:" + std::string(fields.back()));

        // 21. roll, airborne only; -1 and 0 mean none
        record.roll.reset();
        if (record.airborne) {
            // Sign and unit both change: 10 becomes about -0.175. On the ground the field is not
            // parsed, so unreadable text there is no error.
            const double roll = lf_doubleOrThrow(fields[fRoll], 750, "roll:");
            if (roll != -1.0 && roll != 0.0)
                record.roll = -roll * lf_degToRad;
        }

        // 22. true airspeed, defaulted by altitude
        double airspeed = 0.0;
        if (!lf_parseDouble(fields[fTrueAirspeed], airspeed))
            throw SysErrorException(691, "TAS incorrect" + std::string(fields[fTrueAirspeed]));
        // -1 stands for no value: at altitude 8000 it becomes 250. Text that does not parse has
        // already raised an error and gets no default.
        record.trueAirspeed = airspeed == -1.0 ? lf_defaultAirspeed(record.altitude) : airspeed;

        // 23., 24.
        record.stationary = 0;
        {
            // Flags, due tick and push sit under one lock, so acceptance cannot be withdrawn
            // between the test and the push. At tick 12000 the copy is due at 15000; the working
            // record stays with the receiver.
            std::lock_guard lock(trafficMutex);
            if (trafficAccepted && !trafficLinkLost) {
                record.dueTick = tickCount.load() + trafficDelayTicks;
                trafficQueue.push_back(record);
                lastOutcome = LineOutcome::queued;
            } else {
                lastOutcome = LineOutcome::notAccepted;
            }
        }
    } catch (const SysErrorException& error) {
        lastOutcome = LineOutcome::fieldError;
        lastErrorCode = lf_codeOf(error);
    } catch (const std::exception& error) {
        lastOutcome = LineOutcome::otherError;
        gf_log(fmt::format("exception in processLine: {}", error.what()));
    }
}

} // namespace twk
