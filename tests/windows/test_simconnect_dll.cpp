// The program's load of SimConnect.dll on the real Windows loader, with our
// client built as that DLL (staged beside the test programs, as a user puts
// the simulator's beside tarnwick.exe): every function of the table comes
// from the file in the program folder and the client reaches a simulator
// over Winsock; a file the system refuses is reported with its path and the
// system's error.
#include <windows.h>

#include <gtest/gtest.h>

#include <simconnect_loader.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/silentsim.h"
#include "support/testing.h"

namespace fs = std::filesystem;

namespace {

using Outcome = simconnect::LoadResult::Outcome;

std::u16string lf_u16(const fs::path& path)
{
    const std::wstring wide = path.wstring();
    return std::u16string(wide.begin(), wide.end());
}

fs::path lf_programFile()
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return fs::path(std::wstring(buffer, length));
}

// The module a function's code lies in.
HMODULE lf_moduleOf(const void* address)
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &module);
    return module;
}

TEST(SimConnectDll, TheLibraryBesideTheProgramFillsTheTableAndReachesTheSimulator)
{
    const fs::path besideProgram = lf_programFile().parent_path() / "SimConnect.dll";
    ASSERT_TRUE(fs::exists(besideProgram)) << "the build stages the stand-in library beside the tests";

    twk::testing::SilentSimulator simulator;
    twk::testing::setEnvironment("TWK_SIM_PORT", std::to_string(simulator.port()));
    simconnect::Functions functions;
    const simconnect::LoadResult result = simconnect::loadFrom(simconnect::windowsDllSystem(), functions);
    ASSERT_EQ(result.outcome, Outcome::loaded);

    // The loaded file is the one in the program folder, and every entry of
    // the table is its code, none the table's placeholder nor the client
    // linked into this test program.
    const HMODULE library = GetModuleHandleW(L"SimConnect.dll");
    ASSERT_NE(library, nullptr);
    wchar_t loaded[MAX_PATH];
    const DWORD length = GetModuleFileNameW(library, loaded, MAX_PATH);
    EXPECT_TRUE(fs::equivalent(fs::path(std::wstring(loaded, length)), besideProgram));
#define TWK_CHECK_ENTRY(name) \
    EXPECT_EQ(lf_moduleOf(reinterpret_cast<const void*>(functions.name)), library) << "SimConnect_" #name;
    TWK_SIMCONNECT_FUNCTIONS(TWK_CHECK_ENTRY)
#undef TWK_CHECK_ENTRY

    // The DLL's client talks to the simulator through Winsock.
    HANDLE handle = nullptr;
    ASSERT_EQ(functions.Open(&handle, "Tarnwick", nullptr, 0, nullptr, 0), S_OK);
    EXPECT_NE(handle, nullptr);
    EXPECT_TRUE(twk::testing::waitUntil([&] { return simulator.opened(); }, std::chrono::seconds(10)));
    EXPECT_EQ(functions.Close(handle), S_OK);
    twk::testing::setEnvironment("TWK_SIM_PORT", std::nullopt);
}

// A file of that name the system cannot load (here not a program file at
// all) stops the search: it is what the user must replace.
TEST(SimConnectDll, AFileTheSystemRefusesIsReportedWithItsPathAndError)
{
    const fs::path folder = twk::testing::makeTempFolder("simconnect-refused");
    std::ofstream(folder / "SimConnect.dll", std::ios::binary) << "not a library";
    simconnect::DllSystem system = simconnect::windowsDllSystem();
    system.programPath = [&] { return lf_u16(folder / "tarnwick.exe"); };
    simconnect::Functions functions;
    const simconnect::LoadResult result = simconnect::loadFrom(system, functions);
    EXPECT_EQ(result.outcome, Outcome::fileUnusable);
    EXPECT_EQ(result.file, lf_u16(folder) + u"\\SimConnect.dll");
    EXPECT_NE(result.systemError, 0u);
    EXPECT_EQ(functions.Open(nullptr, "Tarnwick", nullptr, 0, nullptr, 0), E_FAIL) << "the table stays unloaded";
    fs::remove_all(folder);
}

} // namespace
