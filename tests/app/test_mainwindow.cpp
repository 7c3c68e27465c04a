// The main window's bands as painted, its option controls and the stored
// window position.
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include <pugixml.hpp>

#include "app_fixture.h"
#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/version.h"
#include "liveries/services.h"
#include "refdata/dbase.h"
#include "refdata/similar.h"
#include "traffic/liveries_refused.h"
#include "traffic/parser.h"
#include "traffic/records.h"

namespace twk::testing {
namespace {

// Each test paints a freshly created main window and checks the recorded drawing operations. The
// usual path is to set fields of the global mainWindow or option values, call paint(), and look up
// texts, fills or lines in the returned record. The window and its option controls read
// process-wide state, so several tests save an option first and put it back at the end.
class MainWindowPaint : public WindowTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the window is created. A fatal failure in SetUp makes
        // GoogleTest skip the test body, so no test goes on with a null handle.
        WindowTest::SetUp();
        hwnd = createMainWindow();
        ASSERT_NE(hwnd, nullptr);
    }
    // Returns a record of one painting. A record taken earlier does not follow later changes, so a
    // test that alters a value has to paint again before it checks.
    win32test::Paint paint() { return win32test::paint(hwnd); }
    HWND hwnd = nullptr;
};

// RECT is a plain Win32 struct without an equality operator, so the four edges are compared one by
// one.
bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Shared edges count as covered. This is the check to use when one update rectangle may enclose
// several bands and so be larger than each of them.
bool coversRect(const RECT& outer, const RECT& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right
        && outer.bottom >= inner.bottom;
}

// Depends on the drawing order: the five bands must be the first five fills, and any later fill,
// such as a lamp, comes on top of them.
TEST_F(MainWindowPaint, BandsAreFilledInOrderWithTheirColours)
{
    const win32test::Paint p = paint();
    std::vector<DrawOp> fills;
    for (const DrawOp& op : p.ops)
        if (op.kind == Kind::fillRect)
            fills.push_back(op);
    // Must be fatal, because the loop below indexes the first five fills without a further check.
    // More than five are allowed.
    ASSERT_GE(fills.size(), 5u);
    const std::tuple<RECT, COLORREF> expected[] = {
        {headerBand, colourBlack},   {statusBand, colourBlack},  {parameterBand, colourPanel},
        {parkingBand, colourBlack}, {messageBand, colourGreen},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(sameRect(fills[i].rect, std::get<0>(expected[i]))) << "band " << i;
        EXPECT_EQ(fills[i].color, std::get<1>(expected[i])) << "band " << i;
    }
    // The message band ends green while no error is shown.
    EXPECT_EQ(lastFillOf(p, messageBand), colourGreen);

    // The four white separators come first among the lines.
    std::vector<DrawOp> lines;
    for (const DrawOp& op : p.ops)
        if (op.kind == Kind::polyline)
            lines.push_back(op);
    ASSERT_GE(lines.size(), 4u);
    // These are in drawing order, not from top to bottom: the line at 449 is drawn before the one
    // at 392.
    const int separatorY[] = {28, 113, 449, 392};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].color, colourWhite);
        ASSERT_EQ(lines[i].points.size(), 2u);
        EXPECT_EQ(lines[i].points[0].x, 0);
        // Each separator runs over the full 880 pixels, from x 0.
        EXPECT_EQ(lines[i].points[1].x, 880);
        EXPECT_EQ(lines[i].points[0].y, separatorY[i]);
    }
}

// Pins what the window shows with no value set by the test: placeholders for the counts, a red
// simulator lamp and a black RealTraffic lamp.
TEST_F(MainWindowPaint, BeforeTheFirstRun)
{
    const win32test::Paint p = paint();

    const auto version = findText(p, "Version " + std::string(programVersionText));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->x, 3);
    EXPECT_EQ(version->y, 7);
    EXPECT_EQ(version->color, colourGreen);
    const auto name = findText(p, "Tarnwick");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->x, 390);
    EXPECT_EQ(name->y, 7);
    EXPECT_EQ(name->color, colourGreen);

    // Red means that there is no simulator connection. The other lamp is black because a pending
    // RealTraffic start hides every other state, as RealTrafficLampColours shows.
    EXPECT_EQ(lastFillOf(p, simLamp), colourRed);
    EXPECT_EQ(lastFillOf(p, rtLamp), colourBlack);
    EXPECT_TRUE(findText(p, "Sim"));
    EXPECT_TRUE(findText(p, "RT"));

    // The dots stand in for a count that is not above zero. Missing liveries are red, while the
    // two missing add-on counts below are only yellow.
    const auto liveries = findText(p, "# liveries: ...");
    ASSERT_TRUE(liveries);
    EXPECT_EQ(liveries->color, colourRed);
    EXPECT_EQ(liveries->x, 5);
    EXPECT_EQ(liveries->y, 91);
    const auto simaddon = findText(p, "# simaddon: ...");
    ASSERT_TRUE(simaddon);
    EXPECT_EQ(simaddon->color, colourYellow);
    EXPECT_EQ(simaddon->x, 141);
    const auto thirdParty = findText(p, "# thirdp: ...");
    ASSERT_TRUE(thirdParty);
    EXPECT_EQ(thirdParty->color, colourYellow);
    EXPECT_EQ(thirdParty->x, 278);

    // No simulator and no RealTraffic texts, and an empty parking band.
    EXPECT_FALSE(findText(p, "Weather"));
    EXPECT_FALSE(findText(p, "Traffic"));
    // Row 35 is where the simulator status is written once connected, so a text there would mean
    // that a status is shown without a connection. The parking band is tested as top inclusive and
    // bottom exclusive.
    for (const DrawOp& op : textsOf(p)) {
        EXPECT_FALSE(op.y >= parkingBand.top && op.y < parkingBand.bottom) << u8(op.text);
        EXPECT_NE(op.y, 35) << u8(op.text);
    }
    // Every text is drawn over a transparent background.
    for (const DrawOp& op : textsOf(p))
        EXPECT_EQ(op.bkMode, TRANSPARENT) << u8(op.text);
}

TEST_F(MainWindowPaint, LiveryCountIsShownOnlyAboveZero)
{
    // Both -1 and 0 must give the dots in red, so neither value may appear as a number.
    for (const int64_t count : {int64_t{-1}, int64_t{0}}) {
        mainWindow.liveryCount = count;
        const auto text = findText(paint(), "# liveries: ...");
        ASSERT_TRUE(text) << count;
        EXPECT_EQ(text->color, colourRed);
    }
    // The first positive value switches both the text and the colour, here to "1234" in green.
    mainWindow.liveryCount = 1234;
    const auto shown = findText(paint(), "# liveries: 1234");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->color, colourGreen);
}

