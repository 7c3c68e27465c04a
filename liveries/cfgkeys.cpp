// Key lines, header lines and the type designator of an aircraft.cfg.
#include "liveries/cfgkeys.h"

#include <stdexcept>

#include <fmt/format.h>

#include "foundation/strings.h"
#include "liveries/fixes.h"
#include "liveries/reports.h"
#include "refdata/dbase.h"

namespace twk {

namespace {

// White space as the ECMAScript class \s knows it in the "C" locale.
bool lf_isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char lf_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text begins with word, ASCII letters compared without case.
bool lf_startsWithNoCase(std::string_view text, std::string_view word)
{
    // Without this test the loop would read past the end of a shorter text.
    if (text.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lf_lower(text[i]) != lf_lower(word[i]))
            return false;
    return true;
}

std::size_t lf_skipSpace(std::string_view text, std::size_t at)
{
    while (at < text.size() && lf_isSpace(text[at]))
        ++at;
    return at;
}

bool lf_onlySpaceFrom(std::string_view text, std::size_t at)
{
    return lf_skipSpace(text, at) == text.size();
}

// Changes ASCII letters only and leaves other bytes alone, so the result does not depend on the
// locale.
void lf_upper(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

// The unquoted value of the key's line; false when the line is no line of
// the key.
bool lf_unquotedValue(const std::string& line, const KeyExpression& expression, std::string& value)
{
    // match demands a character that is not white space, so a value that is empty after a true
    // result can only come from the unquoting. Each caller decides for itself what such an empty
    // value means.
    std::string_view raw;
    if (!expression.match(line, raw))
        return false;
    value = gf_unquote(raw);
    return true;
}

} // namespace

// Several folders may share one type: both A320 folders give A20N. The array size is part of the
// type, so a new row needs a higher count, and a count above the number of rows would leave empty
// entries.
const std::array<StockModel, 30> stockModelTable{{
    {"Asobo_FlightDesignCT", "FDCT"},
    {"Asobo_Longitude", "C700"},
    {"Asobo_VL3", "VL3"},
    {"Asobo_Savage_Cub", "SAVG"},
    {"Asobo_Savage_ShockUltra", "SAVG"},
    {"Asobo_XCub", "CC19"},
    {"Asobo_Pitts", "PTS2"},
    {"Asobo_SR22", "SR22"},
    {"Asobo_Icon", "A5"},
    {"Asobo_TBM930", "TBM9"},
    {"Asobo_KingAir350", "B350"},
    {"Asobo_E330", "E300"},
    {"Asobo_DV20", "DV20"},
    {"Asobo_DR400", "DR40"},
    {"Asobo_DA62", "DA62"},
    {"Asobo_DA40_TDI", "DA40"},
    {"Asobo_DA40_NG", "DA40"},
    {"Asobo_Cap10C", "CP10"},
    {"Asobo_CJ4", "C25C"},
    {"Asobo_C152", "C152"},
    {"Asobo_C152_Aerobat", "C152"},
    {"Asobo_C172sp_AS1000", "C172"},
    {"Asobo_C172sp_classic", "C172"},
    {"Asobo_Bonanza_G36", "BE36"},
    {"Asobo_Baron_G58", "B58T"},
    {"Asobo_B747_8i", "B748"},
    {"Asobo_B787_10", "B78X"},
    {"Asobo_208B_GRAND_CARAVAN_EX", "C208"},
    {"Asobo_A320_NEO", "A20N"},
    {"FlyByWire_A320_NEO", "A20N"},
}};

// lf_parseBaseContainer looks up folder names here with their exact case. The map must stay above
// the object that fills it, since globals of one source file are initialised in the order of their
// definitions.
std::unordered_map<std::string, std::string> stockModelTypes;

namespace {

// Filled when the program loads (after the map above is made), so every
// scan finds it complete.
const struct StockModelTypesAtLoad {
    StockModelTypesAtLoad() { lf_fillStockModelTypes(stockModelTable); }
} stockModelTypesAtLoad;

} // namespace

// Reads a line as optional space, key, optional space, "=", value. With the key "title", the line
// " Title = X " skips to 1, finds "=" at 7, starts the value at 9 and trims the end to 10, which
// leaves "X". On failure value keeps what it held; on success it points into the line and must not
// outlive it.
bool KeyExpression::match(std::string_view line, std::string_view& value) const
{
    std::size_t at = lf_skipSpace(line, 0);
    if (!lf_startsWithNoCase(line.substr(at), key_))
        return false;
    at = lf_skipSpace(line, at + key_.size());
    // The key must end here, so a longer key that merely begins with this one is refused.
    if (at == line.size() || line[at] != '=')
        return false;
    const std::size_t start = lf_skipSpace(line, at + 1);
    if (start == line.size())
        return false; // a value needs one non-white character
    std::size_t end = line.size();
    // Needs no lower bound, because the character at start is not white space and stops the loop.
    while (lf_isSpace(line[end - 1]))
        --end;
    const std::string_view text = line.substr(start, end - start);
    // Only a line break cannot stand in the value ("." matches neither CR nor LF).
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return false;
    value = text;
    return true;
}

std::string lf_parseKey(const std::string& line, const KeyExpression& expression)
{
    std::string_view value;
    return expression.match(line, value) ? std::string(value) : std::string();
}

bool lf_parseTitle(const std::string& line, std::string& title)
{
    std::string value;
    if (!lf_unquotedValue(line, titleKey, value))
        return false;
    // An empty title still counts as a title line, but the title read earlier is kept.
    // lf_parseTexture differs: it reports an empty value as no match.
    if (!value.empty())
        title = std::move(value);
    return true;
}

bool lf_parseTexture(const std::string& line, std::string& texture)
{
    std::string value;
    if (!lf_unquotedValue(line, textureKey, value) || value.empty())
        return false;
    texture = std::move(value);
    return true;
}

// Gives the type of a stock model folder, or "" when the line has another key or names an unknown
// folder. The exception for a short value is not caught by lf_typeFromBaseContainer or
// lf_findTypeDesignator, so it ends their search and reaches their caller.
std::string lf_parseBaseContainer(const std::string& line)
{
    std::string value;
    if (!lf_unquotedValue(line, baseContainerKey, value))
        return {};
    // The value is a relative folder such as ..\Asobo_A320_NEO: its first
    // three characters go. A shorter value is no such folder at all, and the
    // file that holds it is not read on.
    if (value.size() < 3)
        throw std::out_of_range(fmt::format("base_container value \"{}\" is shorter than 3 characters", value));
    // A value of exactly three characters leaves "" to look up.
    const auto found = stockModelTypes.find(value.substr(3));
    if (found == stockModelTypes.end())
        return {};
    std::string type = found->second;
    lf_upper(type);
    return type;
}

std::string lf_parseTypeDesignator(const std::string& line)
{
    std::string value;
    if (!lf_unquotedValue(line, typeDesignatorKey, value))
        return {};
    // Designators are cut to four characters before the change to upper case: "a20neo" becomes
    // "A20N".
    if (value.size() > 4)
        value.resize(4);
    lf_upper(value);
    return value;
}

bool lf_parseAtcId(const std::string& line, std::string& atcId)
{
    std::string value;
    // A value of fewer than five characters is refused and atcId keeps its earlier text.
    if (!lf_unquotedValue(line, atcIdKey, value) || value.size() < 5)
        return false;
    atcId = std::move(value);
    return true;
}

bool lf_parseIcaoAirline(const std::string& line, std::string& airline)
{
    std::string value;
    if (!lf_unquotedValue(line, icaoAirlineKey, value))
        return false;
    // Compared before the change to upper case, so only this exact spelling is replaced. An empty
    // airline becomes "ZZZ" as well, and the line still counts as read.
    if (value.empty() || value == "ZZZZecorder") {
        airline = "ZZZ";
    } else {
        lf_upper(value);
        airline = std::move(value);
    }
    return true;
}

bool lf_parseParkingTypes(const std::string& line, std::string& types)
{
    std::string value;
    if (!lf_unquotedValue(line, parkingTypesKey, value) || value.empty())
        return false;
    types = std::move(value);
    return true;
}

bool lf_hasAtcIdKey(const std::string& line)
{
    // A plain search anywhere in the line, where case and spacing count: "atc_id =" gives false.
    return line.find("atc_id=") != std::string::npos;
}

bool lf_hasParkingTypesKey(const std::string& line)
{
    return line.find("atc_parking_types") != std::string::npos;
}

// Returns the section number as text, or "" when the line is no such header. For " [FLTSIM.12] "
// the digits start at 9 and end at 11, where "]" follows, so the result is "12". Leading zeros are
// kept, as in "007".
std::string lf_parseFltSimHeader(const std::string& line)
{
    if (line.size() >= 2 && line.starts_with("//"))
        return {};
    // The whole line as "\s*(\[fltsim\.)(\d+)\]\s*", case ignored.
    const std::string_view text = line;
    constexpr std::string_view opening = "[fltsim.";
    const std::size_t at = lf_skipSpace(text, 0);
    if (lf_startsWithNoCase(text.substr(at), opening)) {
        const std::size_t digits = at + opening.size();
        std::size_t end = digits;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end > digits && end < text.size() && text[end] == ']' && lf_onlySpaceFrom(text, end + 1))
            return line.substr(digits, end - digits);
    }
    // A line that holds the opening but fails the full pattern, such as "[fltsim.x]" or a header
    // with text after the bracket, still gives a result that is not empty, so callers can tell it
    // from an ordinary line. Only the two spellings tested here count.
    if (line.find("[fltsim.") != std::string::npos || line.find("[FLTSIM.") != std::string::npos)
        return "10000";
    return {};
}

// Known types pass unchanged, and only unknown ones are looked up among the fixes, so a fix entry
// for a known type has no effect. The replacement is returned as it stands. A type with neither is
// reported and becomes "".
std::string lf_checkedType(const std::string& type, const std::filesystem::path& cfg)
{
    if (knownTypes.contains(type))
        return type;
    const auto fix = modelFixes.find(type);
    if (fix != modelFixes.end()) {
        lf_reportFix(fmt::format("Fix: {} found in {} changed into {}", type, lf_scanPathText(cfg), fix->second));
        return fix->second;
    }
    lf_reportInvalidAircraft(type, cfg);
    return {};
}

std::string lf_typeFromBaseContainer(const std::filesystem::path& cfg, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        // The first line that maps to a type decides, even if lf_checkedType then rejects it and
        // returns "".
        const std::string type = lf_parseBaseContainer(line);
        if (!type.empty())
            return lf_checkedType(type, cfg);
    }
    const std::string cfgText = lf_scanPathText(cfg);
    // These models name neither: they give no traffic liveries, and no report.
    if (cfgText.find("pmdg-aircraft-7") != std::string::npos || cfgText.find("fnx-aircraft-3") != std::string::npos)
        return {};
    lf_reportInvalidCfgFile("Line icao_type_designator= is missing in [General] section of " + cfgText);
    return {};
}

// Goes through all lines for a designator before any base container is considered, so a designator
// wins even when it stands further down. A designator that lf_checkedType rejects gives "" at
// once, without trying the base container.
std::string lf_findTypeDesignator(const std::filesystem::path& cfg, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        const std::string type = lf_parseTypeDesignator(line);
        if (!type.empty())
            return lf_checkedType(type, cfg);
    }
    return lf_typeFromBaseContainer(cfg, lines);
}

} // namespace twk
