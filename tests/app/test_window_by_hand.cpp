// The staged program's real window (FLTK) on a virtual X display, used as a
// person uses it: xdotool moves the pointer, clicks and types, and what the
// person would see is read back from parameters.xml, Log.txt and
// screenshots. Every wait is for something to show (a window, a line, an
// entry), with a deadline. Skipped only where no X server can be started.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#include <win32_testing.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/mainwindow.h"
#include "foundation/catalogue.h"
#include "support/programrun.h"
#include "support/testing.h"

namespace twk::testing {
namespace {

using namespace std::chrono_literals;

// A control's rectangle in the window's client area.
struct Spot {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

// Where the program puts its controls: its own layout, made on the headless
// backend of this test process and read back, so that the clicks follow
// the layout wherever it moves.
std::map<int, Spot> lf_programLayout()
{
    setenv("TWK_HEADLESS", "1", 1);
    win32test::reset();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = gf_mainWndProc;
    windowClass.lpszClassName = u"TarnwickLayout";
    RegisterClassExW(&windowClass);
    const HWND window = CreateWindowExW(0, u"TarnwickLayout", u"", WS_CAPTION, 0, 0, mainWindowWidth,
                                        mainWindowHeight, nullptr, nullptr, nullptr, nullptr);
    std::map<int, Spot> spots;
    for (const win32test::ControlState& control : win32test::controls(window))
        spots[control.id] = {control.x, control.y, control.width, control.height};
    for (ParameterControl* control : gf_optionControls()) {
        control->hwnd = nullptr;
        control->oldProc = nullptr;
    }
    wndProcHwnd = nullptr;
    win32test::reset();
    return spots;
}

// A program of that name on the PATH; empty when there is none.
std::string lf_onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

// An 8-bit RGB picture, read from the PPM that ImageMagick writes.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;

    struct Pixel {
        int r, g, b;
    };
    Pixel at(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                static_cast<unsigned char>(rgb[i + 2])};
    }
    // How many pixels of the rectangle pass the test.
    template <class Test>
    int count(const Spot& area, Test test) const
    {
        int n = 0;
        for (int y = area.y; y < area.y + area.height && y < height; ++y)
            for (int x = area.x; x < area.x + area.width && x < width; ++x)
                n += test(at(x, y)) ? 1 : 0;
        return n;
    }
};

std::optional<Picture> lf_readPpm(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Picture picture;
    if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P6" || maximum != 255)
        return std::nullopt;
    in.get(); // the one white-space character before the samples
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3);
    if (!in.read(picture.rgb.data(), static_cast<std::streamsize>(picture.rgb.size())))
        return std::nullopt;
    return picture;
}

bool lf_dark(const Picture::Pixel& p)
{
    return p.r < 90 && p.g < 90 && p.b < 90;
}

bool lf_yellow(const Picture::Pixel& p)
{
    return p.r > 200 && p.g > 200 && p.b < 110;
}

// The inside of a control, its frame left out.
Spot lf_inside(const Spot& spot, int frame = 2)
{
    return {spot.x + frame, spot.y + frame, spot.width - 2 * frame, spot.height - 2 * frame};
}

class WindowByHand : public ProgramRun {
protected:
    WindowByHand() : ProgramRun("twk-hand") {}

    void SetUp() override
    {
        ProgramRun::SetUp();
        if (HasFatalFailure())
            return;
        const std::string xvfbBinary = lf_onPath("Xvfb");
        if (xvfbBinary.empty())
            GTEST_SKIP() << "no X server can be started here: Xvfb is not installed";
        for (const char* name : {"xdotool", "import", "convert"}) {
            tools[name] = lf_onPath(name);
            ASSERT_FALSE(tools[name].empty()) << name << " is not installed (scripts/setup installs it)";
        }
        // -displayfd 1: the server picks a free display and writes its
        // number to its output once it accepts connections.
        xvfb.emplace(std::vector<std::string>{xvfbBinary, "-displayfd", "1", "-screen", "0", "1400x800x24",
                                              "-nolisten", "tcp"},
                     std::map<std::string, std::string>{}, root, root / "xvfb.out");
        xvfb->setStopSignal(SIGTERM);
        std::string number;
        const bool up = waitUntil(
            [&] {
                std::istringstream lines(readFile(root / "xvfb.out"));
                for (std::string line; std::getline(lines, line);)
                    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                        number = line;
                return !number.empty() || xvfb->wait(0ms).has_value();
            },
            30s, 50ms);
        if (!up || number.empty())
            GTEST_SKIP() << "no X server can be started here: " << readFile(root / "xvfb.out");
        display = ":" + number;
        layout = lf_programLayout();
        installLiveries();
    }