// The two counts are set to different values, 3 and 12, so that a mix-up of the two fields would
// show in the texts.
TEST_F(MainWindowPaint, AddOnAirportCounts)
{
    mainWindow.simaddonFileCount = 3;
    mainWindow.thirdPartyFileCount = 12;
    const win32test::Paint p = paint();
    const auto simaddon = findText(p, "# simaddon: 3");
    ASSERT_TRUE(simaddon);
    EXPECT_EQ(simaddon->color, colourGreen);
    const auto thirdParty = findText(p, "# thirdp: 12");
    ASSERT_TRUE(thirdParty);
    EXPECT_EQ(thirdParty->color, colourGreen);
}

// One row of the lamp table: the three inputs that decide the colour, then the colour expected
// from them.
struct SimLampCase {
    bool connected;
    bool running;
    const char* title;
    COLORREF lamp;
};

TEST_F(MainWindowPaint, SimLampColours)
{
    // Without a connection the lamp is red, whatever the other two say. With one it is green only
    // if the simulation runs and a user title is known, otherwise yellow: connected and running
    // with an empty title is still yellow.
    const SimLampCase cases[] = {
        {false, false, "", colourRed},           {false, true, "Boeing", colourRed},
        {true, false, "", colourYellow},         {true, true, "", colourYellow},
        {true, false, "Boeing", colourYellow},   {true, true, "Boeing", colourGreen},
    };
    for (const SimLampCase& c : cases) {
        mainWindow.simConnected = c.connected;
        mainWindow.simRunningShown = c.running;
        mainWindow.userTitleText = c.title;
        mainWindow.simStatusText = "MSFS 2020";
        const win32test::Paint p = paint();
        EXPECT_EQ(lastFillOf(p, simLamp), c.lamp) << c.connected << c.running << c.title;
        const auto status = findText(p, "MSFS 2020");
        // The status text appears exactly when connected is true, even though simStatusText is
        // filled in all six cases. Its colour has to follow the lamp.
        EXPECT_EQ(status.has_value(), c.connected);
        if (status) {
            EXPECT_EQ(status->color, c.lamp);
            EXPECT_EQ(status->x, 5);
            EXPECT_EQ(status->y, 35);
        }
    }
}

// A known user stand is appended to the status after a comma. An unknown span turns the title
// yellow although the lamp conditions for green are all met.
TEST_F(MainWindowPaint, UserStandAndUnknownSpan)
{
    mainWindow.simConnected = true;
    mainWindow.simRunningShown = true;
    mainWindow.simStatusText = "MSFS 2024";
    mainWindow.userTitleText = "Cessna";
    mainWindow.userStandText = "A12";
    mainWindow.userSpanKnown = false;
    const win32test::Paint p = paint();
    EXPECT_TRUE(findText(p, "MSFS 2024, user stand A12"));
    const auto title = findText(p, "Cessna");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->color, colourYellow);
    EXPECT_EQ(title->y, 63);
}

// One row of the RealTraffic lamp table. The traffic value is the state of the traffic reader: 1
// gives green, 2 and 3 give yellow, provided the link is up and no start is pending.
struct RtLampCase {
    bool pending;
    bool linkUp;
    int32_t traffic;
    COLORREF lamp;
};

TEST_F(MainWindowPaint, RealTrafficLampColours)
{
    // The inputs rank in this order: a pending start gives black even with the link up and traffic
    // at 1, then a link that is down gives red even with traffic at 1, and only then does the
    // traffic state choose between green and yellow.
    const RtLampCase cases[] = {
        {true, true, 1, colourBlack},   {true, false, 3, colourBlack}, {false, true, 1, colourGreen},
        {false, true, 2, colourYellow}, {false, true, 3, colourYellow}, {false, false, 1, colourRed},
    };
    for (const RtLampCase& c : cases) {
        mainWindow.rtStartPending = c.pending;
        mainWindow.rtLinkUp = c.linkUp;
        mainWindow.readerLamps.traffic = c.traffic;
        EXPECT_EQ(lastFillOf(paint(), rtLamp), c.lamp) << c.pending << c.linkUp << c.traffic;
    }
}

// Each reader state governs a word and the value that belongs to it: weather goes with the QNH,
// traffic with the live count. State 1 draws the word green, 2 draws it yellow and 3 hides the
// word together with its value.
TEST_F(MainWindowPaint, ReaderLampsHideTheirWordsAndCounts)
{
    mainWindow.rtStartPending = false;
    mainWindow.rtLinkUp = true;
    mainWindow.realTrafficText = "RealTraffic 10.0";
    mainWindow.liveInSimCount = 7;

    mainWindow.readerLamps.weather = 1;
    mainWindow.readerLamps.traffic = 2;
    // A QNH of 0 counts as not known, so the line is left out even though the weather reader is at
    // 1.
    mainWindow.qnhShown = 0;
    win32test::Paint p = paint();
    EXPECT_TRUE(findTextsStarting(p, "qnh:").empty()) << "no QNH while it is 0";
    const auto weather = findText(p, "Weather");
    ASSERT_TRUE(weather);
    EXPECT_EQ(weather->color, colourGreen);
    const auto traffic = findText(p, "Traffic");
    ASSERT_TRUE(traffic);
    EXPECT_EQ(traffic->color, colourYellow);
    // The blanks between the colon and the number belong to the drawn text, so a changed padding
    // breaks this lookup.
    const auto live = findText(p, "live:   7");
    ASSERT_TRUE(live);
    EXPECT_EQ(live->x, 642);
    EXPECT_EQ(live->y, 91);
    EXPECT_TRUE(findText(p, "RealTraffic 10.0"));

    mainWindow.qnhShown = 1013;
    p = paint();
    const auto qnh = findText(p, "qnh: 1013");
    ASSERT_TRUE(qnh);
    EXPECT_EQ(qnh->x, 642);
    EXPECT_EQ(qnh->y, 63);

    // The QNH stays at 1013 and the live count at 7, so it is state 3 alone that makes both lines
    // disappear.
    mainWindow.readerLamps.weather = 3;
    mainWindow.readerLamps.traffic = 3;
    p = paint();
    EXPECT_FALSE(findText(p, "Weather"));
    EXPECT_FALSE(findText(p, "Traffic"));
    EXPECT_TRUE(findTextsStarting(p, "live:").empty());
    EXPECT_TRUE(findTextsStarting(p, "qnh:").empty());
}

// The label is singular for 1 and plural for 2, and it stands on the row of the AFG_AUTOMATIC
// control rather than at a fixed y.
TEST_F(MainWindowPaint, TbloLabelPlural)
{
    const std::tuple<int32_t, const char*> cases[] = {
        {1, "1 airport in TBLO folder"},
        {2, "2 airports in TBLO folder"},
    };
    for (const auto& [count, text] : cases) {
        tbloFileCount = count;
        const auto label = findText(paint(), text);
        ASSERT_TRUE(label) << text;
        EXPECT_EQ(label->x, 323);
        EXPECT_EQ(label->y, AFG_AUTOMATIC.y);
        EXPECT_EQ(label->color, colourYellow);
    }
    // Zero shows no label at all. The prefix "0 airport" would match the singular and the plural
    // form. This also leaves the global count at 0.
    tbloFileCount = 0;
    EXPECT_TRUE(findTextsStarting(paint(), "0 airport").empty());
}

