#pragma once
// Small text helpers. Texts are UTF-8 byte strings; every case change and
// character class here is ASCII only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

// The characters that trimming removes.
inline constexpr std::string_view trimCharacters = " \t\n\r";

std::string gf_trim(std::string_view text);
// Pieces between separators, each trimmed; empty pieces stay, a separator at
// the very end adds none, an empty text gives none.
std::vector<std::string> gf_splitComma(std::string_view text);
std::vector<std::string> gf_splitSemicolon(std::string_view text);
// Rebuilds a comma list without blanks or line breaks around its pieces;
// a text without any of trimCharacters is left as it is.
void gf_tidyCommaList(std::string& text);
// The text between the first two double quotes; the whole text without any;
// an empty text with a single one.
std::string gf_unquote(std::string_view text);
// a == b with b's letters a..z raised to A..Z.
bool gf_equalsUpper(std::string_view a, std::string_view b);
// text == id + "*"
bool gf_isStarredId(std::string_view id, std::string_view text);
// "3" for 3.0, "2.5" for 2.5, "0.0" for 0.04; "INF"/"NAN" as "{:.1F}" writes them.
std::string gf_floatText(float value);
// The star banner of the log: (width + extra) rounded up to even stars, a
// short title in their middle, a long title alone.
std::string gf_banner(std::int32_t width, std::int32_t extra, bool lineBreakBefore, bool lineBreakAfter,
                      std::string_view title);
// "{code} {text}" for a Winsock error code (WSAE* numbers).
std::string gf_wsaErrorText(std::int32_t code);

} // namespace twk
