// The least behaviour of the parts the shell calls before they exist. No
// live or static aircraft are ever made here, so every walk of their tables
// finds nothing to do; the tick still drains what the traffic reader queues
// (naming each record in the log while LOG is on) and keeps RealTraffic told
// of the user position.
#include "app/seams.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/mainwindow.h"
#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/parameters.h"
#include "simlink/userdata.h"
#include "traffic/inbox.h"
#include "traffic/parser.h"
#include "traffic/rtlink.h"

namespace twk {

void gf_pumpManagerInbox()
{
    std::lock_guard lock(inboxMutex);
    managerInbox.clear();
}

void gf_trafficTick()
{
    const std::int32_t t = tickCount.load();
    gf_pumpManagerInbox();
    // With LOG on, each record handed over is named in the log, so that a
    // run shows the traffic that reaches the manager.
    std::vector<std::string> taken;
    {
        std::lock_guard lock(trafficMutex);
        for (int n = 0; n < 2 && !trafficQueue.empty(); ++n) {
            if (LOG.value)
                taken.push_back(fmt::format("{} {} queued", trafficQueue.front().summaryText(),
                                            trafficQueue.front().hexid));
            trafficQueue.pop_front();
        }
    }
    for (const std::string& line : taken)
        gf_logIndented(line);
    if (t % 100 == 0) {
        gf_sendUserPosition();
        userAircraft = gf_requestUserAircraftData();
    }
    tickCount.store(t + 1);
}

void gf_startTrafficManager() {}
void gf_resetTrafficManager() {}
void gf_checkArrivalCounterpart() {}
void gf_removeAllStaticAircraft() {}
void gf_lookUpCallsignObjectId() {}
void gf_reportNoMatches() {}
void gf_clearReservedStand() {}
void gf_avoidUserCollisionGround() {}
void gf_avoidUserCollisionAirAll() {}
void gf_avoidLiveParkedCollisions() {}
void gf_removeBlockedCallsign(const std::string&) {}
void gf_removeStaticCounterpartsOfAll() {}
bool gf_staticAircraftEmpty() { return true; }
std::size_t gf_noMatchCount() { return 0; }
void gf_clearNoMatches() {}
void gf_clearLiveryByHexid() {}
void gf_removeEveryLiveAircraft() {}
void gf_flushRemovalQueue() {}

void gf_createFlightPlanFolder() {}
void gf_removeFlightPlanFolder() {}

void gf_updateAigRegcodes() {}
void gf_updateDbase() {}
void gf_checkProgramVersion(const std::string&) {}
bool gf_updateArchive() { return false; }
bool gf_archiveFoldersMissing() { return false; }

void gf_clearEditText(std::uint16_t controlId)
{
    for (ParameterControl* control : gf_optionControls())
        if (control->controlId == controlId && control->hwnd != nullptr)
            SetWindowTextW(control->hwnd, u"");
}

} // namespace twk
