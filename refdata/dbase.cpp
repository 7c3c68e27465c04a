/*
 * Fills the lookup tables for aircraft types, airlines, publishers, wingspans and registrations
 * from one XML file and answers queries on them. gf_readDbase clears the tables and refills them
 * in a fixed order: the type sets come first, since the wingspan loop skips unknown types and the
 * averages are formed per category. Type, airline and registration codes are converted on the way
 * in, so lookups must use the converted form. The tables are globals without a lock, so a read
 * must not overlap with a query, and a read that throws leaves them partly filled.
 */
#include "refdata/dbase.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <cmath>
#include <exception>
#include <regex>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/strings.h"
#include "foundation/xmlmeta.h"
#include "refdata/scramble.h"

namespace twk {

std::set<std::string> knownTypes;
std::array<std::set<std::string>, aircraftCategoryCount> categoryTypes;
std::vector<std::vector<std::string>> similarTypeGroups;
std::set<std::string> icaoAirlines;
// gf_fillPublisherTable adds no empty row, and gf_lookupPublisher relies on that when it returns
// row.front().
std::vector<std::vector<std::string>> publisherTable;
std::map<std::string, double> halfSpans;
// In nautical miles, an upper bound for what gf_halfSpanNm returns, averages included.
double maxHalfSpan = 0.0;
// Indexed by the numeric value of AircraftCategory, like categoryTypes.
std::array<double, aircraftCategoryCount> categoryAverageHalfSpans{};
std::unordered_map<std::string, DbaseRecord> dbaseRecords;

namespace {

constexpr double nmPerMetre = 0.0005399568034557236; // 1 / 1852
// The longest text and name that gf_matchesLike compares (bytes).
constexpr std::size_t lf_longestLikeText = 1024;

std::set<std::string>& lf_categorySet(AircraftCategory category)
{
    return categoryTypes[static_cast<std::size_t>(category)];
}

// Needed before each read because the tables are only added to: old half spans would win over new
// ones in emplace, publisher rows would pile up, and maxHalfSpan could not shrink.
void lf_clearTables()
{
    knownTypes.clear();
    for (auto& set : categoryTypes)
        set.clear();
    similarTypeGroups.clear();
    icaoAirlines.clear();
    publisherTable.clear();
    halfSpans.clear();
    maxHalfSpan = 0.0;
    categoryAverageHalfSpans.fill(0.0);
    dbaseRecords.clear();
}

// Merges the comma lists of the matching children into one set, so duplicates vanish. A missing
// section is a null node in pugixml, gives no children and ends in the same error as an empty one.
// The set must come in empty, or that test says nothing about this section.
void lf_readSection(const pugi::xml_document& doc, const char* sectionName, std::set<std::string>& set,
                    const char* childName, const char* attributeName)
{
    const pugi::xml_node section = doc.child(sectionName);
    for (pugi::xml_node child = section.child(childName); child; child = child.next_sibling(childName))
        for (std::string& piece : gf_splitComma(gf_attributeText(child, attributeName)))
            set.insert(std::move(piece));
    if (set.empty())
        throw UserErrorException(
            61, fmt::format("In an xml file section {} {} {} is empty ", sectionName, childName, attributeName));
}

// Reads into a local set first, so the emptiness test holds for this section whatever target
// already contains.
void lf_readTypeSection(const pugi::xml_document& doc, const char* sectionName, std::set<std::string>& target,
                        const char* childName)
{
    std::set<std::string> stored;
    lf_readSection(doc, sectionName, stored, childName, "types");
    for (const std::string& code : stored)
        target.insert(gf_encryptCode(code));
}

void lf_readAirlineSection(const pugi::xml_document& doc, const char* sectionName, std::set<std::string>& target)
{
    std::set<std::string> stored;
    lf_readSection(doc, sectionName, stored, "ICAO", "codes");
    for (const std::string& code : stored)
        target.insert(gf_decryptAirline(code));
}

// An empty attribute stays empty, which gf_isKnownType treats as no type.
std::string lf_typeAttribute(pugi::xml_node node, const char* attributeName)
{
    const std::string text = gf_attributeText(node, attributeName);
    return text.empty() ? text : gf_encryptCode(text);
}

void lf_unscrambleTypes(std::vector<std::string>& types)
{
    for (std::string& type : types)
        type = gf_encryptCode(type);
}

std::vector<std::string> lf_splitNames(const std::string& text)
{
    return gf_splitComma(text);
}

} // namespace

// Row order matters, because gf_lookupPublisher takes the first row that matches; sorting makes it
// independent of the order in the file. It also brings equal texts together, which unique needs to
// drop them: "B,b2", "A", "A" become the rows "A" and "B,b2". Rows are appended to those already
// in the table.
void gf_fillPublisherTable(std::vector<std::string> namesTexts)
{
    std::sort(namesTexts.begin(), namesTexts.end());
    namesTexts.erase(std::unique(namesTexts.begin(), namesTexts.end()), namesTexts.end());
    for (const std::string& text : namesTexts) {
        std::vector<std::string> row = lf_splitNames(text);
        // A row without names would have no publisher name to give; callers
        // take the first name of every row.
        if (row.empty())
            continue;
        row.shrink_to_fit();
        publisherTable.push_back(std::move(row));
    }
}

namespace {

// Sorts each type into its category through gf_aircraftCategory, so the category sets must be
// filled before. Two heavy types of 0.016 and 0.018 give Heavy 0.017.
void lf_averageHalfSpans()
{
    std::array<double, aircraftCategoryCount> sums{};
    std::array<std::size_t, aircraftCategoryCount> counts{};
    double allSum = 0.0;
    for (const auto& [type, halfSpan] : halfSpans) {
        const auto c = static_cast<std::size_t>(gf_aircraftCategory(type));
        ++counts[c];
        sums[c] += halfSpan;
        allSum += halfSpan;
    }
    // A category without any span (helicopters, say, in a fixed-wing table)
    // gets the average over all types, so every half span stays a number.
    const double allAverage = halfSpans.empty() ? 0.0 : allSum / static_cast<double>(halfSpans.size());
    for (std::size_t c = 0; c < aircraftCategoryCount; ++c)
        categoryAverageHalfSpans[c] = counts[c] > 0 ? sums[c] / static_cast<double>(counts[c]) : allAverage;
}

} // namespace

void gf_readDbase()
{
    // The working folder's input\dbase.xml; before the folders are set up, relative to it.
    gf_readDbase(dbasePath.empty() ? std::filesystem::path("input") / "dbase.xml" : dbasePath);
}

void gf_readDbase(const std::filesystem::path& path)
{
    lf_clearTables();
    const std::string pathText = path.string();

    pugi::xml_document doc;
    // Passes the path in its native characters, so a Windows path beyond the ANSI code page still
    // opens; pathText serves the messages only.
    const pugi::xml_parse_result loaded = doc.load_file(path.c_str());
    if (!loaded)
        throw UserErrorException(60, fmt::format("\"{}\" not read because of {}", pathText, loaded.description()));

    lf_readTypeSection(doc, "aircrafts", knownTypes, "aircraft");
    lf_readTypeSection(doc, "high_performance", lf_categorySet(AircraftCategory::HighPerf), "hpf");
    lf_readTypeSection(doc, "heavy", lf_categorySet(AircraftCategory::Heavy), "hvy");
    lf_readTypeSection(doc, "large", lf_categorySet(AircraftCategory::Large), "lar");
    lf_readTypeSection(doc, "buzjet", lf_categorySet(AircraftCategory::Buzjets), "bzj");
    lf_readTypeSection(doc, "rotorcraft", lf_categorySet(AircraftCategory::Rotorcraft), "rot");
    {
        // The codes are dropped, but a missing or empty section still ends the read with error 61.
        std::set<std::string> cargoTypes;
        lf_readTypeSection(doc, "cargo_types", cargoTypes, "cargo_type");
    }

    similarTypeGroups.reserve(64);
    // Unlike the sections above, this one may be missing; the table then stays empty without an
    // error.
    for (pugi::xml_node similar = doc.child("similar_types").child("similar"); similar;
         similar = similar.next_sibling("similar")) {
        std::vector<std::string> group = gf_splitComma(gf_attributeText(similar, "types"));
        lf_unscrambleTypes(group);
        // Sorted after the conversion, which may change the order of the codes.
        std::sort(group.begin(), group.end());
        similarTypeGroups.push_back(std::move(group));
    }
    similarTypeGroups.shrink_to_fit();

    lf_readAirlineSection(doc, "ICAO_airlines", icaoAirlines);
    {
        std::set<std::string> cargoOperators;
        lf_readAirlineSection(doc, "cargo_operators", cargoOperators);
    }

    try {
        publisherTable.reserve(640);
        std::vector<std::string> namesTexts;
        for (pugi::xml_node pub = doc.child("publishers").child("pub"); pub; pub = pub.next_sibling("pub"))
            namesTexts.push_back(gf_attributeText(pub, "names"));
        gf_fillPublisherTable(std::move(namesTexts));
    } catch (const std::exception& e) {
        throw SysErrorException(299, fmt::format("exception {} in reading publishers from \"{}\"", e.what(), pathText));
    }

    bool anyWingspan = false;
    try {
        for (pugi::xml_node wingspan = doc.child("wingspans").child("wingspan"); wingspan;
             wingspan = wingspan.next_sibling("wingspan")) {
            const std::string type = lf_typeAttribute(wingspan, "type");
            if (!gf_isKnownType(type)) {
                gf_logWarning(fmt::format("wingspan model {} is no valid model, skipped", type));
                continue;
            }
            // A single NaN would otherwise turn its category's average and the overall one into
            // NaN.
            double metres = gf_attributeDouble(wingspan, "meters");
            if (!std::isfinite(metres)) // strtod also reads "nan" and "inf"
                metres = 0.0;
            // A span of 60 m gives 30 m, or about 0.0162 nautical miles.
            const double halfSpan = metres * 0.5 * nmPerMetre;
            halfSpans.emplace(type, halfSpan); // the first entry of a type wins
            // A repeated type can still raise this maximum although its first span is kept, so the
            // value remains an upper bound.
            maxHalfSpan = std::max(maxHalfSpan, halfSpan);
            anyWingspan = true;
        }
    } catch (const std::exception& e) {
        throw SysErrorException(288, fmt::format("exception {} in reading wingspans from \"{}\"", e.what(), pathText));
    }
    // Without a usable wingspan the averages keep the zeros from lf_clearTables, and gf_halfSpanNm
    // returns 0 for each type.
    if (anyWingspan)
        lf_averageHalfSpans();

    dbaseRecords.clear();
    for (pugi::xml_node db = doc.child("dbase").child("db"); db; db = db.next_sibling("db")) {
        std::string key = gf_decryptRegcode(gf_attributeText(db, "reg"));
        DbaseRecord record;
        record.airl = gf_decryptAirline(gf_attributeText(db, "airl"));
        record.opr = gf_decryptAirline(gf_attributeText(db, "opr"));
        record.type = lf_typeAttribute(db, "type");
        record.cargo = gf_attributeBool(db, "cargo");
        // The first record of a registration wins and later ones are dropped with a warning. key
        // is copied, not moved, because the message still needs it.
        if (!dbaseRecords.emplace(key, std::move(record)).second)
            gf_logWarning(fmt::format("regcode {} already exists", key));
    }

    gf_log(fmt::format("{} dbase records from \"{}\" read", dbaseRecords.size(), pathText));
}

// The first set in the listed order that holds the type wins, so one found under both Large and
// Heavy is Large. Unknown and empty types come out as Light, never as an error.
AircraftCategory gf_aircraftCategory(const std::string& type)
{
    for (AircraftCategory category : {AircraftCategory::Large, AircraftCategory::Heavy, AircraftCategory::Buzjets,
                                      AircraftCategory::Rotorcraft, AircraftCategory::HighPerf})
        if (categoryTypes[static_cast<std::size_t>(category)].contains(type))
            return category;
    return AircraftCategory::Light;
}

bool gf_isKnownType(const std::string& type)
{
    return !type.empty() && knownTypes.contains(type);
}

bool gf_isKnownAirline(const std::string& code)
{
    return !code.empty() && icaoAirlines.contains(code);
}

// An unknown type gets the average of Light, so callers receive a number in each case and must ask
// gf_isKnownType if the difference matters.
double gf_halfSpanNm(const std::string& type)
{
    if (const auto found = halfSpans.find(type); found != halfSpans.end())
        return found->second;
    return categoryAverageHalfSpans[static_cast<std::size_t>(gf_aircraftCategory(type))];
}

// The exact spelling is tried first, and only then the dashed forms. The record is returned as a
// copy, so it outlives a new read of the tables.
std::optional<DbaseRecord> gf_findRegistration(const std::string& registration)
{
    if (registration.empty())
        return std::nullopt;
    if (const auto found = dbaseRecords.find(registration); found != dbaseRecords.end())
        return found->second;
    // A text that has a dash or fewer than five characters gets no second try.
    if (registration.size() < 5 || registration.find('-') != std::string::npos)
        return std::nullopt;
    // Traffic data often drops the dash: PHBXA is PH-BXA, GABCD is G-ABCD.
    for (std::size_t prefix : {2u, 1u}) {
        // The two-letter prefix goes first: PHBXA finds PH-BXA at once, while GABCD tries GA-BCD
        // and then G-ABCD. If both forms are in the table, the two-letter one is returned.
        const std::string candidate = registration.substr(0, prefix) + "-" + registration.substr(prefix);
        if (const auto found = dbaseRecords.find(candidate); found != dbaseRecords.end())
            return found->second;
    }
    return std::nullopt;
}

// An empty result means either no record or a record without an airline; gf_isKnownRegistration
// tells them apart.
std::string gf_airlineOfRegistration(const std::string& registration)
{
    if (registration.empty())
        return {};
    const auto record = gf_findRegistration(registration);
    return record ? record->airl : std::string();
}

std::string gf_typeOfRegistration(const std::string& registration)
{
    if (registration.empty())
        return {};
    const auto record = gf_findRegistration(registration);
    return record ? record->type : std::string();
}

std::string gf_operatorOfRegistration(const std::string& registration)
{
    if (registration.empty())
        return {};
    const auto record = gf_findRegistration(registration);
    return record ? record->opr : std::string();
}

bool gf_isKnownRegistration(const std::string& registration)
{
    return gf_findRegistration(registration).has_value();
}

// name is used as a regular expression, not as plain text: "a.b" also matches "axb", and case is
// ignored. The surrounding ".*" lets regex_match, which must cover the whole text, find the name
// at any place. A malformed pattern throws from the constructor and, like the length check, ends
// in the handler below, so the caller sees no match instead of an exception.
bool gf_matchesLike(const std::string& text, const std::string& name)
{
    try {
        // The pattern library compiles and matches by recursion, one level
        // per character: a text or a name beyond any file or package name
        // would overflow the stack instead of failing.
        if (text.size() > lf_longestLikeText || name.size() > lf_longestLikeText)
            throw std::regex_error(std::regex_constants::error_complexity);
        const std::regex pattern(".*" + name + ".*", std::regex::ECMAScript | std::regex::icase);
        return std::regex_match(text, pattern);
    } catch (const std::exception&) {
        gf_log("EXCEPTION ");
        return false;
    }
}

// Tries the plain, case-sensitive search before the costlier pattern for each name. With the row
// "Alpha,alp", the text "ALP_x.xml" fails on "Alpha" both ways, then matches "alp" through the
// pattern and yields "Alpha". The text "unknown" is a marker that lf_extractArchiveEntry compares
// with, so both must change together.
std::string gf_lookupPublisher(const std::string& name)
{
    for (const auto& row : publisherTable)
        for (const std::string& tableName : row)
            if (name.find(tableName) != std::string::npos || gf_matchesLike(name, tableName))
                return row.front();
    return "unknown";
}

std::string_view gf_categoryName(AircraftCategory category)
{
    // The order must follow the numeric values of AircraftCategory, as the value is the index.
    static const std::array<std::string_view, aircraftCategoryCount> names = {
        "Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"};
    // Checked as a signed number, so a value cast from a negative one throws here instead of
    // reading outside the array.
    const auto index = static_cast<std::int32_t>(category);
    if (index < 0 || index >= static_cast<std::int32_t>(names.size()))
        throw std::out_of_range("invalid aircraft category " + std::to_string(index));
    return names[static_cast<std::size_t>(index)];
}

} // namespace twk