// The remaining minutes are drawn only when four conditions hold together: a loaded park airport,
// INITIAL_LOAD_ONLY off, no static calculation running, and a value from 1 to 19.
TEST_F(MainWindowPaint, MinutesToRenewal)
{
    parkAirportLoaded = true;
    const bool savedIlo = INITIAL_LOAD_ONLY.value;
    INITIAL_LOAD_ONLY.value = false;
    // The values sit on both sides of each limit: 0 and 20 are hidden, 1 and 19 are shown.
    const std::tuple<int32_t, bool> cases[] = {{0, false}, {1, true}, {19, true}, {20, false}};
    for (const auto& [minutes, shown] : cases) {
        mainWindow.minutesToRenewal = minutes;
        EXPECT_EQ(findText(paint(), fmt::format("(in {} min)", minutes)).has_value(), shown) << minutes;
    }
    // Five minutes lies inside the shown range, so each of the following checks can fail only
    // through the one condition that is changed for it.
    mainWindow.minutesToRenewal = 5;
    INITIAL_LOAD_ONLY.value = true;
    EXPECT_FALSE(findText(paint(), "(in 5 min)"));
    INITIAL_LOAD_ONLY.value = false;
    staticParkingActive = true;
    EXPECT_FALSE(findText(paint(), "(in 5 min)"));
    // The calculation flag is cleared before the airport is unloaded, so that the last check
    // depends on parkAirportLoaded alone.
    staticParkingActive = false;
    parkAirportLoaded = false;
    EXPECT_FALSE(findText(paint(), "(in 5 min)"));
    // The EXPECT checks do not leave the test on failure, so the saved option is put back in
    // either case.
    INITIAL_LOAD_ONLY.value = savedIlo;
}

// The running calculation chooses the wording, and a failed airport list overrides the colour: red
// in both wordings, otherwise black when idle and yellow while calculating.
TEST_F(MainWindowPaint, ParkingLabelFollowsTheCalculationAndTheList)
{
    const std::tuple<bool, bool, const char*, COLORREF> cases[] = {
        {false, true, "Airport parking:", colourBlack},
        {false, false, "Airport parking:", colourRed},
        {true, true, "Airport static parking active:", colourYellow},
        {true, false, "Airport static parking active:", colourRed},
    };
    for (const auto& [active, listOk, text, colour] : cases) {
        staticParkingActive = active;
        mainWindow.parkAirportsListOk = listOk;
        const auto label = findText(paint(), text);
        ASSERT_TRUE(label) << text;
        EXPECT_EQ(label->color, colour);
        EXPECT_EQ(label->y, AIRPORT_RANGE.y);
    }
}

// Goes through both states of each option. The two Community labels swap colours with MSFS_2020,
// so just the folder of the selected simulator is yellow and the other one is grey.
TEST_F(MainWindowPaint, OptionLabelColours)
{
    const bool savedAerowinx = AEROWINX.value;
    const bool saved2020 = MSFS_2020.value;
    const bool savedGuid = GUID_CHANGES.value;
    AEROWINX.value = true;
    MSFS_2020.value = false;
    GUID_CHANGES.value = false;
    win32test::Paint p = paint();
    EXPECT_EQ(findText(p, "Aerowinx")->color, colourYellow);
    EXPECT_EQ(findText(p, "Community:")->color, colourGrey);
    EXPECT_EQ(findText(p, "24 Community:")->color, colourYellow);
    // This label works the opposite way round to Aerowinx: it is yellow while its option is off
    // and black while it is on.
    EXPECT_EQ(findText(p, "GUID changes")->color, colourYellow);
    AEROWINX.value = false;
    MSFS_2020.value = true;
    GUID_CHANGES.value = true;
    p = paint();
    EXPECT_EQ(findText(p, "Aerowinx")->color, colourBlack);
    EXPECT_EQ(findText(p, "Community:")->color, colourYellow);
    EXPECT_EQ(findText(p, "24 Community:")->color, colourGrey);
    EXPECT_EQ(findText(p, "GUID changes")->color, colourBlack);

    // The optional categories are grey while their checkbox is disabled.
    EnableWindow(LIGHT_AIRCRAFT.hwnd, FALSE);
    p = paint();
    EXPECT_EQ(findText(p, "Light aircraft")->color, colourGrey);
    // Helicopters keeps its black label, which shows that the colour follows the category's own
    // checkbox and not the group.
    EXPECT_EQ(findText(p, "Helicopters")->color, colourBlack);
    AEROWINX.value = savedAerowinx;
    MSFS_2020.value = saved2020;
    GUID_CHANGES.value = savedGuid;
}

// A lookup result is drawn only while the input it answers is still there: the first check has the
// result but an empty CALLSIGN_2_OBJECTID, the second has both.
TEST_F(MainWindowPaint, CallsignLookupNeedsBothTexts)
{
    mainWindow.callsignLookupText = "DLH123 = 4711";
    CALLSIGN_2_OBJECTID.value = "";
    EXPECT_FALSE(findText(paint(), "DLH123 = 4711"));
    CALLSIGN_2_OBJECTID.value = "DLH123";
    const auto text = findText(paint(), "DLH123 = 4711");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->x, 556);
    // The option is a global, so the test empties it again rather than leave a callsign behind.
    CALLSIGN_2_OBJECTID.value = "";
}

// A valid file and counts above zero are not enough. Without a park airport code the rows at 399
// and 427, which hold the band's texts, stay empty.
TEST_F(MainWindowPaint, ParkingBandIsEmptyWithoutAParkAirport)
{
    mainWindow.parkFileOk = true;
    mainWindow.standCount = 42;
    mainWindow.maxParkCount = 10;
    for (const DrawOp& op : textsOf(paint()))
        EXPECT_FALSE(op.y == 399 || op.y == 427) << u8(op.text);
}

// When the file could not be used, the code pair is the one text left in the band, and it is
// yellow instead of green.
TEST_F(MainWindowPaint, ParkingBandWithAFileThatFailed)
{
    gf_setParkAirportCode("EDDM", "MUC");
    mainWindow.parkFileOk = false;
    std::vector<DrawOp> inBand;
    for (const DrawOp& op : textsOf(paint()))
        if (op.y == 399 || op.y == 427)
            inBand.push_back(op);
    // The exact count proves that no other text is drawn on either row. It is fatal because the
    // checks below read the first element.
    ASSERT_EQ(inBand.size(), 1u);
    EXPECT_EQ(u8(inBand[0].text), "EDDM (MUC)");
    EXPECT_EQ(inBand[0].color, colourYellow);
    EXPECT_EQ(inBand[0].x, 5);
}

