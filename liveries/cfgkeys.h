#pragma once
// The keys of an aircraft.cfg line, its [fltsim.N] header lines, and the ICAO
// type of one aircraft.cfg (with the table of the simulator's stock models).
//
// Every parser works on one line and knows nothing of the section it stands
// in. None keeps state: the scan tasks call them from several threads.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace twk {

// The whole-line grammar of one key, matched like the ECMAScript expression
// "\s*(key)\s*=\s*(.*\S)\s*" with the key's letter case ignored: optional
// white space, the key, optional white space, "=", optional white space, a
// value running to the line's last non-white character (without CR or LF in
// it), optional white space. Matched by hand rather than by std::regex,
// whose matcher recurses once per character and overflows the stack of a
// scan task on a line of some 100 000 characters.
class KeyExpression {
public:
    explicit constexpr KeyExpression(std::string_view key) : key_(key) {}
    // True, with the value, when the whole line is a line of this key.
    bool match(std::string_view line, std::string_view& value) const;
    std::string_view key() const { return key_; }

private:
    std::string_view key_;
};

inline constexpr KeyExpression titleKey{"title"};
inline constexpr KeyExpression textureKey{"texture"};
inline constexpr KeyExpression baseContainerKey{"base_container"};
inline constexpr KeyExpression typeDesignatorKey{"icao_type_designator"};
inline constexpr KeyExpression atcIdKey{"atc_id"};
inline constexpr KeyExpression icaoAirlineKey{"icao_airline"};
inline constexpr KeyExpression parkingTypesKey{"atc_parking_types"};

// The value of the key's line as written (not unquoted), or the empty text
// when the line is no line of the key.
std::string lf_parseKey(const std::string& line, const KeyExpression& expression);

// The parsers below unquote the value (gf_unquote). Each output argument is
// written only as stated.
// True for every title line; title is set only when the value unquotes to text.
bool lf_parseTitle(const std::string& line, std::string& title);
// True when texture was set (a texture line with a value).
bool lf_parseTexture(const std::string& line, std::string& texture);
// The stock ICAO type whose model folder a base_container line names, or "".
// A value of fewer than 3 characters raises std::out_of_range, which ends
// the reading of its file.
std::string lf_parseBaseContainer(const std::string& line);
// The first four characters of an icao_type_designator value, upper-cased; "" otherwise.
std::string lf_parseTypeDesignator(const std::string& line);
// True when atcId was set: an atc_id line whose value has at least 5 characters.
bool lf_parseAtcId(const std::string& line, std::string& atcId);
// True for every icao_airline line: airline := the value upper-cased, or
// "ZZZ" for an empty value and for "ZZZZecorder".
bool lf_parseIcaoAirline(const std::string& line, std::string& airline);
// True when types was set (an atc_parking_types line with a value).
bool lf_parseParkingTypes(const std::string& line, std::string& types);
// Whether the line holds "atc_id=" / "atc_parking_types" anywhere (case-sensitive).
bool lf_hasAtcIdKey(const std::string& line);
bool lf_hasParkingTypesKey(const std::string& line);

// The number of a [fltsim.N] header as written ("007" stays "007"); "10000"
// for a damaged header (a line holding "[fltsim." or "[FLTSIM." that is no
// header); "" for any other line, a "//" comment included.
std::string lf_parseFltSimHeader(const std::string& line);

// The simulator's model folders whose type a base_container names.
using StockModel = std::pair<std::string_view, std::string_view>; // folder name, ICAO type
extern const std::array<StockModel, 30> stockModelTable;
// folder name -> ICAO type; filled from stockModelTable when the program
// loads, read-only afterwards.
extern std::unordered_map<std::string, std::string> stockModelTypes;
// Clears stockModelTypes and inserts the pairs in order; a repeated folder
// keeps its first type.
template <std::size_t N>
void lf_fillStockModelTypes(const std::array<StockModel, N>& table)
{
    stockModelTypes.clear();
    for (const auto& [folder, type] : table)
        stockModelTypes.emplace(folder, type);
}

// The ICAO type of one aircraft.cfg from all its lines: its first
// icao_type_designator, else its first base_container of a stock model;
// a known type is taken, a fixed one corrected (with a fix report), any
// other reported. "" when the file is to give no liveries. A base_container
// value too short to name a folder, met before one of a stock model, raises
// std::out_of_range.
std::string lf_findTypeDesignator(const std::filesystem::path& cfg, const std::vector<std::string>& lines);
// The base_container step of lf_findTypeDesignator.
std::string lf_typeFromBaseContainer(const std::filesystem::path& cfg, const std::vector<std::string>& lines);
// A type found in a file: itself when known, its fix (reported to codeFixes)
// when fixed, else "" (reported to invalidAircraftCodes).
std::string lf_checkedType(const std::string& type, const std::filesystem::path& cfg);

} // namespace twk
