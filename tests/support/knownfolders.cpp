/*
 * Redirects the two per-user application data folders and puts them back. On Windows a set call
 * first remembers the registry value in a static ShellFolder, then writes the new path, and the
 * restore call writes the remembered value back. Elsewhere both directions go through the Win32
 * layer's override.
 */
#include "support/knownfolders.h"

#include <windows.h>

#ifdef _WIN32
#include <string>
#else
#include <win32_testing.h>
#endif

namespace twk::testing {

#ifdef _WIN32
namespace {

constexpr const wchar_t* shellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// One known folder's shell folder setting, and the value the system had,
// kept at the first change.
struct ShellFolder {
    const wchar_t* name;
    const wchar_t* fallback; // when the setting is missing
    std::wstring original;
};

ShellFolder lf_appData{L"AppData", L"%USERPROFILE%\\AppData\\Roaming", {}};
ShellFolder lf_localAppData{L"Local AppData", L"%USERPROFILE%\\AppData\\Local", {}};

void lf_keepOriginal(ShellFolder& folder)
{
    // Just the first change reads the registry; a later one would otherwise record the test's own
    // folder as the original.
    if (!folder.original.empty())
        return;
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    // RRF_NOEXPAND keeps variables such as %USERPROFILE% as written, so that the restore puts back
    // the same text and not one expanded path.
    if (RegGetValueW(HKEY_CURRENT_USER, shellFolders, folder.name, RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr,
                     value, &size) == ERROR_SUCCESS)
        folder.original = value;
    else
        folder.original = folder.fallback;
}

void lf_setShellFolder(const ShellFolder& folder, const std::wstring& value)
{
    // The size is in bytes and counts the terminating null: a path of 4 characters takes (4 + 1) *
    // 2 = 10 bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER, shellFolders, folder.name, REG_EXPAND_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void lf_set(ShellFolder& folder, const std::filesystem::path& path)
{
    lf_keepOriginal(folder);
    lf_setShellFolder(folder, path.wstring());
}

void lf_restore(const ShellFolder& folder)
{
    // Without an earlier set call nothing was remembered, and the registry is left alone.
    if (!folder.original.empty())
        lf_setShellFolder(folder, folder.original);
}

} // namespace

void setAppDataFolder(const std::filesystem::path& folder) { lf_set(lf_appData, folder); }
void restoreAppDataFolder() { lf_restore(lf_appData); }
void setLocalAppDataFolder(const std::filesystem::path& folder) { lf_set(lf_localAppData, folder); }
void restoreLocalAppDataFolder() { lf_restore(lf_localAppData); }
#else
void setAppDataFolder(const std::filesystem::path& folder)
{
    win32test::setKnownFolderOverride(CSIDL_APPDATA, folder.string());
}

void restoreAppDataFolder()
{
    win32test::setKnownFolderOverride(CSIDL_APPDATA, "");
}

void setLocalAppDataFolder(const std::filesystem::path& folder)
{
    win32test::setKnownFolderOverride(CSIDL_LOCAL_APPDATA, folder.string());
}

void restoreLocalAppDataFolder()
{
    win32test::setKnownFolderOverride(CSIDL_LOCAL_APPDATA, "");
}
#endif

} // namespace twk::testing
