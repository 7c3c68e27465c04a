/*
 * Paints the main window from the shared status values and the option parameters, creates the
 * option controls, and recounts the aircraft shown in the bands. A paint first stores its device
 * context in paintTools; the text and line helpers draw on that context, so the panel painters
 * work only while lf_paintMainWindow runs. The painters read the shared values and change none of
 * them. The recount goes the other way: it stores new counts and invalidates a band, and the next
 * paint shows them. Labels take their row from the parameter they describe but their column from
 * numbers here, which must stay in step with the columns in lf_createControls.
 */
#include "app/mainwindow.h"

#include <climits>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "airports/services.h"
#include "app/editboxes.h"
#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "foundation/strings.h"
#include "foundation/text.h"
#include "foundation/version.h"
#include "traffic/manager.h"

namespace twk {

// Constructed during static initialisation. That works without a window because solid brushes and
// pens belong to no device context.
PaintTools paintTools;

PaintTools::PaintTools()
{
    errorBrush = CreateSolidBrush(colourRed);
    panelBrush = CreateSolidBrush(colourPanel);
    blackBrush = CreateSolidBrush(colourBlack);
    greenBrush = CreateSolidBrush(colourGreen);
    yellowBrush = CreateSolidBrush(colourYellow);
    blackPen = CreatePen(PS_SOLID, 1, colourBlack);
    whitePen = CreatePen(PS_SOLID, 1, colourWhite);
}

// --- painting -------------------------------------------------------------------

namespace {

// Draws with whatever pen is selected into paintDc, so the caller has to select the white or black
// pen first. Polyline neither uses nor moves the current position, so calls do not depend on each
// other.
void lf_line(int x1, int y1, int x2, int y2)
{
    const POINT points[2] = {{x1, y1}, {x2, y2}};
    Polyline(paintTools.paintDc, points, 2);
}

COLORREF lf_onOff(bool on, COLORREF whenOn, COLORREF whenOff)
{
    return on ? whenOn : whenOff;
}

// A control that does not exist yet counts as disabled, so its label is grey until the window
// handle is set and enabled.
COLORREF lf_enabledColour(HWND control)
{
    return control != nullptr && IsWindowEnabled(control) ? colourBlack : colourGrey;
}

} // namespace

void lf_drawText(int x, int y, const std::string& text, COLORREF colour)
{
    // The conversion comes before any use of the device context. Both handlers return, so a text
    // that cannot be converted costs just itself and the rest of the paint goes on.
    std::u16string wide;
    try {
        wide = win32::gf_wideFromUtf8(text);
    } catch (const win32::Utf8ConversionException& e) {
        gf_logLine(fmt::format("{} conversion exception {}, error code: {}", text, e.what(), e.errorCode));
        return;
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("{} {}", text, e.what()));
        return;
    }
    SetTextColor(paintTools.paintDc, colour);
    // TextOutW wants the length in UTF-16 units, which is what wide.size() gives. The byte length
    // of text would be too large as soon as it holds a non-ASCII character.
    TextOutW(paintTools.paintDc, x, y, wide.c_str(), static_cast<int>(wide.size()));
}