    void TearDown() override
    {
        tarnwick.reset(); // before its display goes
        xvfb.reset();
        ProgramRun::TearDown();
    }

    // The program with its real window on the test's display.
    void startProgramOnDisplay(int simPort)
    {
        std::map<std::string, std::string> environment = {{"DISPLAY", display}, {"TWK_HEADLESS", "0"}};
        // Fontconfig keeps its caches to the end of the process; a sanitizer
        // build would count them as leaks of the program.
        const char* asan = std::getenv("ASAN_OPTIONS");
        environment["ASAN_OPTIONS"] = (asan != nullptr ? std::string(asan) + ":" : std::string()) + "detect_leaks=0";
        startProgram(simPort, program, environment);
    }

    // Runs a tool on the display to its end; its output, or nothing when it
    // failed or did not end within 30 s.
    std::optional<std::string> run(const std::vector<std::string>& args)
    {
        const fs::path out = root / "tool.out";
        Process tool(args, {{"DISPLAY", display}}, root, out);
        const std::optional<int> status = tool.wait(30s);
        if (!status || *status != 0) {
            lastToolOutput = readFile(out);
            return std::nullopt;
        }
        return readFile(out);
    }

    // The program's window, once the display shows one of that title.
    std::string findWindow()
    {
        std::string id;
        waitUntil(
            [&] {
                const std::optional<std::string> found = run({tools["xdotool"], "search", "--name", "^Tarnwick$"});
                if (found)
                    id = found->substr(0, found->find('\n'));
                return !id.empty();
            },
            60s, 200ms);
        return id;
    }

    // A left click in the middle of a control, as the pointer makes it.
    bool clickAt(const Spot& spot)
    {
        return run({tools["xdotool"], "mousemove", "--window", window, std::to_string(spot.centreX()),
                    std::to_string(spot.centreY()), "click", "1"})
            .has_value();
    }

    bool keys(const std::vector<std::string>& names)
    {
        std::vector<std::string> args = {tools["xdotool"], "key", "--delay", "40"};
        args.insert(args.end(), names.begin(), names.end());
        return run(args).has_value();
    }

    bool type(const std::string& text)
    {
        return run({tools["xdotool"], "type", "--delay", "40", text}).has_value();
    }

    // A screenshot by the screenshot tool and its client area as a picture.
    std::optional<Picture> screenshot(const std::string& name)
    {
        const fs::path shot = root / (name + ".png");
        const std::string script = std::string(TWK_SOURCE_DIR) + "/tools/screenshot/screenshot.sh";
        if (!run({"/bin/sh", script, "--display", display, shot.string()}))
            return std::nullopt;
        const fs::path client = root / (name + "-client.png");
        const fs::path ppm = root / (name + "-client.ppm");
        if (!run({tools["convert"], client.string(), "-depth", "8", "ppm:" + ppm.string()}))
            return std::nullopt;
        return lf_readPpm(ppm);
    }

    bool parametersHold(const std::string& key, const std::string& value, std::chrono::milliseconds deadline)
    {
        const std::string entry = "name=\"" + key + "\" value=\"" + value + "\"";
        return waitForText(root / "config" / "Tarnwick" / "parameters.xml", entry, deadline);
    }

    void writeParameters()
    {
        fs::create_directories(root / "config" / "Tarnwick");
        std::ofstream(root / "config" / "Tarnwick" / "parameters.xml")
            << "<?xml version=\"1.0\"?>\n<parameters>\n"
            << "\t<parameter name=\"PROGRAM_VERSION\" value=\"9.0.1\" />\n"
            << "\t<parameter name=\"PORT_NUMBER\" value=\"" << linkPort << "\" />\n"
            << "\t<parameter name=\"SCAN_AIRPORTS\" value=\"false\" />\n"
            << "\t<parameter name=\"ALWAYS_ON_TOP\" value=\"false\" />\n"
            << "\t<parameter name=\"MAX_LIVE\" value=\"300\" />\n"
            << "</parameters>\n";
    }

