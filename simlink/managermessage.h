#pragma once
// What the simulator link tells the traffic manager. The link learns about
// AI objects on its own thread while the aircraft tables belong to the main
// loop, so the link never touches the tables: it posts a ManagerMessage to
// the sink the traffic manager registers (its inbox), and the manager empties
// the inbox on its own thread.
#include <cstdint>

namespace twk {

enum class ManagerMessageKind : std::uint32_t {
    liveCreated = 0,   // objectId: the new object, id: hexid, b: altitude above ground (ft)
    staticCreated = 1, // objectId: the new object, id: the static aircraft's id
    objectRemoved = 2, // objectId: the object gone
    objectData = 3,    // id: 1 on the ground / 0 airborne, a: ground altitude, b: AGL (ft)
    staticCG = 4,      // a: static CG to ground (ft), b: static pitch (radians)
    // 5 is not used
    createFailed = 6,  // id: the hexid or static id whose creation the simulator refused
};

struct ManagerMessage {
    std::uint32_t objectId = 0;
    std::uint32_t id = 0;
    std::uint32_t aux = 0; // 0 when posted; the post-create steps count in it
    ManagerMessageKind kind = ManagerMessageKind::liveCreated;
    double a = 0.0;
    double b = 0.0;

    friend bool operator==(const ManagerMessage&, const ManagerMessage&) = default;
};
static_assert(sizeof(ManagerMessage) == 32);

// Where posted messages go; registered by the traffic manager at the process
// start. Called on the SimClient thread.
using ManagerMessageSink = void (*)(const ManagerMessage& message);
void gf_setManagerMessageSink(ManagerMessageSink sink);

// Hands a copy to the registered sink; dropped while none is registered.
void gf_postManagerMessage(const ManagerMessage& message);

} // namespace twk