void lf_paintMainWindow(HDC hdc)
{
    MainWindow& w = mainWindow;
    PaintTools& p = paintTools;
    // Has to be set before the first lf_line or lf_drawText, as both take their target from here
    // and not from a parameter.
    p.paintDc = hdc;

    // Backgrounds go first, since a later fill would cover lines and texts already drawn on that
    // band.
    FillRect(hdc, &headerBand, p.blackBrush);
    FillRect(hdc, &statusBand, p.blackBrush);
    FillRect(hdc, &parameterBand, p.panelBrush);
    FillRect(hdc, &parkingBand, p.blackBrush);
    FillRect(hdc, &messageBand, p.greenBrush);

    SelectObject(hdc, p.whitePen);
    lf_line(0, 28, 880, 28);
    lf_line(0, 113, 880, 113);
    lf_line(0, 449, 880, 449);
    lf_line(0, 392, 880, 392);

    // Without this, each text would be drawn on a box in the current background colour instead of
    // on its band or lamp.
    SetBkMode(hdc, TRANSPARENT);

    lf_drawText(3, 7, fmt::format("Version {}", programVersion.toString()), colourGreen);
    lf_drawText(390, 7, std::string(programName), colourGreen);

    SelectObject(hdc, p.blackPen);
    lf_line(0, 140, 880, 140);
    lf_line(0, 168, 880, 168);
    // Draws the row separators at y = 196, 224, 252, 280, 308 and 336, one every 28 pixels. They
    // end at x = 642, where the vertical line below splits off the right-hand column of options.
    for (int y = 196; y <= 336; y += 28)
        lf_line(0, y, 642, y);
    lf_line(642, 168, 642, 364);

    lf_paintStatusPanel();

    if (w.rtLinkUp) {
        // The values are copied once, so the test and the text that follows use the same number
        // even if it is changed during the paint.
        const int32_t weather = w.readerLamps.weather;
        const int32_t traffic = w.readerLamps.traffic;
        const int32_t qnh = w.qnhShown;
        // A qnh of 0 or less is left out. The width of 4 right-aligns the number, so 998 gets a
        // leading space and lines up with 1013.
        if ((weather == lampReceiving || weather == lampIdle) && qnh > 0)
            lf_drawText(642, 63, fmt::format("qnh: {:4}", qnh), colourGreen);
        if (traffic == lampReceiving || traffic == lampIdle)
            lf_drawText(642, 91, fmt::format("live: {:3}", w.liveInSimCount.load()), colourGreen);
    }

    lf_paintParameterPanel();
    lf_paintParkingPanel();

    {
        // The lock is held from the test to the end of the drawing, so the text found non-empty is
        // also the one drawn. An error takes precedence: while errorText is set, messageText stays
        // hidden, and it appears again once the error is cleared.
        std::lock_guard lock(w.messageMutex);
        if (!w.errorText.empty()) {
            FillRect(hdc, &messageBand, p.errorBrush);
            lf_drawText(3, 455, w.errorText, colourYellow);
        } else {
            FillRect(hdc, &messageBand, p.greenBrush);
            if (!w.messageText.empty())
                lf_drawText(3, 455, w.messageText, colourYellow);
        }
    }
    // Cleared so that no later drawing call can reach a context that is no longer valid after the
    // paint.
    p.paintDc = nullptr;
}

void lf_paintStatusPanel()
{
    MainWindow& w = mainWindow;
    PaintTools& p = paintTools;
    const HDC hdc = p.paintDc;
    const bool connected = w.simConnected;
    const std::string title = w.userTitleText.get();

    // The lamp starts red for no connection. It turns green when the simulator is connected, shown
    // as running and the user's aircraft title is known; connected with either of the last two
    // lacking gives yellow. The status line takes the same colour.
    HBRUSH simBrush = p.errorBrush;
    COLORREF simColour = colourRed;
    if (connected && w.simRunningShown && !title.empty()) {
        simBrush = p.greenBrush;
        simColour = colourGreen;
    } else if (connected) {
        simBrush = p.yellowBrush;
        simColour = colourYellow;
    }
    FillRect(hdc, &simLamp, simBrush);
    lf_drawText(398, 63, "Sim", colourBlack);

    if (connected) {
        // A local copy, so the stand is appended for display alone and does not pile up in the
        // stored status from paint to paint.
        std::string status = w.simStatusText.get();
        const std::string stand = w.userStandText.get();
        if (!stand.empty())
            status += ", user stand " + stand;
        lf_drawText(5, 35, status, simColour);
        // The title turns yellow while the span of the user's aircraft is unknown, even when the
        // lamp is green.
        lf_drawText(5, 63, title, w.userSpanKnown ? simColour : colourYellow);
    }

    // A count of 0 is shown as dots, the same as a count not made yet. Missing liveries are red,
    // while the two addon file counts below go no further than yellow.
    const int64_t liveries = w.liveryCount;
    if (liveries > 0)
        lf_drawText(5, 91, fmt::format("# liveries: {}", liveries), colourGreen);
    else
        lf_drawText(5, 91, "# liveries: ...", colourRed);

    const int32_t simaddon = w.simaddonFileCount;
    if (simaddon > 0)
        lf_drawText(141, 91, fmt::format("# {}: {}", "simaddon", simaddon), colourGreen);
    else
        lf_drawText(141, 91, std::string("# ") + "simaddon" + ": ...", colourYellow);
    const int32_t thirdParty = w.thirdPartyFileCount;
    if (thirdParty > 0)
        lf_drawText(278, 91, fmt::format("# thirdp: {}", thirdParty), colourGreen);
    else
        lf_drawText(278, 91, "# thirdp: ...", colourYellow);

    const bool linkUp = w.rtLinkUp;
    const int32_t traffic = w.readerLamps.traffic;
    const int32_t weather = w.readerLamps.weather;
    // Black stands for a start still pending and wins over the link state. After that, a link that
    // is down gives red, a link that is up gives green while traffic is being received and yellow
    // otherwise.
    HBRUSH rtBrush = p.blackBrush;
    if (!w.rtStartPending) {
        if (linkUp)
            rtBrush = traffic == lampReceiving ? p.greenBrush : p.yellowBrush;
        else
            rtBrush = p.errorBrush;
    }
    FillRect(hdc, &rtLamp, rtBrush);
    lf_drawText(430, 63, "RT", colourBlack);

    if (linkUp) {
        lf_drawText(458, 35, w.realTrafficText.get(), colourGreen);
        // A stopped reader has no caption at all; one that is not stopped shows green while
        // receiving and yellow in its other states.
        if (weather != lampStopped)
            lf_drawText(458, 63, "Weather", weather == lampReceiving ? colourGreen : colourYellow);
        if (traffic != lampStopped)
            lf_drawText(458, 91, "Traffic", traffic == lampReceiving ? colourGreen : colourYellow);
    }

    SelectObject(hdc, p.blackPen);
    lf_line(425, 29, 425, 112);
}