// The band as the loading of the shipped demo airport fills it.
TEST_F(MainWindowPaint, ParkingBandShowsTheDemoAirportOnceLoaded)
{
    // The archive file is put into the folder of the test run, so the loading works on a copy and
    // leaves the shipped file untouched.
    fs::create_directories(archiveStockFolder);
    fs::copy_file(fs::path(TWK_PROGRAM_DIR) / "airports" / "archive" / "stock" / "EHAM.xml",
                  archiveStockFolder / "EHAM.xml");
    gf_setParkAirportCode("EHAM", "AMS");
    parkAirportPosition = {52.308601, 4.76389};
    {
        // The returned object holds the lock until the closing brace, so the tables are released
        // before gf_loadParkAirport is called. Keep this scope when adding to the set-up.
        const auto tables = gf_lockParkTables();
        // The list entry carries the stand B13, which the band is expected to show as the reserved
        // stand after loading.
        parkAirportList = {{"EHAM", "B13", {52.308601, 4.76389}, 0.0}};
    }
    // An empty string means success. A failed load returns a text, which GoogleTest prints with
    // the failure.
    ASSERT_EQ(gf_loadParkAirport(), "");
    const win32test::Paint p = paint();
    // The label "qf:" is drawn even when there is no quality text, which leaves it followed by
    // blanks only.
    const std::tuple<const char*, int, int> expected[] = {
        {"EHAM (AMS)", 5, 399},
        {" Amsterdam Airport Schiphol,  stock ", 85, 399},
        {"qf:   ", 430, 399},
        {"reserved stand: B13", 571, 399},
        {"# stands: 199", 5, 427},
    };
    for (const auto& [text, x, y] : expected) {
        const auto op = findText(p, text);
        ASSERT_TRUE(op) << text;
        EXPECT_EQ(op->x, x) << text;
        EXPECT_EQ(op->y, y) << text;
        EXPECT_EQ(op->color, colourGreen) << text;
    }
    // The rest of the test undoes the loading step by step: airport, both tables under their lock,
    // position, and what the traffic receiver was given. All of these are shared by the process
    // and would otherwise reach later tests.
    gf_unloadParkAirport();
    {
        const auto tables = gf_lockParkTables();
        parkAirportList.clear();
        standList.clear();
    }
    parkAirportPosition = {};
    trafficReceiver.clearParkAirport();
}

// Fills the fields directly instead of loading a file, so that each optional part of the band can
// be seen, first with no wanted static aircraft and then with 20.
TEST_F(MainWindowPaint, ParkingBandOfALoadedAirport)
{
    // With an empty second code the brackets are left out and the band shows just "EDDF".
    gf_setParkAirportCode("EDDF", "");
    gf_setReservedStandId("V155");
    mainWindow.parkFileOk = true;
    mainWindow.parkAirportName = "Frankfurt";
    mainWindow.parkFilePublisher = "Aerosoft";
    // Adds the "(h)" after the publisher. The staticSecondPass flag below is what makes "*S*"
    // appear.
    mainWindow.parkFileHandmade = true;
    mainWindow.parkQualityText = "80/60";
    mainWindow.staticSecondPass = true;
    // A reserved stand that was not found is still named, but it is the one red text in this band.
    mainWindow.reservedStandFound = false;
    mainWindow.learnedUpdatesShown = 12;
    mainWindow.standCount = 7;
    mainWindow.parkedLiveCount = 3;
    mainWindow.liveAverageFit = 2.5f;
    // Zero wanted static aircraft hides the static count and its average fit, although
    // staticAverageFit is set to 4 below.
    mainWindow.maxParkCount = 0;
    mainWindow.staticAverageFit = 4.0f;
    const win32test::Paint p = paint();
    const std::tuple<const char*, int, int> expected[] = {
        {"EDDF", 5, 399},
        {" Frankfurt,  Aerosoft (h)", 85, 399},
        {"*S*", 370, 399},
        {"qf: 80/60", 430, 399},
        {"reserved stand: V155", 571, 399},
        {"# updates:   12", 748, 399},
        {"# stands:   7", 5, 427},
        {"parked live:   3", 111, 427},
        {"average fit: 2.5", 249, 427},
        {"max park:   0 (=30% )", 708, 427},
    };
    for (const auto& [text, x, y] : expected) {
        const auto op = findText(p, text);
        ASSERT_TRUE(op) << text;
        EXPECT_EQ(op->x, x) << text;
        EXPECT_EQ(op->y, y) << text;
        // Calling rfind with position 0 tests for a prefix: only the "reserved" text is expected
        // in red.
        EXPECT_EQ(op->color, std::string(text).rfind("reserved", 0) == 0 ? colourRed : colourGreen) << text;
    }
    // With no wanted static aircraft neither their count nor their fit shows.
    EXPECT_TRUE(findTextsStarting(p, "parked static").empty());
    // The live fit uses the same wording, so the number is part of the search: 2.5 belongs to the
    // live aircraft and 4 to the static ones.
    EXPECT_TRUE(findTextsStarting(p, "average fit: 4").empty());

    mainWindow.maxParkCount = 20;
    mainWindow.parkedStaticCount = 9;
    // A second painting is needed because the first record was made while maxParkCount was still
    // 0.
    const win32test::Paint withStatics = paint();
    EXPECT_TRUE(findText(withStatics, "parked static:   9"));
    const auto staticFit = findText(withStatics, "average fit: 4");
    ASSERT_TRUE(staticFit);
    // The x tells the two fits apart as well: the live one stands at 249, the static one at 571.
    EXPECT_EQ(staticFit->x, 571);
}

// An error and a plain message share the place and the yellow text. The fill of the band, red or
// green, is what tells them apart.
TEST_F(MainWindowPaint, ErrorTurnsTheMessageBandRed)
{
    gf_showError("something broke");
    const win32test::Paint p = paint();
    EXPECT_EQ(lastFillOf(p, messageBand), colourRed);
    const auto text = findText(p, "something broke");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->color, colourYellow);
    EXPECT_EQ(text->x, 3);
    EXPECT_EQ(text->y, 455);
}

TEST_F(MainWindowPaint, MessageIsYellowOnGreen)
{
    gf_showMessage("hello there", false);
    const win32test::Paint p = paint();
    EXPECT_EQ(lastFillOf(p, messageBand), colourGreen);
    const auto text = findText(p, "hello there");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->color, colourYellow);
}

// The byte 0xff cannot occur in valid UTF-8, so the text cannot be converted for drawing. Row 455
// is the message row, and no text may appear on it.
TEST_F(MainWindowPaint, InvalidUtf8IsNotDrawn)
{
    gf_showMessage(std::string("bad \xff text"), false);
    for (const DrawOp& op : textsOf(paint()))
        EXPECT_EQ(op.y == 455, false) << u8(op.text);
}

// Covers the other half of a failed conversion: it leaves a log entry, and the painting is carried
// on instead of being broken off.
TEST_F(MainWindowPaint, InvalidUtf8IsLoggedAndPaintingGoesOn)
{
    const fs::path previous = fs::current_path();
    // The log is looked for as Log.txt in the root folder, so that folder is made the current one
    // before the log is opened.
    fs::current_path(root);
    gf_openLog();
    gf_showMessage(std::string("bad \xff text"), false);
    const win32test::Paint p = paint();
    // The log is flushed and closed before it is read back, so that the entry is in the file.
    // After that the previous current folder is restored for later tests.
    gf_flushLog();
    gf_closeLog();
    fs::current_path(previous);

    std::ifstream in(root / "Log.txt");
    // The extra brackets around the first iterator are needed: without them C++ would read this
    // line as the declaration of a function.
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The original bytes are expected in the log as they came, including the invalid one.
    EXPECT_NE(log.find("bad \xff text conversion exception "), std::string::npos) << log;
    EXPECT_NE(log.find(", error code: 1113"), std::string::npos) << log;
    // The band is still filled and the texts before it are drawn.
    EXPECT_EQ(lastFillOf(p, messageBand), colourGreen);
    EXPECT_TRUE(findText(p, "Max fit:"));
}

