// The staged program's real window (FLTK) on a virtual X display, used as a
// person uses it: xdotool moves the pointer, clicks and types, and what the
// person would see is read back from parameters.xml, Log.txt and
// screenshots. Every wait is for something to show (a window, a line, an
// entry), with a deadline. Skipped only where no X server can be started.
//
// With TWK_WINDOWS_PROGRAM naming the Windows program folder
// (build-win/program; scripts/test-windows sets it) the same tests run
// tarnwick.exe under Wine (the Wine prefix of WINEPREFIX) on that display,
// its window painted by Wine's GDI, its settings under the Wine user's
// %APPDATA%. Those that need the simulator stand-in are skipped there.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
#include <win32_testing.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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

// The Windows program folder the tests are to run, or empty for the Linux
// program.
fs::path lf_windowsProgram()
{
    const char* folder = std::getenv("TWK_WINDOWS_PROGRAM");
    return folder != nullptr && *folder != '\0' ? fs::path(folder) : fs::path();
}

// Where Wine keeps a path that a Windows program sees as "C:\x\y": below
// the prefix's link of its drive.
fs::path lf_unixPathUnderWine(const fs::path& prefix, std::string windowsPath)
{
    while (!windowsPath.empty() && (windowsPath.back() == '\r' || windowsPath.back() == '\n' || windowsPath.back() == ' '))
        windowsPath.pop_back();
    if (windowsPath.size() < 3 || windowsPath[1] != ':' || windowsPath[2] != '\\')
        return {};
    const std::string drive{static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0]))), ':'};
    std::string rest = windowsPath.substr(3);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return prefix / "dosdevices" / drive / rest;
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
    // How many pixels of the rectangle lie within the picture.
    int shown(const Spot& area) const
    {
        return std::max(0, std::min(area.x + area.width, width) - std::max(area.x, 0))
            * std::max(0, std::min(area.y + area.height, height) - std::max(area.y, 0));
    }
    // The share of the rectangle's pixels within the picture that pass it.
    template <class Test>
    double share(const Spot& area, Test test) const
    {
        const int n = shown(area);
        return n > 0 ? static_cast<double>(count(area, test)) / n : 0.0;
    }
    // The same for the outermost ring of pixels of the rectangle.
    template <class Test>
    double ringShare(const Spot& area, Test test) const
    {
        const Spot edges[] = {{area.x, area.y, area.width, 1},
                              {area.x, area.y + area.height - 1, area.width, 1},
                              {area.x, area.y + 1, 1, area.height - 2},
                              {area.x + area.width - 1, area.y + 1, 1, area.height - 2}};
        int passed = 0;
        int n = 0;
        for (const Spot& edge : edges) {
            passed += count(edge, test);
            n += shown(edge);
        }
        return n > 0 ? static_cast<double>(passed) / n : 0.0;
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

// Green text, its smoothed edges included.
bool lf_greenText(const Picture::Pixel& p)
{
    return p.g > 120 && p.r < 120 && p.b < 120;
}

// A pixel of that colour, give or take a little.
auto lf_colour(COLORREF colour)
{
    return [colour](const Picture::Pixel& p) {
        return std::abs(p.r - GetRValue(colour)) <= 8 && std::abs(p.g - GetGValue(colour)) <= 8
            && std::abs(p.b - GetBValue(colour)) <= 8;
    };
}

Spot lf_spot(const RECT& rect)
{
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// The rows from `top` up to `bottom` of a spot, or one row of it.
Spot lf_rows(const Spot& spot, int top, int bottom)
{
    return {spot.x, top, spot.width, bottom - top};
}
Spot lf_row(const Spot& spot, int y)
{
    return lf_rows(spot, y, y + 1);
}
Spot lf_column(int x, int top, int bottom)
{
    return {x, top, 1, bottom - top};
}

// The inside of a control, its frame left out.
Spot lf_inside(const Spot& spot, int frame = 2)
{
    return {spot.x + frame, spot.y + frame, spot.width - 2 * frame, spot.height - 2 * frame};
}

class WindowByHand : public ProgramRun {
protected:
    WindowByHand()
        : ProgramRun("twk-hand", lf_windowsProgram().empty() ? fs::path(TWK_PROGRAM_DIR) : lf_windowsProgram())
    {
    }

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
        appData = root / "config";
        if (onWine) {
            setUpWine();
            if (HasFatalFailure())
                return;
        }
        layout = lf_programLayout();
        installLiveries();
    }

    // The Wine side of a run: the prefix, the Wine user's %APPDATA% as the
    // program's known-folder query finds it (its Tarnwick settings and the
    // simulator installation emptied for the run), and the stand-in
    // SimConnect.dll beside tarnwick.exe when the build has staged one.
    void setUpWine()
    {
        ASSERT_EQ(access(wine.c_str(), X_OK), 0) << "no " << wine << " (scripts/build-windows installs it)";
        const char* prefix = std::getenv("WINEPREFIX");
        winePrefix = prefix != nullptr && *prefix != '\0' ? fs::path(prefix) : windowsProgram.parent_path() / "wine";
        ASSERT_TRUE(fs::exists(winePrefix / "system.reg"))
            << "no Wine prefix at " << winePrefix << " (scripts/test-windows makes it)";
        wineEnvironment = {{"WINEPREFIX", winePrefix.string()}, {"WINEDEBUG", "-all"}};
        // A Wine session begun without this display (an earlier test program
        // of the prefix) makes no windows on it: its end comes first.
        ASSERT_TRUE(Process({wineServer, "-w"}, wineEnvironment).wait(60s)) << "Wine's earlier processes did not end";
        const std::optional<std::string> echoed = run({wine, "cmd", "/c", "echo", "%APPDATA%"}, wineEnvironment);
        ASSERT_TRUE(echoed.has_value()) << lastToolOutput;
        appData = lf_unixPathUnderWine(winePrefix, *echoed);
        ASSERT_TRUE(fs::is_directory(appData)) << "%APPDATA% is \"" << *echoed << "\", no folder at " << appData;
        fs::remove_all(appData / "Tarnwick");
        fs::remove_all(appData / "Microsoft Flight Simulator");
        // The Steam layout of the simulator's packages, where the program
        // finds them by itself.
        packages = appData / "Microsoft Flight Simulator" / "Packages";
        for (const char* sub : {"Community", "Official"})
            fs::create_directories(packages / sub);
        const fs::path standin = windowsProgram.parent_path() / "standin" / "SimConnect.dll";
        if (fs::exists(standin))
            fs::copy_file(standin, program / "SimConnect.dll");
    }

    void TearDown() override
    {
        tarnwick.reset(); // before its display goes
        if (onWine && !winePrefix.empty()) {
            // Wine's own processes of the session (its desktop) go before
            // the display too.
            Process waitForWine({wineServer, "-w"}, wineEnvironment);
            if (!waitForWine.wait(60s)) {
                Process({wineServer, "-k"}, wineEnvironment).wait(30s);
                ADD_FAILURE() << "Wine's processes did not end";
            }
            if (!HasFailure()) {
                fs::remove_all(appData / "Tarnwick");
                fs::remove_all(appData / "Microsoft Flight Simulator");
            } else {
                std::fprintf(stderr, "kept %s\n", appData.c_str());
            }
        }
        xvfb.reset();
        ProgramRun::TearDown();
    }

    // The program with its real window on the test's display.
    void startProgramOnDisplay(int simPort)
    {
        std::map<std::string, std::string> environment = {{"DISPLAY", display}, {"TWK_HEADLESS", "0"}};
        if (onWine) {
            environment.insert(wineEnvironment.begin(), wineEnvironment.end());
            startProgram(simPort, program, environment, {wine, "tarnwick.exe"});
            return;
        }
        // Fontconfig keeps its caches to the end of the process; a sanitizer
        // build would count them as leaks of the program.
        const char* asan = std::getenv("ASAN_OPTIONS");
        environment["ASAN_OPTIONS"] = (asan != nullptr ? std::string(asan) + ":" : std::string()) + "detect_leaks=0";
        startProgram(simPort, program, environment);
    }

    // Runs a tool on the display to its end; its output, or nothing when it
    // failed or did not end within 30 s.
    std::optional<std::string> run(const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& extra = {})
    {
        const fs::path out = root / "tool.out";
        std::map<std::string, std::string> environment = extra;
        environment["DISPLAY"] = display;
        Process tool(args, environment, root, out);
        const std::optional<int> status = tool.wait(30s);
        if (!status || *status != 0) {
            lastToolOutput = readFile(out);
            return std::nullopt;
        }
        return readFile(out);
    }

    // The program's window, once the display shows one of that title, with
    // its client area on the screen. Without a window manager neither the
    // FLTK window nor Wine's has a frame of its own: Wine leaves the caption
    // and the borders to a window manager, so its X window is the client
    // area alone.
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
        if (id.empty())
            return id;
        const std::optional<std::string> geometry = run({tools["xdotool"], "getwindowgeometry", "--shell", id});
        if (!geometry)
            return {};
        // Lines of NAME=number.
        std::map<std::string, int> values;
        std::istringstream lines(*geometry);
        for (std::string line; std::getline(lines, line);)
            if (const auto equals = line.find('='); equals != std::string::npos)
                values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        client = {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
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
        const std::string area = std::to_string(client.width) + "x" + std::to_string(client.height) + "+"
            + std::to_string(client.x) + "+" + std::to_string(client.y);
        if (!run({"/bin/sh", script, "--display", display, shot.string(), area}))
            return std::nullopt;
        const fs::path clientShot = root / (name + "-client.png");
        const fs::path ppm = root / (name + "-client.ppm");
        if (!run({tools["convert"], clientShot.string(), "-depth", "8", "ppm:" + ppm.string()}))
            return std::nullopt;
        return lf_readPpm(ppm);
    }

    // A screenshot of the window once it has settled: `ready` holds for it
    // and the shot before it was the same picture (so no repaint was under
    // way: a band is filled before the controls on it draw themselves
    // again). The last shot when that did not come within a minute.
    std::optional<Picture> settledScreenshot(const std::string& name, const std::function<bool(const Picture&)>& ready)
    {
        std::optional<Picture> shot;
        std::optional<Picture> previous;
        waitUntil(
            [&] {
                previous = std::move(shot);
                shot = screenshot(name);
                return shot && previous && ready(*shot) && shot->rgb == previous->rgb;
            },
            60s, 300ms);
        return shot;
    }

    bool parametersHold(const std::string& key, const std::string& value, std::chrono::milliseconds deadline)
    {
        const std::string entry = "name=\"" + key + "\" value=\"" + value + "\"";
        return waitForText(appData / "Tarnwick" / "parameters.xml", entry, deadline);
    }

    std::string parameters() const { return readFile(appData / "Tarnwick" / "parameters.xml"); }

    void writeParameters()
    {
        fs::create_directories(appData / "Tarnwick");
        std::ofstream(appData / "Tarnwick" / "parameters.xml")
            << "<?xml version=\"1.0\"?>\n<parameters>\n"
            << "\t<parameter name=\"PROGRAM_VERSION\" value=\"9.0.1\" />\n"
            << "\t<parameter name=\"PORT_NUMBER\" value=\"" << linkPort << "\" />\n"
            << "\t<parameter name=\"SCAN_AIRPORTS\" value=\"false\" />\n"
            << "\t<parameter name=\"ALWAYS_ON_TOP\" value=\"false\" />\n"
            << "\t<parameter name=\"MAX_LIVE\" value=\"300\" />\n"
            << "</parameters>\n";
    }

    // Ticks "Stay on top", then types a new MAX_LIVE into its box (empty at
    // the default) and Enter; each is saved at once.
    void tickStayOnTopAndTypeMaxLive()
    {
        ASSERT_TRUE(clickAt(layout.at(ALWAYS_ON_TOP.controlId))) << lastToolOutput;
        EXPECT_TRUE(parametersHold("ALWAYS_ON_TOP", "true", 30s)) << parameters();
        ASSERT_TRUE(clickAt(layout.at(MAX_LIVE.controlId))) << lastToolOutput;
        ASSERT_TRUE(keys({"End", "BackSpace", "BackSpace", "BackSpace", "BackSpace"})) << lastToolOutput;
        ASSERT_TRUE(type("150")) << lastToolOutput;
        ASSERT_TRUE(keys({"Return"})) << lastToolOutput;
        EXPECT_TRUE(parametersHold("MAX_LIVE", "150", 30s)) << parameters();
    }

    // What a person sees of those two changes, and Log.txt's lines of them
    // (there once the program has flushed it, as its end does).
    void expectStayOnTopTickedAndMaxLiveTyped(const Picture& before, const Picture& after)
    {
        const Spot stayOnTop = layout.at(ALWAYS_ON_TOP.controlId);
        const Spot maxLive = layout.at(MAX_LIVE.controlId);
        // The label beside the checkbox, yellow while it is ticked.
        const Spot stayOnTopLabel{stayOnTop.x + 20, stayOnTop.y - 2, 70, 16};
        EXPECT_EQ(before.count(lf_inside(stayOnTop), lf_dark), 0) << "no mark before the click";
        EXPECT_GT(after.count(lf_inside(stayOnTop), lf_dark), 4) << "the check mark";
        EXPECT_EQ(before.count(stayOnTopLabel, lf_yellow), 0);
        EXPECT_GT(after.count(stayOnTopLabel, lf_yellow), 10) << "the label of a ticked \"Stay on top\" is yellow";
        EXPECT_EQ(before.count(lf_inside(maxLive), lf_dark), 0) << "MAX_LIVE at its default is an empty box";
        EXPECT_GT(after.count(lf_inside(maxLive), lf_dark), 10) << "the box shows the new MAX_LIVE";
        const std::string text = readFile(program / "Log.txt");
        EXPECT_NE(text.find("ALWAYS_ON_TOP=true"), std::string::npos);
        EXPECT_NE(text.find("MAX_LIVE=150"), std::string::npos);
    }

    // Closes the window as a person does (on Linux the program takes
    // SIGTERM as a click on its close box; Wine's taskkill without /f
    // posts WM_CLOSE to it) and expects a clean end.
    void closeAndExpectCleanEnd()
    {
        if (onWine)
            ASSERT_TRUE(run({wine, "taskkill", "/im", "tarnwick.exe"}, wineEnvironment)) << lastToolOutput;
        else
            tarnwick->signal(SIGTERM);
        const std::optional<int> status = tarnwick->wait(60s);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_EQ(*status, 0);
        const std::string text = readFile(program / "Log.txt");
        EXPECT_NE(text.find("User closed Tarnwick"), std::string::npos) << text;
        EXPECT_NE(text.find("Exiting: USER CLOSED SIM"), std::string::npos) << text;
    }

    const fs::path windowsProgram = lf_windowsProgram();
    const bool onWine = !windowsProgram.empty();
    const std::string wine = "/usr/lib/wine/wine64";
    const std::string wineServer = "/usr/lib/wine/wineserver";
    fs::path winePrefix;
    std::map<std::string, std::string> wineEnvironment;
    // The run's %APPDATA%: the XDG config folder on Linux, the Wine user's
    // under Wine.
    fs::path appData;
    std::optional<Process> xvfb;
    std::string display;
    std::string window;
    Spot client; // the window's client area on the screen
    std::map<std::string, std::string> tools;
    std::map<int, Spot> layout;
    std::string lastToolOutput;
};

TEST_F(WindowByHand, ACheckboxAMaxLiveAndReReadAsAPersonUsesThem)
{
    if (onWine)
        GTEST_SKIP() << "starts the simulator stand-in: the Windows program's runs against the stand-ins come "
                        "with SimConnect.dll loaded at run time";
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

    const Spot reRead = layout.at(REREAD_BUTTON.controlId);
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

    tickStayOnTopAndTypeMaxLive();
    if (HasFatalFailure())
        return;

    // "Re-read": the main loop reads the park airports again and says so in
    // the message line, which it also logs.
    ASSERT_TRUE(clickAt(reRead)) << lastToolOutput;
    EXPECT_TRUE(waitForText(log, "park airports and stands are okay", 90s)) << readFile(log);

    const std::optional<Picture> after = screenshot("after");
    ASSERT_TRUE(after.has_value()) << lastToolOutput;
    ASSERT_GE(after->height, messageBand.bottom) << "the client area of the window";
    ASSERT_GE(after->width, messageBand.right);
    EXPECT_GT(after->count(messageLine, lf_yellow), 20) << "the message line shows the re-read's text";

    // Ended as a person ends it; the window's changes stay.
    closeAndExpectCleanEnd();
    expectStayOnTopTickedAndMaxLiveTyped(*before, *after);
    EXPECT_TRUE(parametersHold("ALWAYS_ON_TOP", "true", 0ms));
}

// The window as the start-up leaves it while it waits for the simulator:
// the five bands in their colours at their client rectangles, their
// separators and the parameter band's grid on their rows and columns, every
// option control where the program's layout puts it; then "Stay on top"
// ticked and a MAX_LIVE typed, as a person does. No simulator answers.
TEST_F(WindowByHand, TheBandsAndEveryControlStandWhereTheLayoutPutsThemAndTakeAClickAndATypedValue)
{
    writeParameters();
    startProgramOnDisplay(freePort(SOCK_STREAM));
    const fs::path log = program / "Log.txt";

    window = findWindow();
    ASSERT_FALSE(window.empty()) << "no window on " << display << "\n" << readFile(log);
    ASSERT_TRUE(waitForText(log, onWine ? "window backend: Win32" : "window backend: FLTK", 60s)) << readFile(log);
    // The start-up has enabled the option controls before it looks for the
    // simulator.
    ASSERT_TRUE(waitForText(log, "Waiting for MSFS 2020 ...", 180s)) << readFile(log);

    const Spot header = lf_spot(headerBand);
    const Spot status = lf_spot(statusBand);
    const Spot parameterArea = lf_spot(parameterBand);
    const Spot parking = lf_spot(parkingBand);
    const Spot message = lf_spot(messageBand);
    const Spot messageText = lf_rows(message, message.y + 2, message.y + message.height - 2);
    const auto black = lf_colour(colourBlack);
    const auto white = lf_colour(colourWhite);
    const auto green = lf_colour(colourGreen);
    const auto panel = lf_colour(colourPanel);
    // The message line says so (or, for a Windows program without a
    // SimConnect.dll beside it, that the library is missing), yellow on
    // green, once the window has painted it.
    const std::optional<Picture> before =
        settledScreenshot("before", [&](const Picture& shot) { return shot.count(messageText, lf_yellow) > 20; });
    ASSERT_TRUE(before.has_value()) << lastToolOutput;
    const Picture& shot = *before;
    // The client area: the program asks for an outer size; what the frame
    // leaves of it holds the five bands down to the message band's end and
    // all but the last few columns (Windows' borders take them).
    ASSERT_GE(shot.height, message.y + message.height) << "the client area of the window";
    ASSERT_GE(shot.width, clientWidth - 8);

    // The bands, the separators of their painting drawn over them; each
    // band's edges are on their rows.
    EXPECT_GT(shot.share(lf_rows(header, 0, 28), black), 0.9) << "header band";
    EXPECT_GT(shot.count({3, 4, 100, 18}, lf_greenText), 20) << "\"Version\" in the header";
    EXPECT_GT(shot.count({390, 4, 70, 18}, lf_greenText), 20) << "the program's name in the header";
    EXPECT_GT(shot.share(lf_row(header, 28), white), 0.98) << "separator under the header";
    EXPECT_GT(shot.share(lf_row(status, 29), black), 0.98) << "status band's first row";
    EXPECT_GT(shot.share(lf_rows(status, 30, 112), black), 0.8) << "status band";
    // Before a simulator answers the Sim lamp is red; the RT lamp stays
    // black until the run reaches RealTraffic.
    const Spot simLampSpot = lf_spot(simLamp);
    EXPECT_GT(shot.share(simLampSpot, lf_colour(colourRed)), 0.85) << "the Sim lamp";
    EXPECT_GT(shot.share(lf_column(simLamp.left - 1, 30, 112), black), 0.98) << "left of the Sim lamp";
    EXPECT_GT(shot.share(lf_column(simLamp.left, 30, 112), lf_colour(colourRed)), 0.98) << "the Sim lamp's first column";
    EXPECT_GT(shot.share(lf_column(simLamp.right - 1, 30, 112), lf_colour(colourRed)), 0.98) << "its last column";
    EXPECT_GT(shot.share(lf_spot(rtLamp), black), 0.9) << "the RT lamp";
    EXPECT_GT(shot.count({5, 88, 130, 20}, lf_greenText), 20) << "the count of the demo's liveries";
    EXPECT_GT(shot.count({141, 88, 120, 20}, lf_yellow), 20) << "\"# simaddon: ...\" while that folder is empty";
    EXPECT_GT(shot.share(lf_row(parameterArea, 112), panel), 0.98) << "parameter band's first row";
    EXPECT_GT(shot.share(lf_row(parameterArea, 113), white), 0.98) << "separator over the parameter band";
    EXPECT_GT(shot.share(lf_rows(parameterArea, 114, 392), panel), 0.4) << "parameter band";
    // Its grid: full-width rows under the two path boxes, the rows of the
    // left part and the column that parts it from the right.
    for (int y : {140, 168})
        EXPECT_GT(shot.share(lf_row(parameterArea, y), black), 0.6) << "grid row " << y;
    for (int y : {196, 224, 252, 280, 308, 336})
        EXPECT_GT(shot.share({0, y, 642, 1}, black), 0.6) << "grid row " << y;
    EXPECT_GT(shot.share(lf_column(642, 170, 364), black), 0.9) << "grid column";
    EXPECT_GT(shot.share(lf_row(parking, 392), white), 0.98) << "separator over the parking band";
    EXPECT_GT(shot.share(lf_rows(parking, 393, 448), black), 0.98) << "parking band, empty before a park airport";
    EXPECT_GT(shot.share(lf_rows(message, 448, 476), green), 0.7) << "message band";
    EXPECT_GT(shot.count(messageText, lf_yellow), 20) << "the message line's text";

    // Every option control at its place: its edges are its frame, not the
    // panel around it. (Inside, a Win32 edit box draws its text on the
    // panel colour that the window gives its controls' texts.)
    ASSERT_EQ(layout.size(), optionControlCount);
    const auto notPanel = [&](const Picture::Pixel& p) { return !panel(p); };
    for (const auto& [id, spot] : layout) {
        EXPECT_GT(shot.ringShare(spot, notPanel), 0.9)
            << "control " << id << " at " << spot.x << "," << spot.y << " " << spot.width << "x" << spot.height;
    }

    tickStayOnTopAndTypeMaxLive();
    if (HasFatalFailure())
        return;
    const std::optional<Picture> after = settledScreenshot("after", [](const Picture&) { return true; });
    ASSERT_TRUE(after.has_value()) << lastToolOutput;

    closeAndExpectCleanEnd();
    expectStayOnTopTickedAndMaxLiveTyped(*before, *after);
    EXPECT_TRUE(parametersHold("ALWAYS_ON_TOP", "true", 0ms)) << parameters();
    EXPECT_TRUE(parametersHold("MAX_LIVE", "150", 0ms)) << parameters();
}

// A simulator installed where the program does not look for it: the
// start-up stops with the error that asks for its path, the person types
// the path into the box, and the run starts again and finds the liveries.
TEST_F(WindowByHand, ATypedPackagesPathAfterNoCommunityRestartsTheRunWithTheSimulatorsPackages)
{
    if (onWine)
        GTEST_SKIP() << "starts the simulator stand-in: the Windows program's runs against the stand-ins come "
                        "with SimConnect.dll loaded at run time";
    writeParameters();
    // Neither the Steam packages folder nor a UserCfg.opt leads to it.
    const fs::path installed = root / "MSFS";
    fs::rename(packages, installed);
    packages = installed;
    const int simPort = startSimulator(demoScenario(), "300");
    ASSERT_GT(simPort, 0) << readFile(root / "sim.out");
    startProgramOnDisplay(simPort);
    const fs::path log = program / "Log.txt";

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
    EXPECT_TRUE(parametersHold("MSFS_INSTALL_PATH", packages.string(), 30s)) << parameters();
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
    EXPECT_TRUE(parametersHold("SCAN_LIVERIES", "false", 30s)) << parameters();
    const std::string scanned = readFile(program / "output" / "LiveriesScanned.xml");
    for (const std::string& title : titles)
        EXPECT_NE(scanned.find("title=\"" + title + "\""), std::string::npos) << title;

    closeAndExpectCleanEnd();
    const std::string text = readFile(log);
    EXPECT_EQ(text.find("Error 150"), text.rfind("Error 150")) << "the restarted run found the packages\n" << text;
}

} // namespace
} // namespace twk::testing