void lf_paintParameterPanel()
{
    MainWindow& w = mainWindow;
    // The text starts 20 pixels to the right of its check box, here 672 for the box at 652. Moving
    // a box in lf_createControls means moving its label here too.
    lf_drawText(672, AEROWINX.y, "Aerowinx", lf_onOff(AEROWINX.value, colourYellow, colourBlack));
    lf_drawText(672, LOG.y, "Log", colourBlack);
    lf_drawText(768, ALWAYS_ON_TOP.y, "Stay on top", lf_onOff(ALWAYS_ON_TOP.value, colourYellow, colourBlack));
    lf_drawText(768, LEARN_SOFT.y, "Learn Soft", colourBlack);
    lf_drawText(672, NAV_LIGHTS_WHILE_PARKED.y, "Nav lights", colourBlack);
    // The colours are the other way round from the options above: yellow marks this one when it is
    // switched off.
    lf_drawText(768, GUID_CHANGES.y, "GUID changes", lf_onOff(GUID_CHANGES.value, colourBlack, colourYellow));
    // Exactly one of the two folder labels is yellow, depending on MSFS_2020; the other one is
    // grey.
    lf_drawText(25, MSFS_INSTALL_PATH.y, "Community:", lf_onOff(MSFS_2020.value, colourYellow, colourGrey));
    lf_drawText(5, MSFS_2024_INSTALL_PATH.y, "24 Community:", lf_onOff(MSFS_2020.value, colourGrey, colourYellow));
    lf_drawText(25, LIG_AUTOMATIC.y, "Scan for liveries:", lf_onOff(SCAN_LIVERIES.value, colourRed, colourBlack));
    lf_drawText(237, LIG_AUTOMATIC.y, "Automatic", colourBlack);
    lf_drawText(343, LIG_AUTOMATIC.y, "Prioritize", colourBlack);
    lf_drawText(450, SUPPRESS_STUB.y, "STUB", lf_onOff(SUPPRESS_STUB.value, colourBlack, colourGrey));
    lf_drawText(25, AFG_AUTOMATIC.y, "Scan for addon airports:",
                lf_onOff(SCAN_AIRPORTS.value, colourRed, colourBlack));
    lf_drawText(237, AFG_AUTOMATIC.y, "Automatic", colourBlack);
    // Copied once so that number and plural agree: 1 gives "1 airport in TBLO folder", 3 gives "3
    // airports in TBLO folder".
    const int32_t tblo = tbloFileCount;
    if (tblo > 0)
        lf_drawText(323, AFG_AUTOMATIC.y, fmt::format("{} airport{} in TBLO folder", tblo, tblo == 1 ? "" : "s"),
                    colourYellow);
    lf_drawText(5, MATCHING_DEPTH.y, "Max aircraft matching depth:", colourBlack);
    lf_drawText(253, LIGHT_AIRCRAFT.y, "Optional:", colourBlack);
    // The colour follows the enabled state of the control's window, so after enabling or disabling
    // one of these three the band needs a repaint.
    lf_drawText(343, LIGHT_AIRCRAFT.y, "Light aircraft", lf_enabledColour(LIGHT_AIRCRAFT.hwnd));
    lf_drawText(450, HELICOPTERS.y, "Helicopters", lf_enabledColour(HELICOPTERS.hwnd));
    lf_drawText(556, HIGH_PERF_AIRCRAFT.y, "FighterJets", lf_enabledColour(HIGH_PERF_AIRCRAFT.hwnd));
    lf_drawText(5, LATERAL_RANGE.y, "Traffic injection", colourBlack);
    lf_drawText(167, LATERAL_RANGE.y, "radius:", colourBlack);
    lf_drawText(260, LATERAL_RANGE.y, "nm,  or", colourBlack);
    lf_drawText(343, LATERAL_RANGE.y, "auto range", colourBlack);
    lf_drawText(500, MAX_LIVE.y, "max live:", colourBlack);
    lf_drawText(5, BLOCK_CALLSIGN.y, "Callsigns", colourBlack);
    lf_drawText(172, BLOCK_CALLSIGN.y, "block:", colourBlack);
    lf_drawText(430, CALLSIGN_2_OBJECTID.y, "oid:", colourBlack);
    const std::string lookup = w.callsignLookupText.get();
    // The result is tied to the edit box: once the callsign is emptied, an earlier result is no
    // longer drawn, even if its text is still stored.
    if (!lookup.empty() && !CALLSIGN_2_OBJECTID.value.empty())
        lf_drawText(556, CALLSIGN_2_OBJECTID.y, lookup, colourBlack);
    lf_drawText(5, COLLISION_USER_GND.y, "Collision avoidance:", colourBlack);
    lf_drawText(237, COLLISION_USER_GND.y, "User ground", colourBlack);
    lf_drawText(343, COLLISION_USER_AIR.y, "User air", colourBlack);
    lf_drawText(450, COLLISION_LIVE_PARKED_GND.y, "Live X parked", colourBlack);
    const bool listOk = w.parkAirportsListOk;
    const bool calculating = staticParkingActive;
    if (calculating)
        lf_drawText(5, AIRPORT_RANGE.y, "Airport static parking active:", listOk ? colourYellow : colourRed);
    else
        lf_drawText(5, AIRPORT_RANGE.y, "Airport parking:", listOk ? colourBlack : colourRed);
    lf_drawText(217, AIRPORT_RANGE.y, "within range (nm):", colourBlack);
    lf_drawText(430, AIRPORT_HEIGHT.y, "< height above gnd (ft):", colourBlack);
    const int32_t minutes = w.minutesToRenewal;
    // Shown for 1 to 19 minutes. It must stay off during the calculation, because the longer label
    // drawn then from x = 5 runs across x = 111.
    if (parkingFileLoaded && !calculating && !INITIAL_LOAD_ONLY.value && minutes > 0 && minutes < 20)
        lf_drawText(111, AIRPORT_RANGE.y, fmt::format("(in {} min)", minutes), colourBlack);
    lf_drawText(25, PARK_FAKE.y, "Fake", colourBlack);
    lf_drawText(91, WEEK.y, "Week", colourBlack);
    lf_drawText(171, PARK_SOFT.y, "Soft", colourBlack);
    lf_drawText(262, parking_percentage.y, "%", colourBlack);
    lf_drawText(343, INITIAL_LOAD_ONLY.y, "ILO", colourBlack);
    lf_drawText(400, MAX_FIT_FL.y, "Max fit:", colourBlack);
}

