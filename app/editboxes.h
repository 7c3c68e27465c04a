#pragma once
// The subclass procedures of the option edit boxes: each handles typing and
// Enter in its box and passes everything else to the box's previous
// procedure (ParameterControl::oldProc).
#include <windows.h>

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

} // namespace twk
