#pragma once
// The traffic manager's inbox. The simulator link learns about AI objects on
// its own thread while the aircraft tables belong to the main loop, so the
// link never touches the tables: it posts a ManagerMessage here and the
// manager empties the inbox on its own thread.
#include <cstdint>
#include <mutex>
#include <vector>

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

// Guards managerInbox (and the manager's post-create list). It may be held
// while simCommandMutex is taken, never the reverse.
extern std::mutex inboxMutex;
// Messages in arrival order, emptied by the manager's pump.
extern std::vector<ManagerMessage> managerInbox;

// Appends a copy under inboxMutex. Called on the SimClient thread.
void gf_postManagerMessage(const ManagerMessage& message);

} // namespace twk