void lf_paintParkingPanel()
{
    MainWindow& w = mainWindow;
    // The code, IATA code and reserved stand come from one call and are kept for the whole paint.
    // An empty code means no park airport, and the band stays black.
    const ParkAirportShown park = gf_parkAirportShown();
    if (park.code.empty())
        return;
    const int row1 = w.parkingRowY;
    const int row2 = w.parkingRowY + 28;
    const bool fileOk = w.parkFileOk;
    lf_drawText(5, row1, gf_airportDisplayText(park.code, park.iata), fileOk ? colourGreen : colourYellow);
    // Without a usable parking file just the airport is shown, in yellow; the details below
    // describe that file and its stands.
    if (!fileOk)
        return;
    lf_drawText(85, row1,
                fmt::format(" {},  {} {}", w.parkAirportName.get(), w.parkFilePublisher.get(),
                            w.parkFileHandmade ? "(h)" : ""),
                colourGreen);
    if (w.staticSecondPass)
        lf_drawText(370, row1, "*S*", colourGreen);
    lf_drawText(430, row1, fmt::format("qf: {}", w.parkQualityText.get()), colourGreen);
    if (!park.reservedStand.empty())
        lf_drawText(571, row1, fmt::format("reserved stand: {}", park.reservedStand),
                    w.reservedStandFound ? colourGreen : colourRed);
    lf_drawText(748, row1, fmt::format("# updates: {:4}", w.learnedUpdatesShown.load()), colourGreen);
    lf_drawText(5, row2, fmt::format("# stands: {:3}", w.standCount.load()), colourGreen);
    lf_drawText(111, row2, fmt::format("parked live: {:3}", w.parkedLiveCount.load()), colourGreen);
    // An average of 0 or less is treated as not available and left out.
    const float liveFit = w.liveAverageFit;
    if (liveFit > 0)
        lf_drawText(249, row2, fmt::format("average fit: {}", gf_floatText(liveFit)), colourGreen);
    const int32_t maxPark = w.maxParkCount;
    // The static count appears only when static parking is allowed at all, and its average fit
    // also needs WEEK to be off. The maximum after this block is drawn in either case, so a limit
    // of 0 stays visible.
    if (maxPark > 0) {
        lf_drawText(430, row2, fmt::format("parked static: {:3}", w.parkedStaticCount.load()), colourGreen);
        const float staticFit = w.staticAverageFit;
        if (!WEEK.value && staticFit > 0)
            lf_drawText(571, row2, fmt::format("average fit: {}", gf_floatText(staticFit)), colourGreen);
    }
    lf_drawText(708, row2, fmt::format("max park: {:3} (={}% )", maxPark, parking_percentage.value), colourGreen);
}

