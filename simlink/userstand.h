#pragma once
// What the simulator link asks of the park airport about the stand under the
// user aircraft. The airports register these at the process start; until
// then there is no stand list, so no stand is ever found. Both are called on
// the SimClient thread; each keeps the park airport's tables to itself for
// its walk, so the main loop's changes of them fall before or after it.
#include <string>

#include "foundation/geometry.h"

namespace twk {

struct UserStandServices {
    // The id of the park airport's nearest stand within 55 m of the
    // position; empty when none.
    std::string (*nearestStandName)(const LatLon& position) = nullptr;
    // Makes the stand the user's stand at the park airport when the first
    // park airport is the current one and its stand differs, and records it.
    void (*keepUserStand)(const std::string& standId) = nullptr;
};
void gf_setUserStandServices(const UserStandServices& services);
UserStandServices gf_userStandServices();

} // namespace twk
