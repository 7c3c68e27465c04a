// The least park-airport behaviour: no park airport is
// ever chosen, so the parking band stays empty and no static aircraft are
// planned. The park-airport controller, the parking files and the planner
// replace the stand-ins here.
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
#include "traffic/manager.h"

namespace twk {

namespace {

void lf_enableControl(HWND control, bool enable)
{
    if (control)
        EnableWindow(control, enable ? TRUE : FALSE);
}

} // namespace




void gf_controlParkAirport(bool)
{
    if (staticParkingActive.load() && plannedStatics.empty())
        gf_unlockParkingControls();
}

void gf_unloadParkAirport()
{
    parkAirportLoaded.store(false);
    parkingParametersChanged = false;
    learnedUpdates = 0;
    lf_enableControl(FLUSH_STATIC_BUTTON.hwnd, false);
    lf_enableControl(parking_percentage.hwnd, false);
    mainWindow.parkAirportName.clear();
    mainWindow.invalidateParking();
}

void lf_removeAllParked()
{
    plannedStatics.clear();
    gf_removeAllStaticAircraft();
    staticRemovals.clear();
    gf_setParkAirportCode({}, {});
    gf_setReservedStandId({});
    parkAirportPosition = {};
    parkAirportElevation = 0.0;
    {
        const auto tables = gf_lockParkTables();
        standList.clear();
    }
    if (MAX_LIVE.value != userMaxLive.load())
        MAX_LIVE.value = userMaxLive.load();
    mainWindow.invalidateParking();
}

} // namespace twk
