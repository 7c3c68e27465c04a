#pragma once
// The subclass procedures of the option edit boxes: each handles Enter in
// its box and passes everything else to the box's previous procedure
// (ParameterControl::oldProc). Everything here runs on the GUI thread.
#include <windows.h>

#include <cstdint>
#include <string>

#include "foundation/parameters.h"

namespace twk {

LRESULT lf_tbProcMsfsInstallPath(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT lf_tbProcMsfs2024InstallPath(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT lf_tbProcMatchingDepth(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT lf_tbProcLateralRange(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT lf_tbProcMaxLive(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT lf_tbProcBlockCallsign(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT lf_tbProcCallsign2ObjectId(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT lf_tbProcAirportRange(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT lf_tbProcAirportHeight(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT lf_tbProcParkingPercentage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT lf_tbProcMaxFitFl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Applies the text of a number box; true when the value changed. The setting
// classes live below the shell, so the box handling is the shell's own.
bool lf_procesTbInt(EditIntParameter& parameter);
// The same for MAX_FIT_FL, which stores MAX_FIT (half-hours).
bool lf_procesTbFloat();

// Asks the main loop for a static parking renewal while a parking file is
// loaded (also the PARK_SOFT, PARK_FAKE and WEEK checkboxes).
void lf_requestStaticRenewal();
// Enter in the callsign boxes; the "Unblock" button.
void lf_blockCallsign();
void lf_unblockCallsign();
void lf_lookUpCallsign();
// A typed packages folder of MSFS 2020 / MSFS 2024: accepted when it holds
// Community, and the run restarts on it.
void lf_newSimPath(const std::string& text);
void lf_newMSFS2024SimPath(const std::string& text);
// Empties the text of the main window's child with that id (MAX_LIVE at its
// default, the path box of the simulator not in use).
void gf_clearEditText(std::uint16_t controlId);

} // namespace twk