    std::optional<Process> xvfb;
    std::string display;
    std::string window;
    std::map<std::string, std::string> tools;
    std::map<int, Spot> layout;
    std::string lastToolOutput;
};

TEST_F(WindowByHand, ACheckboxAMaxLiveAndReReadAsAPersonUsesThem)
{
    writeParameters();
    const int simPort = startSimulator(demoScenario(), "300");
    ASSERT_GT(simPort, 0) << readFile(root / "sim.out");
    startProgramOnDisplay(simPort);
    const fs::path log = program / "Log.txt";

    window = findWindow();
    ASSERT_FALSE(window.empty()) << "no window on " << display << "\n" << readFile(log);
    ASSERT_TRUE(waitForText(log, "window backend: FLTK", 30s)) << readFile(log);
    // The option boxes are enabled by the start-up and "Re-read" once the
    // park airports are read; the traffic reader connects after both.
    ASSERT_TRUE(waitForText(log, "Traffic Reader connected", 180s)) << readFile(log);

    const Spot stayOnTop = layout.at(ALWAYS_ON_TOP.controlId);
    const Spot maxLive = layout.at(MAX_LIVE.controlId);
    const Spot reRead = layout.at(REREAD_BUTTON.controlId);
    // The label beside the checkbox, yellow while it is ticked.
    const Spot stayOnTopLabel{stayOnTop.x + 20, stayOnTop.y - 2, 70, 16};
    const Spot messageLine{0, messageBand.top + 1, messageBand.right, messageBand.bottom - messageBand.top - 1};

    // While the static parking is being calculated its controls, "Re-read"
    // among them, are locked: a person waits until the caption turns black.
    std::optional<Picture> before;
    const bool ready = waitUntil(
        [&] {
            before = screenshot("before");
            return before && before->count(lf_inside(reRead, 3), lf_dark) > 20;
        },
        180s, 500ms);
    ASSERT_TRUE(before.has_value()) << lastToolOutput;
    ASSERT_TRUE(ready) << "\"Re-read\" stayed disabled\n" << readFile(log);

    // Ticks "Stay on top".
    ASSERT_TRUE(clickAt(stayOnTop)) << lastToolOutput;
    EXPECT_TRUE(parametersHold("ALWAYS_ON_TOP", "true", 30s)) << readFile(root / "config/Tarnwick/parameters.xml");

    // A new MAX_LIVE, typed into its box (empty at the default) and Enter.
    ASSERT_TRUE(clickAt(maxLive)) << lastToolOutput;
    ASSERT_TRUE(keys({"End", "BackSpace", "BackSpace", "BackSpace", "BackSpace"})) << lastToolOutput;
    ASSERT_TRUE(type("150")) << lastToolOutput;
    ASSERT_TRUE(keys({"Return"})) << lastToolOutput;
    EXPECT_TRUE(parametersHold("MAX_LIVE", "150", 30s)) << readFile(root / "config/Tarnwick/parameters.xml");

    // "Re-read": the main loop reads the park airports again and says so in
    // the message line, which it also logs.
    ASSERT_TRUE(clickAt(reRead)) << lastToolOutput;
    EXPECT_TRUE(waitForText(log, "park airports and stands are okay", 90s)) << readFile(log);

    const std::optional<Picture> after = screenshot("after");
    ASSERT_TRUE(after.has_value()) << lastToolOutput;
    ASSERT_GE(after->height, messageBand.bottom) << "the client area of the window";
    ASSERT_GE(after->width, messageBand.right);
    EXPECT_EQ(before->count(lf_inside(stayOnTop), lf_dark), 0) << "no mark before the click";
    EXPECT_GT(after->count(lf_inside(stayOnTop), lf_dark), 4) << "the check mark";
    EXPECT_EQ(before->count(stayOnTopLabel, lf_yellow), 0);
    EXPECT_GT(after->count(stayOnTopLabel, lf_yellow), 10) << "the label of a ticked \"Stay on top\" is yellow";
    EXPECT_EQ(before->count(lf_inside(maxLive), lf_dark), 0) << "MAX_LIVE at its default is an empty box";
    EXPECT_GT(after->count(lf_inside(maxLive), lf_dark), 10) << "the box shows the new MAX_LIVE";
    EXPECT_GT(after->count(messageLine, lf_yellow), 20) << "the message line shows the re-read's text";

    const std::string text = readFile(log);
    EXPECT_NE(text.find("ALWAYS_ON_TOP=true"), std::string::npos);
    EXPECT_NE(text.find("MAX_LIVE=150"), std::string::npos);

    // Ended as a person ends it from outside; the window's changes stay.
    tarnwick->signal(SIGTERM);
    const std::optional<int> status = tarnwick->wait(60s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0);
    EXPECT_NE(readFile(log).find("Exiting: USER CLOSED SIM"), std::string::npos);
    EXPECT_TRUE(parametersHold("ALWAYS_ON_TOP", "true", 0ms));
}