TEST_F(MainWindowPaint, GridAndLampDividerAreBlack)
{
    struct Line {
        int x1, y1, x2, y2;
    };
    // After the four white separators: the parameter grid, then the divider
    // between the two lamps.
    const Line expected[] = {
        {0, 140, 880, 140}, {0, 168, 880, 168}, {0, 196, 642, 196}, {0, 224, 642, 224},
        {0, 252, 642, 252}, {0, 280, 642, 280}, {0, 308, 642, 308}, {0, 336, 642, 336},
        {642, 168, 642, 364}, {425, 29, 425, 112},
    };
    std::vector<DrawOp> lines;
    for (const DrawOp& op : paint().ops)
        if (op.kind == Kind::polyline)
            lines.push_back(op);
    // Exact on purpose: four separators plus the ten lines here make 14, so an extra or a missing
    // line fails before the indexing starts.
    ASSERT_EQ(lines.size(), 4 + std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // Skips the four separators, which are drawn first.
        const DrawOp& line = lines[4 + i];
        const Line& want = expected[i];
        SCOPED_TRACE(::testing::Message() << "line " << i);
        EXPECT_EQ(line.color, colourBlack);
        EXPECT_EQ(line.penWidth, 1);
        ASSERT_EQ(line.points.size(), 2u);
        EXPECT_EQ(line.points[0].x, want.x1);
        EXPECT_EQ(line.points[0].y, want.y1);
        EXPECT_EQ(line.points[1].x, want.x2);
        EXPECT_EQ(line.points[1].y, want.y2);
    }
}

// Every label of the parameter band stands at its x on the row of its
// setting; the ones with a fixed colour are black.
TEST_F(MainWindowPaint, ParameterLabelsStandAtTheirRows)
{
    // The row is a pointer to the control, so the expected y is taken from the control itself and
    // moves with it. Where black is false, this test leaves the colour unchecked.
    struct Label {
        const char* text;
        int x;
        const ParameterControl* row;
        bool black;
    };
    const Label labels[] = {
        {"Aerowinx", 672, &AEROWINX, false},
        {"Log", 672, &LOG, true},
        {"Stay on top", 768, &ALWAYS_ON_TOP, false},
        {"Learn Soft", 768, &LEARN_SOFT, true},
        {"Nav lights", 672, &NAV_LIGHTS_WHILE_PARKED, true},
        {"GUID changes", 768, &GUID_CHANGES, false},
        {"Community:", 25, &MSFS_INSTALL_PATH, false},
        {"24 Community:", 5, &MSFS_2024_INSTALL_PATH, false},
        {"Scan for liveries:", 25, &LIG_AUTOMATIC, false},
        {"Automatic", 237, &LIG_AUTOMATIC, true},
        {"Prioritize", 343, &LIG_AUTOMATIC, true},
        {"STUB", 450, &SUPPRESS_STUB, false},
        {"Scan for addon airports:", 25, &AFG_AUTOMATIC, false},
        {"Automatic", 237, &AFG_AUTOMATIC, true},
        {"Max aircraft matching depth:", 5, &MATCHING_DEPTH, true},
        {"Optional:", 253, &LIGHT_AIRCRAFT, true},
        {"Light aircraft", 343, &LIGHT_AIRCRAFT, false},
        {"Helicopters", 450, &HELICOPTERS, false},
        {"FighterJets", 556, &HIGH_PERF_AIRCRAFT, false},
        {"Traffic injection", 5, &LATERAL_RANGE, true},
        {"radius:", 167, &LATERAL_RANGE, true},
        {"nm,  or", 260, &LATERAL_RANGE, true},
        {"auto range", 343, &LATERAL_RANGE, true},
        {"max live:", 500, &MAX_LIVE, true},
        {"Callsigns", 5, &BLOCK_CALLSIGN, true},
        {"block:", 172, &BLOCK_CALLSIGN, true},
        {"oid:", 430, &CALLSIGN_2_OBJECTID, true},
        {"Collision avoidance:", 5, &COLLISION_USER_GND, true},
        {"User ground", 237, &COLLISION_USER_GND, true},
        {"User air", 343, &COLLISION_USER_AIR, true},
        {"Live X parked", 450, &COLLISION_LIVE_PARKED_GND, true},
        {"Airport parking:", 5, &AIRPORT_RANGE, true},
        {"within range (nm):", 217, &AIRPORT_RANGE, true},
        {"< height above gnd (ft):", 430, &AIRPORT_HEIGHT, true},
        {"Fake", 25, &PARK_FAKE, true},
        {"Week", 91, &WEEK, true},
        {"Soft", 171, &PARK_SOFT, true},
        {"%", 262, &parking_percentage, true},
        {"ILO", 343, &INITIAL_LOAD_ONLY, true},
        {"Max fit:", 400, &MAX_FIT_FL, true},
    };
    const win32test::Paint p = paint();
    for (const Label& label : labels) {
        SCOPED_TRACE(label.text);
        const std::u16string wanted = u16(label.text);
        std::optional<DrawOp> found;
        // Text, x and y are compared together because a text alone is ambiguous: "Automatic"
        // stands twice at x 237 and differs only in its row.
        for (const DrawOp& op : textsOf(p))
            if (op.text == wanted && op.x == label.x && op.y == label.row->y)
                found = op;
        // Fatal, since the checks below read the found operation. The trace names the label that
        // is missing.
        ASSERT_TRUE(found);
        if (label.black) {
            EXPECT_EQ(found->color, colourBlack);
        }
        EXPECT_GE(found->y, parameterBand.top);
        EXPECT_LT(found->y, parameterBand.bottom);
    }
}

