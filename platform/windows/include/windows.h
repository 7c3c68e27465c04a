// The Windows build's <windows.h>: the system's own header, and what the
// program's code takes from it beyond the plain Windows API.
//
// The program keeps its UTF-16 texts as std::u16string and u"..." (char16_t),
// the type our Linux layer gives WCHAR; Windows' WCHAR is wchar_t, which on
// Windows holds the same UTF-16 code units. The overloads below take the
// char16_t form of each text argument the program passes and hand it on as
// WCHAR, so that the code above platform/ reads the same on both systems.
// This is the only place where the two types meet. The overloads of one
// text are templates of char16_t, so that a null text still goes to the
// system's function.
#pragma once

// WIN32_LEAN_AND_MEAN (set for the whole build) keeps the old winsock.h out,
// so <winsock2.h> may come before or after this header.
#include_next <windows.h>

#include <mmsystem.h>
#include <shlobj.h>

#include <cstdint>
#include <type_traits>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "WCHAR holds UTF-16 code units");

namespace twk::win32bridge {
inline LPCWSTR w(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }
inline LPWSTR w(char16_t* text) { return reinterpret_cast<LPWSTR>(text); }
} // namespace twk::win32bridge

inline HWND CreateWindowExW(DWORD exStyle, const char16_t* className, const char16_t* windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                            LPVOID parameter)
{
    using twk::win32bridge::w;
    return CreateWindowExW(exStyle, w(className), w(windowName), style, x, y, width, height, parent, menu,
                           instance, parameter);
}
template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, char16_t>>>
inline BOOL SetWindowTextW(HWND window, const Text* text)
{
    return SetWindowTextW(window, twk::win32bridge::w(text));
}
template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, char16_t>>>
inline int GetWindowTextW(HWND window, Text* text, int maxCount)
{
    return GetWindowTextW(window, twk::win32bridge::w(text), maxCount);
}
template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, char16_t>>>
inline int LoadStringW(HINSTANCE instance, UINT id, Text* buffer, int bufferMax)
{
    return LoadStringW(instance, id, twk::win32bridge::w(buffer), bufferMax);
}
template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, char16_t>>>
inline HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, const Text* name)
{
    return CreateMutexW(attributes, initialOwner, twk::win32bridge::w(name));
}
template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, char16_t>>>
inline HANDLE CreateFileW(const Text* name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes,
                          DWORD disposition, DWORD flags, HANDLE templateFile)
{
    return CreateFileW(twk::win32bridge::w(name), access, share, attributes, disposition, flags, templateFile);
}
template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, char16_t>>>
inline DWORD GetFileAttributesW(const Text* name) { return GetFileAttributesW(twk::win32bridge::w(name)); }
template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, char16_t>>>
inline BOOL DeleteFileW(const Text* name) { return DeleteFileW(twk::win32bridge::w(name)); }
inline BOOL MoveFileExW(const char16_t* existing, const char16_t* replacement, DWORD flags)
{
    return MoveFileExW(twk::win32bridge::w(existing), twk::win32bridge::w(replacement), flags);
}
template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, char16_t>>>
inline HRESULT SHGetFolderPathW(HWND window, int csidl, HANDLE token, DWORD flags, Text* path)
{
    return SHGetFolderPathW(window, csidl, token, flags, twk::win32bridge::w(path));
}
template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, char16_t>>>
inline int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, Text* wide, int wideLength)
{
    return MultiByteToWideChar(codePage, flags, text, length, twk::win32bridge::w(wide), wideLength);
}
template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, char16_t>>>
inline int WideCharToMultiByte(UINT codePage, DWORD flags, const Text* wide, int wideLength, LPSTR text,
                               int length, LPCSTR defaultChar, LPBOOL usedDefaultChar)
{
    return WideCharToMultiByte(codePage, flags, twk::win32bridge::w(wide), wideLength, text, length, defaultChar,
                               usedDefaultChar);
}
template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, char16_t>>>
inline BOOL TextOutW(HDC dc, int x, int y, const Text* text, int length)
{
    return TextOutW(dc, x, y, twk::win32bridge::w(text), length);
}
template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, char16_t>>>
inline BOOL GetTextExtentPoint32W(HDC dc, const Text* text, int length, LPSIZE size)
{
    return GetTextExtentPoint32W(dc, twk::win32bridge::w(text), length, size);
}
template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, char16_t>>>
inline HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, const Text* faceName)
{
    return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                       outPrecision, clipPrecision, quality, pitchAndFamily, twk::win32bridge::w(faceName));
}

// Windows' headers define these words away (the 16-bit pointer qualifiers,
// an RPC type); the program uses them as names.
#undef far
#undef near
#undef small

// What our Linux layer adds to the Windows API, in its Windows form.
// The window system's name for the log: "Win32".
const char* win32ext_backendName();
// Windows asks a GUI program to end with messages of its own (the close box,
// WM_ENDSESSION); a console's Ctrl+C or close reaches `mainWindow` as
// WM_CLOSE with lParam WIN32EXT_CLOSE_BY_SIGNAL, as on Linux.
#define WIN32EXT_CLOSE_BY_SIGNAL ((LPARAM)0x5349474E)
void win32ext_closeOnTerminationSignals(HWND mainWindow);
