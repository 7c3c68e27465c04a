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

// The setting as the system had it, kept at the first change.
std::wstring lf_original;

void lf_keepOriginal()
{
    if (!lf_original.empty())
        return;
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, shellFolders, L"AppData", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value,
                     &size) == ERROR_SUCCESS)
        lf_original = value;
    else
        lf_original = L"%USERPROFILE%\\AppData\\Roaming";
}

void lf_setShellFolder(const std::wstring& value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, shellFolders, L"AppData", REG_EXPAND_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

} // namespace

void setAppDataFolder(const std::filesystem::path& folder)
{
    lf_keepOriginal();
    lf_setShellFolder(folder.wstring());
}

void restoreAppDataFolder()
{
    if (!lf_original.empty())
        lf_setShellFolder(lf_original);
}
#else
void setAppDataFolder(const std::filesystem::path& folder)
{
    win32test::setKnownFolderOverride(CSIDL_APPDATA, folder.string());
}

void restoreAppDataFolder()
{
    win32test::setKnownFolderOverride(CSIDL_APPDATA, "");
}
#endif

} // namespace twk::testing
