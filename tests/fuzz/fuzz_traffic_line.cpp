// One traffic datagram handed to the traffic receiver as its receive loop
// hands it on: split, parsed, filtered and queued. A queued record must keep
// the parser's promises.
#include "fuzzing.h"

#include "foundation/geometry.h"
#include "foundation/settings.h"
#include "traffic/parser.h"
#include "traffic/readers.h"
#include "traffic/rtlink.h"

#include <cmath>
#include <mutex>

namespace {

using namespace twk;
using fuzz::require;

const LatLon lf_eham{52.308601, 4.76389};

// Traffic around the user's airport, which is the park airport, with every
// optional step of the parser switched on.
bool lf_setUp()
{
    rtLocal = true; // no repeat suppression: every datagram is parsed
    gf_setLateralRange(40);
    trafficReceiver.referencePoint.store(lf_eham);
    trafficReceiver.setParkAirport(lf_eham, -11.0);
    trafficReceiver.collectCallsigns = true;
    gf_setTrafficAccepted(true);
    return true;
}

void lf_checkRecord(const TrafficRecord& record)
{
    require(record.hexid > 10000, "hexid above 10000");
    require(std::isfinite(record.timestamp), "finite timestamp");
    require(std::isfinite(record.lat) && std::isfinite(record.lon) && std::fabs(record.lat) <= 90.0
                && std::fabs(record.lon) <= 180.0,
            "position on the globe");
    require(gf_distanceNm(lf_eham, {record.lat, record.lon}) <= lateralRangeNm.load(), "position in range");
    require(std::isfinite(record.altitude) && record.altitude >= 0.0, "altitude 0 or above");
    require((record.airborne != 0) == (record.altitude != 0.0), "airborne exactly when above 0");
    require(record.airborne != 0 || gf_distanceNm(lf_eham, {record.lat, record.lon}) <= 5.0,
            "ground reports near the park airport");
    require(std::isfinite(record.groundSpeed) && std::isfinite(record.track) && std::isfinite(record.verticalSpeed)
                && std::isfinite(record.trueAirspeed),
            "finite motion");
    require(!record.trueHeading || (*record.trueHeading > 0.0 && *record.trueHeading <= 6.2831853071795865),
            "true heading in (0, 2pi]");
    require(!record.roll || std::isfinite(*record.roll), "finite roll");
    require(record.registration.size() <= 12, "registration of at most 12 characters");
    require(!record.registration.empty() || !record.callsign.empty(), "an identity");
    require(record.callsign.find('@') == std::string::npos && !record.callsign.starts_with("TOW "),
            "no towed or placeholder callsign");
    (void)record.summaryText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = lf_setUp();
    (void)ready;
    // The receive loop drops a datagram that fills its whole buffer.
    if (size >= udpBufferSize)
        return 0;
    trafficReceiver.deliver(reinterpret_cast<const char*>(data), size);
    std::deque<TrafficRecord> queued;
    {
        std::lock_guard lock(trafficMutex);
        queued.swap(trafficQueue);
    }
    require(queued.size() <= 1, "at most one record a line");
    for (const TrafficRecord& record : queued)
        lf_checkRecord(record);
    trafficReceiver.clearSeenCallsigns();
    return 0;
}
