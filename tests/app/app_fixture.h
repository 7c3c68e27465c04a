/*
 * Gives each test a main window whose folders, mutexes and drawing stay inside the test. SetUp
 * points the application-data and mutex folders below one temporary root before the folders are
 * initialised, then resets the backend and the process-wide values. It creates no window: a test
 * or derived fixture calls createMainWindow when its own preparations are done. Painting is
 * examined afterwards through the free functions, which search the operations of a recorded paint
 * in drawing order. TearDown clears the window handles, resets the same values and removes the
 * root.
 */
#pragma once
// A fresh main window on the headless backend, with its own temporary
// program and application-data folders, and the shown values reset.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <win32_testing.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "airports/services.h"
#include "app/entry.h"
#include "app/mainwindow.h"
#include "foundation/messageline.h"
#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/text.h"
#include "refdata/download.h"
#include "support/testing.h"

namespace twk::testing {

namespace fs = std::filesystem;
using DrawOp = win32test::DrawOp;
using Kind = win32test::DrawOp::Kind;

inline std::u16string u16(const std::string& text)
{
    return win32::gf_wideFromUtf8(text);
}

inline std::string u8(const std::u16string& text)
{
    return win32::gf_utf8FromWide(text);
}

// Resets every value of the main window and the park airport that a paint
// reads, as a process sees them before its first run.
inline void resetShownValues()
{
    mainWindow.resetRunValues();
    mainWindow.liveryCount = -1;
    mainWindow.simaddonFileCount = 0;
    mainWindow.thirdPartyFileCount = 0;
    mainWindow.minutesToRenewal = 0;
    mainWindow.reservedStandFound = false;
    mainWindow.callsignLookupText.clear();
    gf_setParkAirportCode({}, {});
    gf_setReservedStandId({});
    staticParkingActive = false;
    parkAirportLoaded = false;
    tbloFileCount = 0;
}

// The window and its parameters are globals shared by all tests of the process, so a derived
// fixture runs this SetUp before its own and this TearDown after its own.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TWK_HEADLESS", "1", 1);
        root = makeTempFolder("twk-app");
        // With an empty root the folders below would become relative paths in the working
        // directory, so SetUp ends here instead.
        ASSERT_FALSE(root.empty());
        fs::create_directories(root / "program" / "docs");
        fs::create_directories(root / "appdata");
        win32test::setKnownFolderOverride(CSIDL_APPDATA, (root / "appdata").string());
        fs::create_directories(root / "locks");
        win32test::setMutexFolder((root / "locks").string());
        gf_initFolders(root / "program");
        fs::create_directories(appDataFolder);
        win32test::reset();
        resetShownValues();
        MAIN_WINDOW_X.value = MAIN_WINDOW_X.defaultValue;
        MAIN_WINDOW_Y.value = MAIN_WINDOW_Y.defaultValue;
    }

    void TearDown() override
    {
        // The controls outlive the window they were created for. Without this, the next test would
        // start with handles and procedures of a window that is gone.
        mainWindow.mainHwnd = nullptr;
        wndProcHwnd = nullptr;
        for (ParameterControl* control : gf_optionControls()) {
            control->hwnd = nullptr;
            control->oldProc = nullptr;
        }
        win32test::reset();
        resetShownValues();
        gf_allowDownloads(); // a test that ended the program abandoned them
        win32test::setKnownFolderOverride(CSIDL_APPDATA, "");
        win32test::setMutexFolder("");
        std::error_code ignored;
        // The error_code overload keeps a folder that cannot be removed from throwing out of
        // TearDown.
        fs::remove_all(root, ignored);
    }

    // Registers the class and creates the main window as the entry does.
    HWND createMainWindow()
    {
        const std::u16string title = lf_programTitle(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = gf_mainWndProc;
        windowClass.hbrBackground = CreateSolidBrush(0);
        windowClass.lpszClassName = title.c_str();
        RegisterClassExW(&windowClass);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The caller therefore has to check the handle.
        EXPECT_TRUE(initInstance(nullptr, title));
        return mainWindow.mainHwnd.load();
    }

    fs::path root;
};

// Texts of a recorded paint.
inline std::vector<DrawOp> textsOf(const win32test::Paint& paint)
{
    std::vector<DrawOp> texts;
    for (const DrawOp& op : paint.ops)
        if (op.kind == Kind::text)
            texts.push_back(op);
    return texts;
}

inline std::optional<DrawOp> findText(const win32test::Paint& paint, const std::string& text)
{
    const std::u16string wanted = u16(text);
    for (const DrawOp& op : paint.ops)
        if (op.kind == Kind::text && op.text == wanted)
            return op;
    return std::nullopt;
}

// Texts that begin with a prefix.
inline std::vector<DrawOp> findTextsStarting(const win32test::Paint& paint, const std::string& prefix)
{
    const std::u16string wanted = u16(prefix);
    std::vector<DrawOp> found;
    // A text shorter than the prefix compares unequal and is left out; an empty prefix matches
    // every text.
    for (const DrawOp& op : paint.ops)
        if (op.kind == Kind::text && op.text.compare(0, wanted.size(), wanted) == 0)
            found.push_back(op);
    return found;
}

// The last fill of exactly that rectangle.
inline std::optional<COLORREF> lastFillOf(const win32test::Paint& paint, const RECT& rect)
{
    std::optional<COLORREF> colour;
    // Later fills overwrite the result because they also cover the earlier ones on screen. Nothing
    // is returned when no fill has all four edges equal.
    for (const DrawOp& op : paint.ops)
        if (op.kind == Kind::fillRect && op.rect.left == rect.left && op.rect.top == rect.top &&
            op.rect.right == rect.right && op.rect.bottom == rect.bottom)
            colour = op.color;
    return colour;
}

} // namespace twk::testing