// Locking and unlocking mirror each other: both switch the calculation flag, the eight parking
// controls and the label, and both empty the message line.
TEST_F(MainWindowPaint, ParkingControlsLockWhileACalculationRuns)
{
    const ParameterControl* const parkingControls[] = {
        &parking_percentage, &MAX_FIT_FL, &INITIAL_LOAD_ONLY, &PARK_FAKE,
        &PARK_SOFT,          &WEEK,       &FLUSH_STATIC_BUTTON, &REREAD_BUTTON,
    };
    gf_showMessage("Calculating static parked aircraft ...", false);
    // Painting clears what is pending, so the update found after the lock must come from the lock
    // itself.
    paint();
    gf_lockParkingControls();
    EXPECT_TRUE(staticParkingActive);
    for (const ParameterControl* control : parkingControls)
        EXPECT_FALSE(IsWindowEnabled(control->hwnd)) << control->controlId;
    // The parking label and the emptied message line are repainted.
    RECT update{};
    ASSERT_TRUE(win32test::paintPending(hwnd, &update));
    // The update is reported as a single rectangle, so it is larger than either band when both are
    // invalid. That is why covering is checked and not equality.
    EXPECT_TRUE(coversRect(update, parameterBand));
    EXPECT_TRUE(coversRect(update, messageBand));
    EXPECT_TRUE(gf_messageLineState().messageText.empty());
    EXPECT_TRUE(findText(paint(), "Airport static parking active:"));

    // A message is set again so that the emptying done by the unlock can be seen separately.
    gf_showMessage("Calculating static parked aircraft ...", false);
    gf_unlockParkingControls();
    EXPECT_FALSE(staticParkingActive);
    for (const ParameterControl* control : parkingControls)
        EXPECT_TRUE(IsWindowEnabled(control->hwnd)) << control->controlId;
    EXPECT_TRUE(gf_messageLineState().messageText.empty());
    EXPECT_TRUE(findText(paint(), "Airport parking:"));
}

// Starts from a failed list, which would draw the label red, and expects a successful read to
// clear that state and to ask for a repaint of the parameter band alone.
TEST_F(MainWindowPaint, ReadingTheParkAirportsRepaintsTheParkingLabel)
{
    mainWindow.parkAirportsListOk = false;
    // Consumes earlier update requests, so that the rectangle checked below is the work of the
    // read.
    paint();
    EXPECT_TRUE(gf_readParkAirports(false));
    RECT update{};
    ASSERT_TRUE(win32test::paintPending(hwnd, &update));
    EXPECT_TRUE(sameRect(update, parameterBand));
    EXPECT_EQ(findText(paint(), "Airport parking:")->color, colourBlack);
    // The read reports success although the list is empty, so an empty list must not be taken for
    // a failure.
    EXPECT_TRUE(parkAirportList.empty());
}

// The start-up's livery step reads the liveries of the last scan, counts
// them in the status band and leaves the list empty behind the database.
TEST_F(MainWindowPaint, LiveryStepCountsTheScannedLiveries)
{
    std::filesystem::create_directories(outputFolder);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the next step reads it.
    std::ofstream(liveriesScannedPath) << R"(<?xml version="1.0"?>
<liveries>
	<liv airl="KLM" type="B738" title="KLM 737" atcid="" />
	<liv airl="KLM" type="E190" title="KLM E190" atcid="" />
	<liv airl="ZZZ" type="B738" title="Generic 737" atcid="" />
</liveries>
)";
    std::vector<std::string> folders;
    // With these flags the stored scan result is read, and the folder list may be empty. The call
    // further down sets the first flag instead and scans the given folders.
    EXPECT_TRUE(gf_scanOrReadLiveries(false, true, false, folders));
    EXPECT_EQ(mainWindow.liveryCount.load(), 3);
    const auto shown = findText(paint(), "# liveries: 3");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->color, colourGreen);
    EXPECT_TRUE(liveryList.empty());
    // The list is already empty here, so the answer must come from the place the liveries were
    // moved to.
    EXPECT_TRUE(gf_liveryExists("KLM", "E190"));

    // A scan that finds nothing shows no count, and the last scan's result
    // is gone.
    const std::filesystem::path empty = outputFolder / "no-liveries";
    std::filesystem::create_directories(empty);
    std::vector<std::string> scanned = {empty.string()};
    // Finding nothing is reported as an exception. The checks after it show that the count and the
    // stored result are nevertheless updated before the caller sees the failure.
    EXPECT_THROW(gf_scanOrReadLiveries(true, false, false, scanned), UserErrorException);
    EXPECT_EQ(mainWindow.liveryCount.load(), 0);
    EXPECT_EQ(findText(paint(), "# liveries: ...")->color, colourRed);
    EXPECT_FALSE(std::filesystem::exists(liveriesScannedPath));
    // This call removes a directory only when it is empty, which fits a scan folder that was never
    // filled.
    std::filesystem::remove(empty);
}

TEST_F(MainWindowPaint, WritersInvalidateTheirBand)
{
    paint();
    // Fatal, because an update still pending at this point could enlarge the rectangle that is
    // checked below.
    ASSERT_FALSE(win32test::paintPending(hwnd));
    mainWindow.invalidateParking();
    RECT update{};
    ASSERT_TRUE(win32test::paintPending(hwnd, &update));
    EXPECT_TRUE(sameRect(update, parkingBand));
}

// Moves every value away from its start state, resets, and checks each one again. A value added to
// resetRunValues belongs in both halves of this test.
TEST_F(MainWindowPaint, RestartEmptiesTheRunsShownValues)
{
    MainWindow& w = mainWindow;
    gf_showMessage("shown", false);
    for (GuardedText* text : {&w.parkQualityText, &w.userStandText, &w.parkAirportName, &w.parkFilePublisher,
                              &w.simStatusText, &w.realTrafficText, &w.userTitleText})
        *text = "x";
    for (std::atomic<int32_t>* count : {&w.maxParkCount, &w.parkedLiveCount, &w.parkedStaticCount, &w.qnhShown,
                                        &w.learnedUpdatesShown, &w.liveInSimCount, &w.standCount})
        *count = 5;
    w.staticAverageFit = 3.0f;
    w.liveAverageFit = 3.0f;
    // These three start as true, so they are set to false here. The next group is the reverse, and
    // a flag in the wrong group would pass without proving a reset.
    for (std::atomic<bool>* flag : {&w.rtStartPending, &w.userSpanKnown, &w.parkAirportsListOk})
        *flag = false;
    for (std::atomic<bool>* flag : {&w.rtLinkUp, &w.parkFileOk, &w.simConnected, &w.simRunningShown,
                                    &w.parkFileHandmade, &w.staticSecondPass})
        *flag = true;
    w.readerLamps.traffic = 1;
    w.readerLamps.weather = 2;
    // Leaves no update pending, so that the full client area found invalid afterwards is due to
    // the reset.
    paint();

    w.resetRunValues();
    RECT update{};
    ASSERT_TRUE(win32test::paintPending(hwnd, &update));
    EXPECT_TRUE(sameRect(update, RECT{0, 0, clientWidth, clientHeight}));
    const MessageLineState line = gf_messageLineState();
    EXPECT_TRUE(line.messageText.empty());
    EXPECT_EQ(line.postedAt, 0);
    for (GuardedText* text : {&w.parkQualityText, &w.userStandText, &w.parkAirportName, &w.parkFilePublisher,
                              &w.simStatusText, &w.realTrafficText, &w.userTitleText})
        EXPECT_TRUE(text->empty());
    for (std::atomic<int32_t>* count : {&w.maxParkCount, &w.parkedLiveCount, &w.parkedStaticCount, &w.qnhShown,
                                        &w.learnedUpdatesShown, &w.liveInSimCount, &w.standCount})
        EXPECT_EQ(count->load(), 0);
    // An average fit rests at -1 and not at 0 like the counts. The value is assigned and not
    // calculated, so comparing the floats exactly is fine.
    EXPECT_EQ(w.staticAverageFit.load(), -1.0f);
    EXPECT_EQ(w.liveAverageFit.load(), -1.0f);
    for (std::atomic<bool>* flag : {&w.rtStartPending, &w.userSpanKnown, &w.parkAirportsListOk})
        EXPECT_TRUE(flag->load());
    for (std::atomic<bool>* flag : {&w.rtLinkUp, &w.parkFileOk, &w.simConnected, &w.simRunningShown,
                                    &w.parkFileHandmade, &w.staticSecondPass})
        EXPECT_FALSE(flag->load());
    EXPECT_EQ(w.readerLamps.traffic.load(), lampStopped);
    EXPECT_EQ(w.readerLamps.weather.load(), lampStopped);
}

