// The least behaviour of what the park airport does not do yet: no static
// aircraft are planned, no stand is found for a live aircraft and nothing is
// learned. The stand search, the learning and the planner replace the
// stand-ins here.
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

namespace {

void lf_enableControl(HWND control, bool enable)
{
    if (control)
        EnableWindow(control, enable ? TRUE : FALSE);
}

void lf_enableParkingControls(bool enable)
{
    lf_enableControl(parking_percentage.hwnd, enable);
    lf_enableControl(MAX_FIT_FL.hwnd, enable);
    lf_enableControl(INITIAL_LOAD_ONLY.hwnd, enable);
    lf_enableControl(PARK_FAKE.hwnd, enable);
    lf_enableControl(PARK_SOFT.hwnd, enable);
    lf_enableControl(WEEK.hwnd, enable);
    lf_enableControl(FLUSH_STATIC_BUTTON.hwnd, enable);
    lf_enableControl(REREAD_BUTTON.hwnd, enable);
}

} // namespace




bool gf_scanAirports(bool, std::vector<std::string>&)
{
    return false; // no airport files are generated yet
}

void gf_lockParkingControls()
{
    staticParkingActive.store(true);
    lf_enableParkingControls(false);
    mainWindow.invalidateParameters();
}

void gf_unlockParkingControls()
{
    staticParkingActive.store(false);
    lf_enableParkingControls(true);
    mainWindow.invalidateParameters();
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


StandIterator gf_findStandForAircraft(const LatLon&, LiveAircraft&, double, bool)
{
    return standList.end();
}


bool gf_addRealOption(int32_t, LiveAircraft&, bool, WeekTime, bool)
{
    return false; // nothing is learned while no park airport is loaded
}

void gf_learnSoftOption(LiveAircraft&) {}

void lf_searchForCoupledCsAroundThisTime(WeekTime, LiveAircraft&) {}

} // namespace twk
