#pragma once
// The ids of the program's SimConnect conversation: data definitions,
// requests, system and client events, and the notification group. The
// simulator echoes these numbers back in its messages, so they are fixed.
#include <cstdint>

namespace twk {

enum DataDefinitionId : std::uint32_t {
    DEF_AI_CONTROLS = 401,   // spoilers, throttle 1 and 2 (percent)
    DEF_AI_POSITION = 402,   // AIPositionData's first 64 bytes
    DEF_USER_AIRCRAFT = 403, // UserAircraftData
    DEF_BY_TYPE = 404,       // ByTypeData
    DEF_STATIC_CG = 405,     // StaticCgData
    DEF_TITLE = 407,         // STRINGV
    DEF_ATC_MODEL = 408,     // STRING32
    DEF_ON_GROUND = 409,     // INT64
};

enum RequestId : std::uint32_t {
    REQ_AC_WITHIN_RANGE = 101,
    REQ_STATIC_CG = 102,
    REQ_RELEASE_CONTROL = 103,
    REQ_CREATE = 104,
    REQ_REMOVE = 105,
    REQ_USER_TITLE = 106,
    REQ_USER_MODEL = 107,
    REQ_USER_ON_GROUND = 108,
    REQ_USER_DATA = 109,
    REQ_FLIGHT_PLAN = 110,
};

// System events (201-205) and client events (206-222); the client events
// are mapped to the simulator event of the same name.
enum EventId : std::uint32_t {
    EVT_SIM = 201,
    EVT_OBJECT_ADDED = 202,
    EVT_OBJECT_REMOVED = 203,
    EVT_FRAME = 204,
    EVT_FLIGHT_LOADED = 205,
    EVT_BEACON_LIGHTS_SET = 206,
    EVT_NAV_LIGHTS_SET = 207,
    EVT_TAXI_LIGHTS_SET = 208,
    EVT_STROBES_SET = 209,
    EVT_LANDING_LIGHTS_SET = 210,
    EVT_CABIN_LIGHTS_SET = 211,
    EVT_LOGO_LIGHTS_SET = 212,
    EVT_ALL_LIGHTS_TOGGLE = 213,
    EVT_FREEZE_LATITUDE_LONGITUDE_SET = 214,
    EVT_FREEZE_ALTITUDE_SET = 215,
    EVT_FREEZE_ATTITUDE_SET = 216,
    EVT_FLAPS_SET = 217,
    EVT_SPOILERS_SET = 218,
    EVT_GEAR_SET = 219,
    EVT_ENGINE_AUTO_START = 220,
    EVT_ENGINE_AUTO_SHUTDOWN = 221,
    EVT_THROTTLE_SET = 222,
};

// Every client event is transmitted with this group; all but
// EVT_ENGINE_AUTO_START are members of it, at the highest priority.
enum NotificationGroupId : std::uint32_t {
    GROUP_AI = 301,
};

// Object type of aircraft in the object add/remove events.
inline constexpr std::uint32_t aircraftObjectType = 2;

// The client name the simulator sees.
inline constexpr const char* simClientName = "Tarnwick";

} // namespace twk