// --- controls ---------------------------------------------------------------------

struct ControlPlace {
    // The expected y is not stored in the table: it comes from the control's own row, plus two
    // pixels for a checkbox.
    const ParameterControl* control;
    int x;
    int width; // 0: a checkbox (12 x 12, two pixels below its row)
    // The window class in lower case. Checkboxes and push buttons are both of the class "button",
    // so it is the width of 0 that marks a checkbox.
    const char* kind;
};

TEST_F(MainWindowPaint, OptionControlsStandAtTheirRows)
{
    // The order matters: entry i is compared with the i-th control of the window, so a new control
    // has to be entered at its place in that sequence.
    const ControlPlace places[] = {
        {&MSFS_2020, 5, 0, "button"},
        {&MSFS_INSTALL_PATH, 111, 1200, "edit"},
        {&MSFS_2024_INSTALL_PATH, 111, 1200, "edit"},
        {&SCAN_LIVERIES, 5, 0, "button"},
        {&LIG_AUTOMATIC, 217, 0, "button"},
        {&LIG_PRIORITIZE, 323, 0, "button"},
        {&SUPPRESS_STUB, 430, 0, "button"},
        {&LOG, 652, 0, "button"},
        {&ALWAYS_ON_TOP, 748, 0, "button"},
        {&SCAN_AIRPORTS, 5, 0, "button"},
        {&AFG_AUTOMATIC, 217, 0, "button"},
        {&NAV_LIGHTS_WHILE_PARKED, 652, 0, "button"},
        {&LEARN_SOFT, 748, 0, "button"},
        {&MATCHING_DEPTH, 217, 24, "edit"},
        {&LIGHT_AIRCRAFT, 323, 0, "button"},
        {&HELICOPTERS, 430, 0, "button"},
        {&HIGH_PERF_AIRCRAFT, 536, 0, "button"},
        {&AEROWINX, 652, 0, "button"},
        {&GUID_CHANGES, 748, 0, "button"},
        {&LATERAL_RANGE, 217, 34, "edit"},
        {&AUTO_RANGE, 323, 0, "button"},
        {&MAX_LIVE, 576, 34, "edit"},
        {&CHECK_VERSION_BUTTON, 692, 120, "button"},
        {&COLLISION_USER_GND, 217, 0, "button"},
        {&COLLISION_USER_AIR, 323, 0, "button"},
        {&COLLISION_LIVE_PARKED_GND, 430, 0, "button"},
        {&BLOCK_CALLSIGN, 217, 100, "edit"},
        {&UNBLOCK_BUTTON, 323, 70, "button"},
        {&CALLSIGN_2_OBJECTID, 455, 100, "edit"},
        {&AIRPORT_RANGE, 343, 34, "edit"},
        {&AIRPORT_HEIGHT, 586, 50, "edit"},
        {&PARK_FAKE, 5, 0, "button"},
        {&WEEK, 71, 0, "button"},
        {&PARK_SOFT, 151, 0, "button"},
        {&parking_percentage, 217, 34, "edit"},
        {&INITIAL_LOAD_ONLY, 323, 0, "button"},
        {&MAX_FIT_FL, 460, 24, "edit"},
        {&FLUSH_STATIC_BUTTON, 642, 90, "button"},
        {&REREAD_BUTTON, 758, 90, "button"},
    };
    const std::vector<win32test::ControlState> controls = win32test::controls(hwnd);
    ASSERT_EQ(controls.size(), std::size(places));
    // Ties the table to the program's own constant, so that a control added there without an entry
    // here is noticed.
    ASSERT_EQ(std::size(places), optionControlCount);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlPlace& place = places[i];
        const win32test::ControlState& state = controls[i];
        SCOPED_TRACE(::testing::Message() << "control " << i << " id " << place.control->controlId);
        EXPECT_EQ(state.id, place.control->controlId);
        EXPECT_EQ(state.hwnd, place.control->hwnd);
        EXPECT_EQ(state.x, place.x);
        EXPECT_TRUE(state.visible);
        std::u16string className = state.className;
        // Windows does not distinguish case in class names, so the name is lowered before it is
        // compared.
        for (auto& c : className)
            c = static_cast<char16_t>(std::tolower(static_cast<int>(c)));
        EXPECT_EQ(u8(className), place.kind);
        if (place.width == 0) {
            EXPECT_EQ(state.y, place.control->y + 2);
            EXPECT_EQ(state.width, 12);
            // Checkboxes can be used from the start, unlike the edit boxes and push buttons in the
            // other branch.
            EXPECT_TRUE(state.enabled);
        } else {
            EXPECT_EQ(state.y, place.control->y);
            EXPECT_EQ(state.width, place.width);
            EXPECT_FALSE(state.enabled) << "edit boxes and buttons wait for the start-up";
        }
        if (std::string(place.kind) == "edit") {
            EXPECT_TRUE(state.subclassed);
        }
        // Every control lies inside the parameter band.
        EXPECT_GE(state.y, parameterBand.top);
        EXPECT_LT(state.y, parameterBand.bottom);
    }
    EXPECT_EQ(u8(win32test::control(CHECK_VERSION_BUTTON.hwnd).text), "Check version");
    EXPECT_EQ(u8(win32test::control(REREAD_BUTTON.hwnd).text), "Re-read");
}

// Asks the window for the colours it gives a control. The background is opaque here, whereas the
// painted labels are drawn over a transparent one.
TEST_F(MainWindowPaint, ControlsAnswerWithThePanelColour)
{
    const win32test::ControlColors colours = win32test::controlColors(MATCHING_DEPTH.hwnd);
    ASSERT_TRUE(colours.answered);
    EXPECT_EQ(colours.bkMode, OPAQUE);
    // A COLORREF holds blue, green and red from the high byte to the low one, so this is blue FF,
    // green CC and red 99, a light blue. The next line ties it to the colour of the parameter
    // band.
    EXPECT_EQ(colours.bkColor, COLORREF{0xFFCC99});
    EXPECT_EQ(colours.bkColor, colourPanel);
}

