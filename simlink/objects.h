#pragma once
// Identification of freshly created AI objects and the handlers of the
// simulator's object and exception messages. The create call returns no
// object id: the callsign handed over as tail number comes back as the
// object's ATC ID in the by-type answers and is matched against the creates
// still pending. Everything here runs on the SimClient thread; the manager
// learns the results only through its inbox (simlink/managermessage.h).
#include <SimConnect.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

struct PendingCreate {
    std::uint32_t packetId = 0; // of the create call, named by exception 22
    std::uint32_t id = 0;       // hexid (> 10000) or static id (<= 10000)
    std::string callsign;
};

// The DEF_BY_TYPE block.
struct ByTypeData {
    double altitudeAboveGround = 0.0; // feet
    double groundAltitude = 0.0;      // feet
    std::int64_t onGround = 0;
    char atcId[32] = {};
};
static_assert(sizeof(ByTypeData) == 56);

// The DEF_STATIC_CG block.
struct StaticCgData {
    double staticCgToGround = 0.0; // feet
    double staticPitch = 0.0;      // radians
};

// Both belong to the SimClient thread; order is not kept (an entry taken out
// is replaced by the last one). Emptied at a restart.
extern std::vector<PendingCreate> pendingCreates;
extern std::vector<std::uint32_t> justAddedObjects;

// Object-added (202) and object-removed (203) events for aircraft.
void lf_onObjectAdded(std::uint32_t objectId);
void lf_onObjectRemoved(std::uint32_t objectId);
void lf_onObjectDataByType(const SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE& message, std::size_t size);
// The answer of one object to the by-type request, block already read.
void lf_onByTypeAnswer(std::uint32_t objectId, const ByTypeData& block);
void lf_onStaticCg(std::uint32_t objectId, const StaticCgData& block);
// The id of the first pending create with exactly this callsign, taken out;
// 0 when none.
std::uint32_t lf_takePendingCreate(std::string_view callsign);
void lf_freezeNewObject(std::uint32_t objectId);
std::string lf_formatUnknownObject(std::string_view callsign, std::uint32_t objectId);
// Throws UserErrorException 95 on a version mismatch.
void lf_onException(const SIMCONNECT_RECV_EXCEPTION& exception);

// A text field of a data block: at most size bytes, up to the first NUL.
std::string lf_blockText(const char* field, std::size_t size);

// The data block of a SIMOBJECT_DATA message of size bytes: its start and
// its length.
std::pair<const char*, std::size_t> lf_dataBlock(const SIMCONNECT_RECV_SIMOBJECT_DATA& message,
                                                 std::size_t size);
// Copies the block into out; false when the message is too short for it.
template <typename T>
bool lf_readBlock(const SIMCONNECT_RECV_SIMOBJECT_DATA& message, std::size_t size, T& out)
{
    static_assert(std::is_trivially_copyable_v<T>);
    const auto [data, length] = lf_dataBlock(message, size);
    if (length < sizeof(T))
        return false;
    std::memcpy(static_cast<void*>(&out), data, sizeof(T));
    return true;
}

} // namespace twk