// A simulator installed where the program does not look for it: the
// start-up stops with the error that asks for its path, the person types
// the path into the box, and the run starts again and finds the liveries.
TEST_F(WindowByHand, ATypedPackagesPathAfterNoCommunityRestartsTheRunWithTheSimulatorsPackages)
{
    writeParameters();
    // Neither the Steam packages folder nor a UserCfg.opt leads to it.
    const fs::path installed = root / "MSFS";
    fs::rename(packages, installed);
    packages = installed;
    const int simPort = startSimulator(demoScenario(), "300");
    ASSERT_GT(simPort, 0) << readFile(root / "sim.out");
    startProgramOnDisplay(simPort);
    const fs::path log = program / "Log.txt";
    const fs::path parameters = root / "config" / "Tarnwick" / "parameters.xml";

    window = findWindow();
    ASSERT_FALSE(window.empty()) << "no window on " << display << "\n" << readFile(log);
    ASSERT_TRUE(waitForText(log, "window backend: FLTK", 30s)) << readFile(log);
    ASSERT_TRUE(waitForText(
        log, "Error 150: No Community folder detected, type full path to Community above, and press Enter", 120s))
        << readFile(log);
    {
        const std::string first = readFile(log);
        EXPECT_NE(first.find("No UserCfg.opt found?"), std::string::npos) << first;
        EXPECT_EQ(first.find("liveries scan"), std::string::npos) << "the run stopped before its livery step";
        EXPECT_EQ(first.find("Waiting for MSFS"), std::string::npos) << "nor did it look for the simulator";
    }

    // The path box of the simulator in use, empty, and Enter.
    ASSERT_TRUE(clickAt(layout.at(MSFS_INSTALL_PATH.controlId))) << lastToolOutput;
    ASSERT_TRUE(type(packages.string())) << lastToolOutput;
    ASSERT_TRUE(keys({"Return"})) << lastToolOutput;
    EXPECT_TRUE(parametersHold("MSFS_INSTALL_PATH", packages.string(), 30s)) << readFile(parameters);
    ASSERT_TRUE(waitForText(log, "Community path found, Tarnwick will restart ...", 30s)) << readFile(log);
    ASSERT_TRUE(waitForText(log, "Exiting: RESTART_IPP", 30s)) << readFile(log);
    ASSERT_TRUE(waitForText(log, "Restarting after 3 seconds", 30s)) << readFile(log);

    // The next run scans the typed installation's Community folder, finds
    // every livery of the demo's packages and goes on to the simulator.
    const std::vector<std::string> titles = installedLiveryTitles();
    ASSERT_FALSE(titles.empty());
    const std::string community = (packages / "Community").string();
    ASSERT_TRUE(waitForText(log, std::to_string(titles.size()) + " liveries found in " + community, 120s))
        << readFile(log);
    ASSERT_TRUE(waitForText(log, "MSFS 2020 (", 120s)) << readFile(log);
    ASSERT_TRUE(waitForText(log, "SimConnect: User aircraft title", 120s)) << readFile(log);
    EXPECT_TRUE(parametersHold("SCAN_LIVERIES", "false", 30s)) << readFile(parameters);
    const std::string scanned = readFile(program / "output" / "LiveriesScanned.xml");
    for (const std::string& title : titles)
        EXPECT_NE(scanned.find("title=\"" + title + "\""), std::string::npos) << title;

    tarnwick->signal(SIGTERM);
    const std::optional<int> status = tarnwick->wait(60s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0);
    const std::string text = readFile(log);
    EXPECT_NE(text.find("Exiting: USER CLOSED SIM"), std::string::npos);
    EXPECT_EQ(text.find("Error 150"), text.rfind("Error 150")) << "the restarted run found the packages\n" << text;
}

} // namespace
} // namespace twk::testing
