#pragma once
// Similar aircraft types that may stand in for each other when no livery of
// an aircraft's own type is installed. Built from the similar-type groups of
// dbase.xml and the installed liveries once per livery database build (on the
// start-up thread); queried by the livery matching on the main loop only.
// The returned lists are references into the tables, valid until the next
// query or build; the queries reorder them and must not run on two threads.
#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace twk {

// type -> every other type of its groups (installed or not), in group order.
extern std::unordered_map<std::string, std::vector<std::string>> similarTypes;
// type -> the other types of its group that have an installed livery.
extern std::unordered_map<std::string, std::vector<std::string>> installedSimilarTypes;
// airline -> (type the airline has no livery of -> similar types it has liveries of).
extern std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> airlineSubstituteTypes;

// The livery catalogue's answers that the build weighs. The livery catalogue
// registers its own (gf_typeHasLivery, gf_liveryExists, gf_liveryAirlines) at
// the process start; tests put a catalogue of their own here. An empty
// member answers that no livery is installed.
struct SimilarLiverySource {
    std::function<bool(const std::string& type)> typeHasLivery;
    std::function<bool(const std::string& airline, const std::string& type)> liveryExists;
    std::function<std::vector<std::string>()> liveryAirlines;
    // The types the airline has liveries of (any order). Optional: it spares
    // the builder one liveryExists question per type and airline.
    std::function<std::vector<std::string>(const std::string& airline)> airlineTypes;
};
void gf_setSimilarLiverySource(SimilarLiverySource source);

// Installed types per fallback category: [0] Light (category 0),
// [1] Buzjets (category 1), [2] Rotorcraft (category 5). Filled by the
// livery database build; read on the main loop thread only.
extern std::array<std::vector<std::string>, 3> fallbackTypes;
// The fallbackTypes vector of a category number, or nullptr for the others.
std::vector<std::string>* gf_fallbackTypesOf(int category);

// Builds the three tables anew and logs "{} similar model definitions".
void gf_buildSimilarTypes();

// The installed similar types of the type (shuffled in place when RANDOM is
// on), or one installed fallback type of a Light, Buzjets or Rotorcraft type,
// or an empty list.
const std::vector<std::string>& gf_similarInstalledTypes(const std::string& type);

// The similar types of which the airline has liveries (shuffled in place when
// RANDOM is on), or an empty list.
const std::vector<std::string>& gf_substituteTypes(const std::string& airline, const std::string& type);

// The same for an aircraft record, by its operator code and type.
template <class Record>
    requires requires(const Record& r) {
        r.operatorCode;
        r.type;
    }
const std::vector<std::string>& gf_substituteTypes(const Record& record)
{
    return gf_substituteTypes(record.operatorCode, record.type);
}

} // namespace twk
