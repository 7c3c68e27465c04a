// Until the option edit boxes get their own handling, every box behaves as a
// plain edit control: its subclass procedure hands each message on to the
// previous procedure unchanged.
#include "app/editboxes.h"

#include "foundation/catalogue.h"

namespace twk {

namespace {
LRESULT lf_passOn(const ParameterControl& control, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (control.oldProc)
        return CallWindowProcW(control.oldProc, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
} // namespace

#define TWK_PASS_ON(name, parameter)                                                                  \
    LRESULT name(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)                                \
    {                                                                                                  \
        return lf_passOn(parameter, hwnd, message, wParam, lParam);                                    \
    }

TWK_PASS_ON(lf_tbProcMsfsInstallPath, MSFS_INSTALL_PATH)
TWK_PASS_ON(lf_tbProcMsfs2024InstallPath, MSFS_2024_INSTALL_PATH)
TWK_PASS_ON(lf_tbProcMatchingDepth, MATCHING_DEPTH)
TWK_PASS_ON(lf_tbProcLateralRange, LATERAL_RANGE)
TWK_PASS_ON(lf_tbProcMaxLive, MAX_LIVE)
TWK_PASS_ON(lf_tbProcBlockCallsign, BLOCK_CALLSIGN)
TWK_PASS_ON(lf_tbProcCallsign2ObjectId, CALLSIGN_2_OBJECTID)
TWK_PASS_ON(lf_tbProcAirportRange, AIRPORT_RANGE)
TWK_PASS_ON(lf_tbProcAirportHeight, AIRPORT_HEIGHT)
TWK_PASS_ON(lf_tbProcParkingPercentage, parking_percentage)
TWK_PASS_ON(lf_tbProcMaxFitFl, MAX_FIT_FL)

#undef TWK_PASS_ON

} // namespace twk
