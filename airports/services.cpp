// The least behaviour of what the park airport does not do yet: no static
// aircraft are planned or renewed. The planner, the injection and the
// renewal replace the stand-ins here.
#include "airports/services.h"

#include <algorithm>
#include <exception>
#include <limits>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/status.h"
#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "traffic/parser.h"

namespace twk {

bool gf_scanAirports(bool, std::vector<std::string>&)
{
    return false; // no airport files are generated yet
}

void gf_adjustStaticParking() {}

void gf_removeStaticCounterparts(LiveAircraft&) {}

void gf_injectNextStatic() {}

void lf_firstStaticCalculation()
{
    // Nothing is planned yet: the collecting window closes, and the
    // controller's next run finds the plan empty and unlocks the controls.
    trafficReceiver.collectCallsigns = false;
    trafficReceiver.clearSeenCallsigns();
}

int gf_countParkedStatic(bool updateDisplay)
{
    // No static aircraft exist yet; the shown average of none is 0.
    if (updateDisplay && !WEEK.value && mainWindow.staticAverageFit.load() != 0.0f) {
        mainWindow.staticAverageFit.store(0.0f);
        mainWindow.invalidateParking();
    }
    return 0;
}

} // namespace twk
