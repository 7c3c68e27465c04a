#pragma once
// Paths and their UTF-8 texts. Inside the program a path's text is UTF-8, in
// the system's own form (its separators: "\\" on Windows). On Linux that is
// the path's own (native) string, so no copy is made; on Windows the path is
// UTF-16 and its text a converted copy. A path made from a std::string does
// not read the bytes as UTF-8 on Windows (each byte becomes a character of
// its own): make paths from UTF-8 texts with gf_pathFromUtf8.
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

namespace twk {

// The path's text in UTF-8 (a reference to the path's own string where that
// is the text already).
inline decltype(auto) gf_pathUtf8(const std::filesystem::path& path)
{
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
        return (path.native());
    } else {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }
}

// The path that a UTF-8 text names.
inline std::filesystem::path gf_pathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

} // namespace twk