// --- controls -------------------------------------------------------------------

void lf_createControls(HWND window, const CREATESTRUCTW* creation)
{
    // Without creation data the controls are created with a null instance handle.
    const HINSTANCE instance = creation != nullptr ? creation->hInstance : nullptr;
    // The number after the instance is the left edge of the control. The order of these calls is
    // the order of the list in gf_optionControls, so a new control belongs at the same place in
    // both.
    MSFS_2020.createControl(window, instance, 5);
    MSFS_INSTALL_PATH.createEdit(window, instance, 111, 1200, lf_tbProcMsfsInstallPath);
    MSFS_2024_INSTALL_PATH.createEdit(window, instance, 111, 1200, lf_tbProcMsfs2024InstallPath);
    SCAN_LIVERIES.createControl(window, instance, 5);
    LIG_AUTOMATIC.createControl(window, instance, 217);
    LIG_PRIORITIZE.createControl(window, instance, 323);
    SUPPRESS_STUB.createControl(window, instance, 430);
    LOG.createControl(window, instance, 652);
    ALWAYS_ON_TOP.createControl(window, instance, 748);
    SCAN_AIRPORTS.createControl(window, instance, 5);
    AFG_AUTOMATIC.createControl(window, instance, 217);
    NAV_LIGHTS_WHILE_PARKED.createControl(window, instance, 652);
    LEARN_SOFT.createControl(window, instance, 748);
    MATCHING_DEPTH.createEdit(window, instance, 217, 24, lf_tbProcMatchingDepth);
    LIGHT_AIRCRAFT.createControl(window, instance, 323);
    HELICOPTERS.createControl(window, instance, 430);
    HIGH_PERF_AIRCRAFT.createControl(window, instance, 536);
    AEROWINX.createControl(window, instance, 652);
    GUID_CHANGES.createControl(window, instance, 748);
    LATERAL_RANGE.createEdit(window, instance, 217, 34, lf_tbProcLateralRange);
    AUTO_RANGE.createControl(window, instance, 323);
    MAX_LIVE.createEdit(window, instance, 576, 34, lf_tbProcMaxLive);
    CHECK_VERSION_BUTTON.createControl(window, instance, 692, 120);
    COLLISION_USER_GND.createControl(window, instance, 217);
    COLLISION_USER_AIR.createControl(window, instance, 323);
    COLLISION_LIVE_PARKED_GND.createControl(window, instance, 430);
    BLOCK_CALLSIGN.createEdit(window, instance, 217, 100, lf_tbProcBlockCallsign);
    UNBLOCK_BUTTON.createControl(window, instance, 323, 70);
    CALLSIGN_2_OBJECTID.createEdit(window, instance, 455, 100, lf_tbProcCallsign2ObjectId);
    AIRPORT_RANGE.createEdit(window, instance, 343, 34, lf_tbProcAirportRange);
    AIRPORT_HEIGHT.createEdit(window, instance, 586, 50, lf_tbProcAirportHeight);
    PARK_FAKE.createControl(window, instance, 5);
    WEEK.createControl(window, instance, 71);
    PARK_SOFT.createControl(window, instance, 151);
    parking_percentage.createEdit(window, instance, 217, 34, lf_tbProcParkingPercentage);
    INITIAL_LOAD_ONLY.createControl(window, instance, 323);
    MAX_FIT_FL.createEdit(window, instance, 460, 24, lf_tbProcMaxFitFl);
    FLUSH_STATIC_BUTTON.createControl(window, instance, 642, 90);
    REREAD_BUTTON.createControl(window, instance, 758, 90);
    // Labels whose colour depends on a control's window were grey as long as it did not exist;
    // this repaint gives them their proper colour.
    InvalidateRect(window, &parameterBand, TRUE);
}

