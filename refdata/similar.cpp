/*
 * Builds and looks up the types that can stand in for one another. gf_buildSimilarTypes works from
 * similarTypeGroups and the callbacks in liverySource, so both must be set before it runs: it
 * first lists all group members, then narrows the lists to types with liveries, and from these
 * derives the substitutes of each airline. The two queries return references to the stored lists,
 * to oneFallbackType or to emptyList. fallbackTypes is only read here; gf_fallbackTypesOf hands
 * out its vectors to callers.
 */
#include "refdata/similar.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/random.h"
#include "foundation/strings.h"
#include "refdata/dbase.h"

namespace twk {

std::unordered_map<std::string, std::vector<std::string>> similarTypes;
std::unordered_map<std::string, std::vector<std::string>> installedSimilarTypes;
std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> airlineSubstituteTypes;
std::array<std::vector<std::string>, 3> fallbackTypes;

namespace {

SimilarLiverySource liverySource;

bool lf_typeHasLivery(const std::string& type)
{
    return liverySource.typeHasLivery && liverySource.typeHasLivery(type);
}

bool lf_liveryExists(const std::string& airline, const std::string& type)
{
    return liverySource.liveryExists && liverySource.liveryExists(airline, type);
}

std::vector<std::string> lf_liveryAirlines()
{
    return liverySource.liveryAirlines ? liverySource.liveryAirlines() : std::vector<std::string>();
}

// Both are returned by reference, so they must outlive the calls; each fallback answer overwrites
// oneFallbackType.
const std::vector<std::string> emptyList;
std::vector<std::string> oneFallbackType;

// One line per type of the group: the type, then "," and every other type of
// the group that has an installed livery. Lines without any such type are dropped.
void lf_similarLines(std::vector<std::string>& lines, const std::vector<std::string>& group)
{
    for (std::size_t k = 0; k < group.size(); ++k) {
        // For a group X, Y, Z with liveries for Y alone, the lines are "X,Y" and "Z,Y"; the line
        // of Y gets no comma and is dropped.
        std::string line = group[k];
        for (std::size_t j = 0; j < group.size(); ++j)
            if (j != k && lf_typeHasLivery(group[j]))
                line += "," + group[j];
        if (line.find(',') != std::string::npos)
            lines.push_back(std::move(line));
    }
}

// The installed similar types by number: every type that is a key or a
// member of installedSimilarTypes gets one, so that each airline asks the
// catalogue once per type rather than once per pair.
struct SimilarIndex {
    std::vector<const std::string*> types;                                 // number -> type
    std::unordered_map<std::string_view, std::size_t> numbers;             // type -> number
    std::vector<std::pair<std::size_t, std::vector<std::size_t>>> entries; // key, members
};

SimilarIndex lf_indexInstalledSimilar()
{
    // The pointers and string views refer to strings inside installedSimilarTypes, so the index
    // holds only while that map and its lists stay unchanged.
    SimilarIndex index;
    auto number = [&](const std::string& type) {
        // try_emplace leaves a known type its first number, and a new one gets the current size of
        // types, so numbers and types stay in step.
        const auto [at, added] = index.numbers.try_emplace(type, index.types.size());
        if (added)
            index.types.push_back(&type);
        return at->second;
    };
    for (const auto& [type, similar] : installedSimilarTypes) {
        std::vector<std::size_t> members;
        members.reserve(similar.size());
        const std::size_t key = number(type);
        for (const std::string& other : similar)
            members.push_back(number(other));
        index.entries.emplace_back(key, std::move(members));
    }
    return index;
}

// has[n]: the airline has a livery of type number n. With the catalogue's
// list of the airline's types that is a few lookups; without it, one
// question per type.
void lf_markAirlineTypes(const std::string& airline, const SimilarIndex& index, std::vector<char>& has)
{
    // The caller passes the same vector for one airline after another, so the marks of the
    // previous one must go.
    has.assign(index.types.size(), 0);
    if (liverySource.airlineTypes) {
        // Types without a number occur in no installed similar list and are passed over.
        for (const std::string& type : liverySource.airlineTypes(airline))
            if (const auto found = index.numbers.find(type); found != index.numbers.end())
                has[found->second] = 1;
        return;
    }
    for (std::size_t n = 0; n < index.types.size(); ++n)
        has[n] = lf_liveryExists(airline, *index.types[n]) ? 1 : 0;
}

void lf_buildAirlineSubstitutes(const std::string& airline, const SimilarIndex& index, std::vector<char>& has)
{
    if (airlineSubstituteTypes.contains(airline))
        return; // several catalogue keys may share their first three letters
    lf_markAirlineTypes(airline, index, has);
    std::unordered_map<std::string, std::vector<std::string>> substitutes;
    for (const auto& [key, members] : index.entries) {
        // A type the airline has liveries of needs no substitute.
        if (has[key] != 0)
            continue;
        std::vector<std::string> found;
        for (const std::size_t member : members)
            if (has[member] != 0)
                found.push_back(*index.types[member]);
        if (!found.empty())
            substitutes.emplace(*index.types[key], std::move(found));
    }
    // An airline with nothing to offer gets no entry, and gf_substituteTypes then answers with the
    // empty list.
    if (!substitutes.empty())
        airlineSubstituteTypes.emplace(airline, std::move(substitutes));
}

void lf_buildAllSimilar()
{
    for (const auto& group : similarTypeGroups)
        for (const std::string& type : group) {
            // A type in several groups collects the members of them all, each once: groups X, Y
            // and X, Z, Y give X the list Y, Z.
            std::vector<std::string>& list = similarTypes[type];
            for (const std::string& other : group)
                if (other != type && std::find(list.begin(), list.end(), other) == list.end())
                    list.push_back(other);
        }
    // A group of one type can leave an empty list behind.
    std::erase_if(similarTypes, [](const auto& entry) { return entry.second.empty(); });
}

} // namespace

std::vector<std::string>* gf_fallbackTypesOf(int category)
{
    switch (category) {
    case 0: return &fallbackTypes[0];
    case 1: return &fallbackTypes[1];
    case 5: return &fallbackTypes[2];
    default: return nullptr;
    }
}

void gf_setSimilarLiverySource(SimilarLiverySource source)
{
    liverySource = std::move(source);
}

void gf_buildSimilarTypes()
{
    // A restart builds the livery database again, maybe over other installed
    // liveries; lists of the earlier build would name types no longer there.
    similarTypes.clear();
    installedSimilarTypes.clear();
    airlineSubstituteTypes.clear();

    lf_buildAllSimilar();

    std::vector<std::string> lines;
    for (const auto& group : similarTypeGroups)
        lf_similarLines(lines, group);
    // Sorting puts equal lines together for unique. It also settles which line counts when a type
    // in two groups yields different ones, since emplace below keeps the first for a key: "X,Y"
    // comes before "X,Y,Z".
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (const std::string& line : lines) {
        std::vector<std::string> pieces = gf_splitComma(line);
        if (pieces.empty())
            continue;
        std::string key = std::move(pieces.front());
        pieces.erase(pieces.begin());
        installedSimilarTypes.emplace(std::move(key), std::move(pieces));
    }

    // Built only now that installedSimilarTypes is complete, and gone before a later query can
    // shuffle the strings it points to.
    const SimilarIndex index = lf_indexInstalledSimilar();
    std::vector<char> has;
    for (const std::string& airline : lf_liveryAirlines())
        lf_buildAirlineSubstitutes(airline, index, has);

    gf_log(fmt::format("{} similar model definitions", installedSimilarTypes.size()));
}

const std::vector<std::string>& gf_similarInstalledTypes(const std::string& type)
{
    // Installed similar types take precedence; the category fallback is tried just for types
    // without an entry.
    if (auto found = installedSimilarTypes.find(type); found != installedSimilarTypes.end()) {
        gf_shuffle(found->second);
        return found->second;
    }
    const std::vector<std::string>* fallback = nullptr;
    switch (gf_aircraftCategory(type)) {
    case AircraftCategory::Light:
        fallback = &fallbackTypes[0];
        break;
    case AircraftCategory::Buzjets:
        fallback = &fallbackTypes[1];
        break;
    case AircraftCategory::Rotorcraft:
        fallback = &fallbackTypes[2];
        break;
    default:
        return emptyList;
    }
    // An index can only be drawn from a list that has elements.
    if (fallback->empty())
        return emptyList;
    const std::string& pick = (*fallback)[gf_randomIndex(fallback->size())];
    if (pick.empty())
        return emptyList; // no type to stand in
    oneFallbackType.clear();
    oneFallbackType.push_back(pick);
    return oneFallbackType;
}

const std::vector<std::string>& gf_substituteTypes(const std::string& airline, const std::string& type)
{
    const auto byAirline = airlineSubstituteTypes.find(airline);
    if (byAirline == airlineSubstituteTypes.end())
        return emptyList;
    const auto byType = byAirline->second.find(type);
    if (byType == byAirline->second.end())
        return emptyList;
    // Reorders the table entry itself, so a list returned earlier for this pair changes too.
    gf_shuffle(byType->second);
    return byType->second;
}

} // namespace twk
