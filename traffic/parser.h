#pragma once
// The traffic line parser: every traffic datagram is one line of
// comma-separated fields. The traffic receiver splits it, parses and filters
// it into its working TrafficRecord, stamps the record with the tick at
// which it is due and queues a copy for the traffic manager. Everything in
// the receiver runs on the TrafficReader thread, except the shared values
// below, which other threads write.
#include "foundation/geometry.h"
#include "traffic/readers.h"
#include "traffic/records.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

// A value written by one thread and read whole by another.
template <class T>
class SharedValue {
public:
    SharedValue() = default;
    explicit SharedValue(T value) : value_(std::move(value)) {}
    T load() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void store(T value)
    {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    SharedValue& operator=(T value)
    {
        store(std::move(value));
        return *this;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// A line is shown this many ticks after it arrived (30 s).
inline constexpr std::int32_t trafficDelayTicks = 3000;
// The parser reads fields 0..28; shorter lines are dropped.
inline constexpr std::size_t minTrafficFields = 29;
// Above this a timestamp is in milliseconds.
inline constexpr double millisecondTimestampThreshold = 171644617100.79;

// Why the last line produced no record (kept for the tests and the
// benchmarks; the parser itself never reports a dropped line).
enum class LineOutcome {
    queued,
    notAccepted,   // parsed, but the manager does not accept traffic
    vehicle,       // " VEH" in the datagram
    tooFewFields,
    fieldError,    // a field did not parse: see lastErrorCode
    otherError,    // any other exception, logged
    noRegistrationFlarm,
    outOfRange,
    category,
    staticHexid,
    towCallsign,
    bannedCallsign,
    noIdentity,
    groundGate,
};

class TrafficReceiver : public UdpReceiver {
public:
    TrafficReceiver();

    // Ignores datagrams with " VEH"; otherwise splits and parses.
    void onData() override;
    // Traffic lamp 3, repaint, "Traffic Reader has stopped".
    void onStopped() override;

    // Parses `fields` (of `datagram`) into `record` and queues a copy, or
    // drops the line. Never throws.
    void processLine();

    // The filters of the line; false drops it.
    bool lf_checkRegistration();
    bool lf_checkCategory();
    bool lf_checkCallsign();

    // The park airport as the ground gate and the altitude normalisation
    // see it. Choosing a park airport opens the gate around its position;
    // loading its parking file gives the elevation; clearing the park
    // airport, or the traffic manager's reset, clears both.
    void setParkAirportPosition(const LatLon& position);
    void setReferenceElevation(std::optional<double> elevationFeet);
    // Both at once.
    void setParkAirport(const LatLon& position, double elevationFeet);
    void clearParkAirport();

    // The static parking side's hand-over of the collected callsigns: takes
    // the set and leaves it empty. Never overlaps an insertion.
    std::set<std::string> takeSeenCallsigns();
    void clearSeenCallsigns();

    TrafficRecord record;
    std::set<std::string> seenCallsigns; // under seenCallsignsMutex
    std::mutex seenCallsignsMutex;
    std::vector<std::string_view> fields;
    SharedValue<LatLon> referencePoint;
    SharedValue<std::optional<double>> referenceElevation; // feet
    SharedValue<std::optional<LatLon>> parkAirportPoint;   // set while there is a park airport
    std::atomic<bool> collectCallsigns{false};

    LineOutcome lastOutcome = LineOutcome::queued;
    int lastErrorCode = 0; // code of the last field error
};

// Cuts the datagram at every ','; empty fields are kept, a trailing comma
// adds none.
void lf_splitFields(std::string_view datagram, std::vector<std::string_view>& fields);

extern TrafficReceiver trafficReceiver;

// The queue from the reader to the manager, and whether the manager accepts
// traffic; both under trafficMutex.
extern std::mutex trafficMutex;
extern std::deque<TrafficRecord> trafficQueue;
extern bool trafficAccepted;
// Sets trafficAccepted under trafficMutex.
void gf_setTrafficAccepted(bool accepted);
// Set while the RealTraffic link on this PC is lost, under trafficMutex: the
// live aircraft went with the link, and what the receiver gets until
// RealTraffic is back is not queued, so none is shown again meanwhile.
extern bool trafficLinkLost;
// Sets trafficLinkLost; a lost link also drops what is queued.
void gf_setTrafficLinkLost(bool lost);

// The traffic manager's tick counter (one tick = 10 ms while a flight runs),
// written by the main loop and read by the reader for the due tick.
extern std::atomic<std::int32_t> tickCount;

} // namespace twk
