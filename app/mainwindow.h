#pragma once
// The main window's painting: its colours, brushes and pens, the painters of
// the five bands and the option controls. The values the bands show live in
// foundation/status.h, where every layer writes them.
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "foundation/parameters.h"
#include "foundation/status.h"

namespace twk {

// Colours of the bands, lamps and texts.
inline constexpr COLORREF colourBlack = RGB(0, 0, 0);
inline constexpr COLORREF colourWhite = RGB(255, 255, 255);
inline constexpr COLORREF colourGreen = RGB(50, 205, 50);
inline constexpr COLORREF colourYellow = RGB(255, 255, 0);
inline constexpr COLORREF colourRed = RGB(255, 0, 0);
inline constexpr COLORREF colourGrey = RGB(160, 160, 160);
inline constexpr COLORREF colourPanel = RGB(153, 204, 255);

// The brushes and pens of the painter, created once and never deleted, and
// the context of the paint in progress (valid only inside WM_PAINT).
struct PaintTools {
    PaintTools();
    HBRUSH errorBrush = nullptr;
    HBRUSH panelBrush = nullptr;
    HBRUSH blackBrush = nullptr;
    HBRUSH greenBrush = nullptr;
    HBRUSH yellowBrush = nullptr;
    HPEN blackPen = nullptr;
    HPEN whitePen = nullptr;
    HDC paintDc = nullptr;
};
extern PaintTools paintTools;

// WM_PAINT body: called between BeginPaint and EndPaint with its context.
void lf_paintMainWindow(HDC hdc);
void lf_paintStatusPanel();
void lf_paintParameterPanel();
void lf_paintParkingPanel();
// Draws a UTF-8 text at client (x, y) on paintDc; an invalid text is logged
// and not drawn.
void lf_drawText(int x, int y, const std::string& text, COLORREF colour);

// WM_CREATE body: creates every option control at its row, then invalidates
// the parameter band.
void lf_createControls(HWND window, const CREATESTRUCTW* creation);

// The 39 option controls in their creation order.
inline constexpr std::size_t optionControlCount = 39;
const std::array<ParameterControl*, optionControlCount>& gf_optionControls();

// Called right after the window's screen position was stored into
// MAIN_WINDOW_X and MAIN_WINDOW_Y: a stored value at its limit (a minimised
// window or one far off the screen) is replaced by the previous value.
void lf_keepWindowPosition(int32_t previousX, int32_t previousY);

// Recounts the live and parked aircraft counts of the bands. Main loop only.
void lf_refreshParkedCounts();

} // namespace twk
