/*
 * Cuts, cleans and formats short texts for lists, comparisons and log lines. The comma and
 * semicolon splitters share one routine, which trims each piece through gf_trim, and
 * gf_tidyCommaList joins such pieces again. The rest stand alone. Nothing here keeps state between
 * calls, and results are new strings, except that gf_tidyCommaList changes its argument in place.
 */
#include "foundation/strings.h"

#include <cmath>

#include <fmt/format.h>

namespace twk {

namespace {

std::vector<std::string> lf_split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    pieces.reserve(16);
    std::size_t start = 0;
    // The loop ends once start reaches the end, so a closing separator adds no piece: "a, b,,c,"
    // gives "a", "b", "" and "c", and "," alone gives one empty piece.
    while (start < text.size()) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(gf_trim(text.substr(start)));
            break;
        }
        pieces.push_back(gf_trim(text.substr(start, end - start)));
        start = end + 1;
    }
    return pieces;
}

struct WsaText {
    std::int32_t code;
    const char* text;
};

// Searched from front to back by gf_wsaErrorText, so the order of the rows does not matter, but
// each code should appear once: the first match wins.
constexpr WsaText wsaTexts[] = {
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open sockets"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Messenger too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Net connection reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send numLines socket shutdown"},
    {10059, "Too many references, can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network system is unavailable"},
    {10092, "Winsock version out of range"},
    {10093, "WSAStartup not yet called"},
    {10101, "Graceful shutdown in progress"},
    {11001, "Host not found"},
    {11004, "No host data of that type was found"},
};

} // namespace

std::string gf_trim(std::string_view text)
{
    // A text of nothing but trimCharacters has no first character to keep and gives an empty
    // string. Past this check, last is always found too.
    const std::size_t first = text.find_first_not_of(trimCharacters);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(trimCharacters);
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> gf_splitComma(std::string_view text)
{
    return lf_split(text, ',');
}

std::vector<std::string> gf_splitSemicolon(std::string_view text)
{
    return lf_split(text, ';');
}

void gf_tidyCommaList(std::string& text)
{
    // This early return also keeps a closing comma: "a,b," stays as it is, while "a, b," goes
    // through the split and becomes "a,b". Blanks inside a piece are kept.
    if (text.find_first_of(trimCharacters) == std::string::npos)
        return;
    std::string tidy;
    const std::vector<std::string> pieces = gf_splitComma(text);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            tidy += ',';
        tidy += pieces[i];
    }
    text = std::move(tidy);
}

std::string gf_unquote(std::string_view text)
{
    const std::size_t open = text.find('"');
    if (open == std::string_view::npos)
        return std::string(text);
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(text.substr(open + 1, close - open - 1));
}

bool gf_equalsUpper(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only b is raised, so a must already be in capitals: "LOG" equals "log", but "log" does
        // not even equal "log". The plain range test leaves the bytes of non-ASCII letters alone,
        // whatever the locale.
        char c = b[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (a[i] != c)
            return false;
    }
    return true;
}

bool gf_isStarredId(std::string_view id, std::string_view text)
{
    // The size test comes first, so back() is never called on an empty text.
    return text.size() == id.size() + 1 && text.back() == '*' && text.substr(0, id.size()) == id;
}

std::string gf_floatText(float value)
{
    // Infinity equals its own trunc, so isfinite is needed to send it to the format below.
    if (std::isfinite(value) && std::trunc(value) == value)
        return fmt::format("{:.0f}", value);
    // Rounding can still end in a zero: 2.96 gives "3.0", while a true 3 gives "3".
    return fmt::format("{:.1F}", value);
}

std::string gf_banner(std::int32_t width, std::int32_t extra, bool lineBreakBefore, bool lineBreakAfter,
                      std::string_view title)
{
    // Added in 64 bits, so two large int32_t values cannot overflow.
    std::int64_t count = std::int64_t{width} + extra;
    if (count % 2 != 0)
        ++count;
    std::string text;
    if (lineBreakBefore)
        text += '\n';
    if (title.empty()) {
        if (count > 0)
            text.append(static_cast<std::size_t>(count), '*');
    } else if (static_cast<std::int64_t>(title.size()) + 2 < count) {
        // Half the count less one on each side, with the two blanks making up for it; the title's
        // length comes on top. A count of 70 and a title of 10 characters give 34 stars on each
        // side and a line of 80. The condition above leaves a count of at least 4 here, so there
        // is at least one star on each side.
        const auto stars = static_cast<std::size_t>(count / 2 - 1);
        text.append(stars, '*');
        text += ' ';
        text += title;
        text += ' ';
        text.append(stars, '*');
    } else {
        text += title;
    }
    if (lineBreakAfter)
        text += '\n';
    return text;
}

std::string gf_wsaErrorText(std::int32_t code)
{
    for (const WsaText& entry : wsaTexts)
        if (entry.code == code)
            return fmt::format("{} {}", code, entry.text);
    return fmt::format("{} Unknown errror code", code);
}

} // namespace twk