const std::array<ParameterControl*, optionControlCount>& gf_optionControls()
{
    // Built on the first call and kept to the end of the program, so the returned reference stays
    // valid. A new control needs both an entry here and a higher optionControlCount: raising the
    // count alone would compile and leave a null pointer at the end.
    static const std::array<ParameterControl*, optionControlCount> controls = {
        &MSFS_2020, &MSFS_INSTALL_PATH, &MSFS_2024_INSTALL_PATH, &SCAN_LIVERIES, &LIG_AUTOMATIC,
        &LIG_PRIORITIZE, &SUPPRESS_STUB, &LOG, &ALWAYS_ON_TOP, &SCAN_AIRPORTS, &AFG_AUTOMATIC,
        &NAV_LIGHTS_WHILE_PARKED, &LEARN_SOFT, &MATCHING_DEPTH, &LIGHT_AIRCRAFT, &HELICOPTERS,
        &HIGH_PERF_AIRCRAFT, &AEROWINX, &GUID_CHANGES, &LATERAL_RANGE, &AUTO_RANGE, &MAX_LIVE,
        &CHECK_VERSION_BUTTON, &COLLISION_USER_GND, &COLLISION_USER_AIR, &COLLISION_LIVE_PARKED_GND,
        &BLOCK_CALLSIGN, &UNBLOCK_BUTTON, &CALLSIGN_2_OBJECTID, &AIRPORT_RANGE, &AIRPORT_HEIGHT, &PARK_FAKE,
        &WEEK, &PARK_SOFT, &parking_percentage, &INITIAL_LOAD_ONLY, &MAX_FIT_FL, &FLUSH_STATIC_BUTTON,
        &REREAD_BUTTON};
    return controls;
}

// --- window position ----------------------------------------------------------

namespace {
void lf_keepPosition(IntParameter& parameter, int32_t previous)
{
    // The test is for equality with a limit. Any position in between is left as it is and is not
    // saved here.
    if (parameter.value == parameter.min || parameter.value == parameter.max) {
        parameter.set(previous);
        parameter.save();
    }
}
} // namespace

// The two axes are judged separately: with x at its limit and y in range, x goes back to previousX
// while the new y is kept.
void lf_keepWindowPosition(int32_t previousX, int32_t previousY)
{
    lf_keepPosition(MAIN_WINDOW_X, previousX);
    lf_keepPosition(MAIN_WINDOW_Y, previousY);
}

// --- counts ---------------------------------------------------------------------

void lf_refreshParkedCounts()
{
    const int32_t parked = gf_countLiveParked(true);
    int32_t inSim = 0;
    // Parked aircraft are left out, as they have their own count. With 12 aircraft in state inSim
    // of which 3 are parked, the status band shows 9.
    for (const LiveAircraft& aircraft : liveAircraft)
        if (aircraft.state == AircraftState::inSim && aircraft.phase != FlightPhase::parked)
            ++inSim;
    // Storing and invalidating only on a change avoids a repaint at each recount that finds the
    // same numbers.
    if (inSim != mainWindow.liveInSimCount.load()) {
        mainWindow.liveInSimCount = inSim;
        mainWindow.invalidateStatus();
    }
    const int32_t statics = gf_countParkedStatic(true);
    // Both counts are drawn in the parking band, so a change of either one stores both and asks
    // for a single repaint.
    if (statics != mainWindow.parkedStaticCount.load() || parked != mainWindow.parkedLiveCount.load()) {
        mainWindow.parkedStaticCount = statics;
        mainWindow.parkedLiveCount = parked;
        mainWindow.invalidateParking();
    }
}

} // namespace twk