TEST_F(MainWindowPaint, WindowGeometry)
{
    RECT client{};
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right - client.left, clientWidth);
    EXPECT_EQ(client.bottom - client.top, clientHeight);
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(hwnd, &outer));
    // With no stored position the window opens at the defaults, x 400 and y 20.
    EXPECT_EQ(outer.left, 400);
    EXPECT_EQ(outer.top, 20);
    EXPECT_EQ(outer.right - outer.left, mainWindowWidth);
    EXPECT_EQ(outer.bottom - outer.top, mainWindowHeight);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    // Without the thick frame the window cannot be resized by dragging its border, which suits
    // bands painted at fixed coordinates.
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
}

// --- window position --------------------------------------------------------------

class WindowPosition : public WindowTest {
protected:
    // Adds the XML declaration and the root element, so callers pass only the parameter entries.
    // The temporary stream is closed on return and the file is ready to be read.
    void writeParameters(const std::string& body)
    {
        std::ofstream(parametersFile) << "<?xml version=\"1.0\"?>\n<parameters>\n" << body << "</parameters>\n";
    }
    // Reads the file anew on each call, so it sees what the code under test has really written. An
    // unreadable file and a missing entry both give nullopt.
    std::optional<int32_t> storedValue(const char* key)
    {
        pugi::xml_document doc;
        if (!doc.load_file(parametersFile.c_str()))
            return std::nullopt;
        // In pugixml a search on a missing node yields an empty node, so the chain needs just the
        // one check after it.
        const pugi::xml_node entry =
            doc.child("parameters").find_child_by_attribute("parameter", "name", key);
        if (!entry)
            return std::nullopt;
        return entry.attribute("value").as_int();
    }
};

// A stored value at either limit, -30000 or 30000, is not taken as a position. Each axis is
// handled on its own: a bad x gives 400 and keeps the stored y, a bad y gives 20 and keeps the
// stored x.
TEST_F(WindowPosition, StoredPositionAtALimitOpensAtTheDefault)
{
    struct Case {
        int32_t storedX, storedY, openX, openY;
        bool xSaved, ySaved;
    };
    // In the last case -40000 is first clamped to -30000 and 40000 to 30000, and since both are
    // then limits, the window opens at 400, 20. One step inside, at -29999 and 29999, the values
    // are kept.
    const Case cases[] = {
        {-30000, 300, 400, 300, true, false},
        {30000, 300, 400, 300, true, false},
        {120, -30000, 120, 20, false, true},
        {120, 30000, 120, 20, false, true},
        {-29999, 29999, -29999, 29999, false, false},
        {-40000, 40000, 400, 20, true, true}, // clamped to a limit first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.storedX << "," << c.storedY);
        writeParameters(fmt::format("<parameter name=\"MAIN_WINDOW_X\" value=\"{}\"/>\n"
                                    "<parameter name=\"MAIN_WINDOW_Y\" value=\"{}\"/>\n",
                                    c.storedX, c.storedY));
        lf_readWindowPosition();
        EXPECT_EQ(MAIN_WINDOW_X.value, c.openX);
        EXPECT_EQ(MAIN_WINDOW_Y.value, c.openY);
        // Only the replaced axis is written back. A nullopt from storedValue is unequal to any
        // number, so a lost entry fails here too.
        EXPECT_EQ(storedValue("MAIN_WINDOW_X"), c.xSaved ? 400 : c.storedX);
        EXPECT_EQ(storedValue("MAIN_WINDOW_Y"), c.ySaved ? 20 : c.storedY);
    }
}

TEST_F(WindowPosition, MissingFileKeepsTheDefaultsAndWritesNothing)
{
    // The defaults are set by hand because the values are global and an earlier test may have
    // changed them.
    MAIN_WINDOW_X.value = 400;
    MAIN_WINDOW_Y.value = 20;
    lf_readWindowPosition();
    EXPECT_EQ(MAIN_WINDOW_X.value, 400);
    EXPECT_EQ(MAIN_WINDOW_Y.value, 20);
    EXPECT_FALSE(fs::exists(parametersFile));
}

TEST_F(WindowPosition, WindowOpensAtTheStoredPosition)
{
    // The test does not call lf_readWindowPosition, so creating the window has to lead to the
    // stored position by itself. A negative x is valid and can lie on a monitor to the left.
    writeParameters("<parameter name=\"MAIN_WINDOW_X\" value=\"-150\"/>\n"
                    "<parameter name=\"MAIN_WINDOW_Y\" value=\"260\"/>\n");
    const HWND hwnd = createMainWindow();
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(hwnd, &outer));
    EXPECT_EQ(outer.left, -150);
    EXPECT_EQ(outer.top, 260);
}

// The rules when storing match those when reading, but a coordinate at or beyond a limit is
// replaced by the previous value and not by the default.
TEST_F(WindowPosition, StoringKeepsThePreviousPositionAtALimit)
{
    struct Case {
        LONG left, top;
        int32_t storedX, storedY;
    };
    const Case cases[] = {
        {250, 90, 250, 90},            // inside the range: stored as it is
        {-32000, 90, 111, 90},         // minimised: the previous x stays
        {250, 30000, 250, 222},        // far below the screen: the previous y stays
        {-30000, -30000, 111, 222},    // exactly at the limits
        {-29999, 29999, -29999, 29999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << "," << c.top);
        // Set again for every case, so that 111 and 222 in the results can only be the previous
        // position that was kept.
        MAIN_WINDOW_X.value = 111;
        MAIN_WINDOW_Y.value = 222;
        lf_storeWindowPosition(RECT{c.left, c.top, c.left + 880, c.top + 516});
        EXPECT_EQ(MAIN_WINDOW_X.value, c.storedX);
        EXPECT_EQ(MAIN_WINDOW_Y.value, c.storedY);
        // The file must agree with the values in memory, also where the previous coordinate was
        // kept.
        EXPECT_EQ(storedValue("MAIN_WINDOW_X"), c.storedX);
        EXPECT_EQ(storedValue("MAIN_WINDOW_Y"), c.storedY);
    }
}

// A coordinate is replaced only while its current value lies at a limit. The replacement is
// clamped as well, so -50000 becomes the minimum and x ends where it was.
TEST_F(WindowPosition, KeepingClampsThePreviousValue)
{
    MAIN_WINDOW_X.value = MAIN_WINDOW_X.min;
    MAIN_WINDOW_Y.value = MAIN_WINDOW_Y.max;
    lf_keepWindowPosition(-50000, 50000);
    EXPECT_EQ(MAIN_WINDOW_X.value, MAIN_WINDOW_X.min);
    EXPECT_EQ(MAIN_WINDOW_Y.value, MAIN_WINDOW_Y.max);
    // Now x is inside the range while y is still at its maximum, so one call shows both outcomes:
    // 77 is ignored and 88 is taken.
    MAIN_WINDOW_X.value = 10;
    lf_keepWindowPosition(77, 88);
    EXPECT_EQ(MAIN_WINDOW_X.value, 10) << "a value inside the range is not touched";
    EXPECT_EQ(MAIN_WINDOW_Y.value, 88);
}

} // namespace
} // namespace twk::testing
