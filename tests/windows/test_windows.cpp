// The Windows forms of the program's file and instance rules, on the real
// Windows API: the named single-instance mutex of the logon session, files
// replaced by a move over the old one, wide paths with names outside ASCII,
// and %APPDATA% from the shell's known folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/entry.h"
#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/pathtext.h"
#include "foundation/text.h"
#include "foundation/version.h"
#include "refdata/install.h"
#include "support/testing.h"

namespace fs = std::filesystem;

namespace twk {
namespace {

TEST(WindowsSingleInstance, SecondHandleOfTheNamedMutexSaysAlreadyExists)
{
    SetLastError(ERROR_SUCCESS);
    const HANDLE first = CreateMutexW(nullptr, FALSE, singleInstanceMutexName);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    SetLastError(ERROR_SUCCESS);
    const HANDLE second = CreateMutexW(nullptr, FALSE, singleInstanceMutexName);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(second);
    CloseHandle(first);

    // Once every handle is closed the name is free again.
    SetLastError(ERROR_SUCCESS);
    const HANDLE again = CreateMutexW(nullptr, FALSE, singleInstanceMutexName);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(again);
}

TEST(WindowsSingleInstance, TheNameIsOfTheLogonSession)
{
    EXPECT_EQ(std::u16string(singleInstanceMutexName), u"Local\\$Tarnwick$");
}

TEST(WindowsResources, TheProgramsTitleIconVersionAndManifestAreCompiledIn)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    EXPECT_EQ(lf_programTitle(instance), u"Tarnwick");
    EXPECT_NE(LoadIconW(instance, MAKEINTRESOURCEW(100)), nullptr);
    EXPECT_NE(FindResourceW(instance, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)), nullptr) << "the manifest";

    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const DWORD size = GetFileVersionInfoSizeW(self, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fmt::format("{}.{}.{}", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                          HIWORD(fixed->dwFileVersionLS)),
              programVersionText);
}

class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = testing::makeTempFolder("twk-windows");
        ASSERT_FALSE(root_.empty());
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::vector<fs::path> entries(const fs::path& folder) const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename());
        return found;
    }
    fs::path root_;
};

TEST_F(WindowsFiles, ReplacingWriteMovesTheNewFileOverTheOldAndLeavesNothingBeside)
{
    const fs::path target = root_ / "parameters.xml";
    ASSERT_TRUE(gf_writeFileAtomically(target, "old"));
    ASSERT_TRUE(gf_writeFileAtomically(target, "new content"));
    EXPECT_EQ(testing::readFile(target), "new content");
    EXPECT_EQ(entries(root_), std::vector<fs::path>{"parameters.xml"});
}

TEST_F(WindowsFiles, ReplacingWriteThatCannotMoveKeepsTheOldFile)
{
    // A reader that shares neither writing nor deleting keeps the name from
    // being replaced: the move fails and the old content stays whole.
    const fs::path target = root_ / "Log0.txt";
    ASSERT_TRUE(gf_writeFileAtomically(target, "old"));
    const HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const bool replaced = gf_writeFileAtomically(target, "new");
    CloseHandle(held);
    if (replaced)
        GTEST_SKIP() << "this system replaces a file that is open without FILE_SHARE_DELETE";
    EXPECT_EQ(testing::readFile(target), "old");
    EXPECT_EQ(entries(root_), std::vector<fs::path>{"Log0.txt"});
}

TEST_F(WindowsFiles, PathsWithNamesOutsideAsciiAreWide)
{
    // A user name, a Community folder and a livery folder as users have them.
    const std::vector<std::string> names = {"Zoë Ørsted", "Пилот", "航空公司 Livery", "Café €"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path folder = root_ / gf_pathFromUtf8(name);
        ASSERT_TRUE(fs::create_directories(folder));
        // The wide name on the disk is the UTF-16 form of the text.
        EXPECT_EQ(folder.filename().wstring(), std::wstring(reinterpret_cast<const wchar_t*>(
                                                                  win32::gf_wideFromUtf8(name).c_str())));
        EXPECT_EQ(gf_pathUtf8(folder.filename()), name);

        const fs::path file = folder / gf_pathFromUtf8(name + ".txt");
        ASSERT_TRUE(gf_writeText("first line", file));
        std::vector<std::string> lines;
        EXPECT_TRUE(gf_readTextLines(file, lines).read);
        EXPECT_EQ(lines, std::vector<std::string>{"first line"});
        EXPECT_EQ(gf_detectEncoding(file), TextEncoding::ANSI);
    }
}

TEST_F(WindowsFiles, ThePackagesFolderOfTheSettingsIsWide)
{
    // The setting holds the folder as UTF-8, as the user typed it or the
    // simulator's UserCfg.opt named it.
    const std::string previous = MSFS_INSTALL_PATH.value.get();
    const bool previous2020 = MSFS_2020.value;
    MSFS_2020.value = true;
    MSFS_INSTALL_PATH.value = gf_pathUtf8(root_) + "\\Zoë Ørsted\\Packages";
    const fs::path community = gf_simPath("Community");
    MSFS_INSTALL_PATH.value = previous;
    MSFS_2020.value = previous2020;
    EXPECT_EQ(community, root_ / L"Zo\u00eb \u00d8rsted" / L"Packages" / L"Community");
}

TEST(WindowsKnownFolders, AppDataIsTheShellsFolderAndHoldsTheParameters)
{
    wchar_t buffer[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer), S_OK);
    const fs::path appData = gf_knownFolder(CSIDL_APPDATA);
    EXPECT_EQ(appData, fs::path(buffer));
    EXPECT_TRUE(appData.is_absolute());
    EXPECT_TRUE(fs::is_directory(appData));

    const fs::path localAppData = gf_knownFolder(CSIDL_LOCAL_APPDATA);
    EXPECT_TRUE(localAppData.is_absolute());
    EXPECT_NE(localAppData, appData);

    gf_initFolders(fs::current_path());
    EXPECT_EQ(parametersFile, appData / "Tarnwick" / "parameters.xml");
}

} // namespace
} // namespace twk
