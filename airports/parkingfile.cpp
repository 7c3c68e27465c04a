/*
 * Turns airport data into a parking file and parking files back into stands, with two checks for
 * names and paths that come out of file contents. Writing starts at gf_writeAirportFile, which
 * builds the whole document in memory, header first, then parameters, then one parkpos per stand,
 * and saves it only when every part could be added. Reading runs from parkpos to opt: lf_readOpt
 * makes each option, and the finished stands are appended to the caller's vector or to standList
 * in file order. The two directions must stay in step on attribute names, units and rounding. What
 * is written depends on more than the arguments, since the global handmade flag, the global
 * settings and the registration table take part.
 */
#include "airports/parkingfile.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <tuple>
#include <unordered_set>

#include <fmt/format.h>

#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/timeutil.h"
#include "foundation/xmlmeta.h"
#include "refdata/dbase.h"

namespace twk {

namespace {

// Stands hold their heading in radians, the file holds degrees: 1.5708 is written as 90.0, and
// 90.0 is read back as 1.5708.
constexpr double degreesPerRadian = 57.29577951308232;
constexpr double radiansPerDegree = 0.017453292519943295;
// Room for the options of one stand while reading; shrunk afterwards.
constexpr std::size_t optionsReserved = 128;

const char* lf_boolText(bool value) { return value ? "true" : "false"; }

// Appends without looking for an attribute of that name, so a second call with the same name would
// put it on the node twice. pugixml copies the text, so a temporary string may be passed.
void lf_setAttribute(pugi::xml_node node, const char* name, const std::string& value)
{
    node.append_attribute(name).set_value(value.c_str());
}

// A stand's radius is in nautical miles, the file's in metres with one decimal, so a saved and
// reloaded radius can differ by up to 0.05 m.
std::string lf_metresText(double radiusNm) { return fmt::format("{:.1F}", radiusNm * Stand::metresPerNm); }

// The learned settings of the airport, in the order they are written.
void lf_writeLearnedSettings(pugi::xml_node parameters)
{
    // These values come from the global settings, not from AirportFileData: a learned file records
    // what the settings hold at the moment of the save.
    gf_addXmlIntParameter(parameters, LATERAL_RANGE.key, LATERAL_RANGE.value);
    gf_addXmlBoolParameter(parameters, AUTO_RANGE.key, AUTO_RANGE.value);
    gf_addXmlBoolParameter(parameters, WEEK.key, WEEK.value);
    gf_addXmlBoolParameter(parameters, PARK_FAKE.key, PARK_FAKE.value);
    gf_addXmlBoolParameter(parameters, PARK_SOFT.key, PARK_SOFT.value);
    gf_addXmlIntParameter(parameters, parking_percentage.key, parking_percentage.value);
    gf_addXmlBoolParameter(parameters, INITIAL_LOAD_ONLY.key, INITIAL_LOAD_ONLY.value);
    gf_addXmlIntParameter(parameters, MAX_FIT.key, MAX_FIT.value);
    // Written only when it differs from its default, unlike the other settings here, which are
    // written at any value.
    if (MAX_LIVE.value != MAX_LIVE.defaultValue)
        gf_addXmlIntParameter(parameters, MAX_LIVE.key, MAX_LIVE.value);
    gf_addXmlBoolParameter(parameters, LEARN_SOFT.key, LEARN_SOFT.value);
}

} // namespace

// --- writing ------------------------------------------------------------------

bool lf_writeAirportParameters(pugi::xml_document& document, const AirportFileData& data, bool learned)
{
    // pugixml reports a failed append as an empty node, which tests false.
    pugi::xml_node parameters = document.append_child("parameters");
    if (!parameters)
        return false;
    // Only a learned file can be handmade: a generated file written while a
    // handmade airport is loaded is an ordinary base file.
    const bool handmadeFile = learned && handmade;
    gf_addXmlParameter(parameters, parkingKeys::airportName, data.airport_name);
    gf_addXmlParameter(parameters, parkingKeys::publisher, data.publisher);
    if (handmadeFile)
        gf_addXmlBoolParameter(parameters, parkingKeys::handmade, true);
    // The loader throws UserErrorException 65 for a base file without an altitude, so a generated
    // file has to carry one. An ordinary learned file leaves it to the base file it is laid over.
    if (handmadeFile || !learned)
        gf_addXmlIntParameter(parameters, parkingKeys::altitude, data.altitude);
    // The stand reader counts the parkpos elements themselves and does not consult this number.
    gf_addXmlIntParameter(parameters, parkingKeys::numParkpos, static_cast<int32_t>(data.stands.size()));
    if (handmadeFile) {
        // A factor of -1 is written as it stands; the loader also takes a missing key as -1, so
        // both mean that there is none.
        gf_addXmlIntParameter(parameters, parkingKeys::qfReal, data.Qf_real);
        gf_addXmlIntParameter(parameters, parkingKeys::qfSoft, data.Qf_soft);
    }
    // The origin of the scenery is kept only when no publisher is known. The comparison is exact,
    // so "Unknown" would not match.
    if (data.publisher == "unknown") {
        gf_addXmlParameter(parameters, parkingKeys::bglPath, data.BGLpath);
        gf_addXmlParameter(parameters, parkingKeys::manufacturer, data.manufacturer);
        gf_addXmlParameter(parameters, parkingKeys::creator, data.creator);
    }
    if (learned)
        lf_writeLearnedSettings(parameters);
    return true;
}

void lf_writeOpt(pugi::xml_node parkpos, const StandOption& option)
{
    if (option.id == 0)
        return;
    pugi::xml_node opt = parkpos.append_child("opt");
    lf_setAttribute(opt, "reg", option.registration);
    // The reader takes airline and type from the registration table whenever
    // it knows the registration.
    if (!gf_isKnownRegistration(option.registration)) {
        lf_setAttribute(opt, "airl", option.airline);
        lf_setAttribute(opt, "type", option.type);
    }
    if (option.soft)
        opt.append_attribute("soft").set_value("true");
    lf_setAttribute(opt, "day", fmt::format("{}", option.day));
    lf_setAttribute(opt, "hh", gf_bitset2hours(option.hours));
    // "AB1" with coupled "AB2" becomes "AB1:AB2". An empty first callsign still keeps its colon,
    // as ":AB2", so that lf_splitOptCallsign puts the text back on the right side.
    const std::string cs = option.csAfter.empty() ? option.csBefore : option.csBefore + ":" + option.csAfter;
    if (!cs.empty())
        lf_setAttribute(opt, "cs", cs);
}

void lf_writeParkPos(pugi::xml_node parkpositions, const Stand& stand, const AirportFileData&, bool learned)
{
    pugi::xml_node parkpos = parkpositions.append_child("parkpos");
    lf_setAttribute(parkpos, "id", stand.id);
    // A handmade learned file replaces the base file's stands, so every stand
    // in it is complete; so is a stand added by hand.
    if (!learned || handmade || stand.manual) {
        // Six decimals of a degree keep a position to about 0.1 m in latitude.
        lf_setAttribute(parkpos, "latitude", fmt::format("{:.6f}", stand.latitude));
        lf_setAttribute(parkpos, "longitude", fmt::format("{:.6f}", stand.longitude));
        // One decimal can round up to a full turn: 6.283 radians is 359.989 degrees and is written
        // as 360.0, which gf_hasUsableNumbers therefore has to accept.
        lf_setAttribute(parkpos, "heading", fmt::format("{:.1F}", stand.heading * degreesPerRadian));
        lf_setAttribute(parkpos, "radius", lf_metresText(stand.radius));
        if (stand.heli)
            parkpos.append_attribute("heli").set_value("true");
        else
            parkpos.append_attribute("cargo").set_value(lf_boolText(stand.cargo));
        parkpos.append_attribute("ramp").set_value(lf_boolText(stand.ramp));
        if (stand.manual)
            parkpos.append_attribute("manual").set_value("true");
    } else {
        // An ordinary learned file gives the id and just the values that were changed, each with
        // its flag beside it. Position and heading are not repeated.
        if (stand.radius_change) {
            parkpos.append_attribute("radius_change").set_value("true");
            lf_setAttribute(parkpos, "radius", lf_metresText(stand.radius));
        }
        if (stand.cargo_change) {
            parkpos.append_attribute("cargo_change").set_value("true");
            parkpos.append_attribute("cargo").set_value(lf_boolText(stand.cargo));
        }
    }
    // Options are learned knowledge, so a generated file lists its stands without them.
    if (learned)
        for (const StandOption& option : stand.options)
            lf_writeOpt(parkpos, option);
}

bool lf_buildAirportDocument(pugi::xml_document& document, const AirportFileData& data, bool learned)
{
    if (!gf_writeMetaHeader(document))
        return false;
    if (!lf_writeAirportParameters(document, data, learned))
        return false;
    pugi::xml_node parkpositions = document.append_child("parkpositions");
    if (!parkpositions)
        return false;
    // The order matters: the reader keeps it and lf_numberStands numbers by it, so the first stand
    // written becomes number 1 unless an earlier one is dropped or added.
    for (const Stand& stand : data.stands)
        lf_writeParkPos(parkpositions, stand, data, learned);
    return true;
}

bool gf_writeAirportFile(const AirportFileData& data, const std::filesystem::path& path, bool learned,
                         WriteDurability durability)
{
    pugi::xml_document document;
    // A document that cannot be completed ends here, before the disk is touched, so a file already
    // at the path stays as it was.
    if (!lf_buildAirportDocument(document, data, learned))
        return false;
    return gf_saveXmlFile(document, path, durability);
}

// --- reading --------------------------------------------------------------------

std::pair<std::string, std::string> lf_readOptAirlineType(pugi::xml_node opt)
{
    return {gf_attributeText(opt, "airl"), gf_attributeText(opt, "type")};
}

std::pair<std::string, std::string> lf_splitOptCallsign(std::string_view cs)
{
    // "AB1" gives "AB1" and nothing, "AB1:AB2" gives both, and "AB1:AB2:AB3" gives "AB1" and
    // nothing.
    const std::size_t colon = cs.find(':');
    if (colon == std::string_view::npos)
        return {std::string(cs), {}};
    const std::string_view after = cs.substr(colon + 1);
    return {std::string(cs.substr(0, colon)),
            after.find(':') == std::string_view::npos ? std::string(after) : std::string()};
}

// The blank belongs to the prefix: "TOW 12" is a towing vehicle, "TOWER1" is not.
bool lf_isTowingCallsign(std::string_view callsign) { return callsign.starts_with("TOW "); }

StandOption lf_readOpt(pugi::xml_node opt, int32_t id, bool learned)
{
    // One pass over the attributes; the first of a name counts, as a lookup
    // by name would give it.
    pugi::xml_attribute cs, reg, airl, type, soft, day, hh;
    for (const pugi::xml_attribute attribute : opt.attributes()) {
        const std::string_view name = attribute.name();
        // Other attribute names give null and are passed over. A slot that is never filled stays
        // an empty attribute, whose value() is an empty string and not null; the code below relies
        // on that.
        pugi::xml_attribute* slot = name == "cs" ? &cs
            : name == "reg"                      ? &reg
            : name == "airl"                     ? &airl
            : name == "type"                     ? &type
            : name == "soft"                     ? &soft
            : name == "day"                      ? &day
            : name == "hh"                       ? &hh
                                                 : nullptr;
        if (slot != nullptr && !*slot)
            *slot = attribute;
    }
    StandOption option;
    std::tie(option.csBefore, option.csAfter) = lf_splitOptCallsign(cs.value());
    option.registration = reg.value();
    if (const auto record = gf_findRegistration(option.registration)) {
        // For a known registration the record decides alone: even an empty type in it is taken,
        // and the opt's own airl and type are not looked at.
        option.airline = record->opr.empty() ? record->airl : record->opr;
        option.type = record->type;
    } else {
        option.airline = airl.value();
        option.type = type.value();
    }
    // With soft absent or empty this is the terminating zero, so the option is not soft. The first
    // character alone decides: "true", "1" and "Yes" are soft, "false" and "0" are not.
    const char first = soft.value()[0];
    option.soft = first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
    // A missing or unreadable day becomes 0, which the quality score does not count as a day,
    // since it takes 1 to 7.
    option.day = day.as_int(0);
    option.hours = lf_hours2bitset(hh.value());
    option.id = id;
    option.learned = learned;
    return option;
}

bool gf_hasUsableNumbers(const Stand& stand)
{
    // A heading read as 360.0 degrees lies a rounding above one turn.
    constexpr double oneTurn = 360.0 * radiansPerDegree * (1.0 + 1e-12);
    // The limit is given in metres, but Stand::radius is in nautical miles, so it is converted
    // before the comparison.
    constexpr double largestRadius = largestStandRadiusMetres * Stand::nmPerMetre;
    // Written as comparisons that a NaN fails.
    return std::abs(stand.latitude) <= 90.0 && std::abs(stand.longitude) <= 180.0 && std::abs(stand.heading) <= oneTurn
        && stand.radius >= 0.0 && stand.radius <= largestRadius;
}

std::size_t lf_countParkPositions(const pugi::xml_document& document)
{
    const pugi::xml_node parkpositions = document.child("parkpositions");
    // Without a <parkpositions> element the node is empty, its range has no elements and the count
    // is 0. The children form a linked list, so counting walks all of them.
    const auto children = parkpositions.children("parkpos");
    return static_cast<std::size_t>(std::distance(children.begin(), children.end()));
}

void lf_readParkPositions(const pugi::xml_document& document, std::vector<Stand>& stands)
{
    const pugi::xml_node parkpositions = document.child("parkpositions");
    if (!parkpositions)
        return;
    // Checked before any stand is built, so an oversized file costs no more than the count.
    // Exactly mostParkPositions still pass.
    if (const std::size_t count = lf_countParkPositions(document); count > mostParkPositions)
        throw std::length_error(
            fmt::format("{} parking positions, more than the {} of any airport", count, mostParkPositions));
    // Read aside and handed over whole: a file refused halfway leaves no
    // stands of its own behind.
    std::vector<Stand> read;
    std::unordered_set<std::string> ids;
    // One buffer with room for 128 options serves every stand while it is
    // read; each stand then keeps exactly its own.
    std::vector<StandOption> buffer;
    buffer.reserve(optionsReserved);
    for (const pugi::xml_node parkpos : parkpositions.children("parkpos")) {
        std::string id = gf_attributeText(parkpos, "id");
        // insert stores a copy, which leaves id free to be moved into the stand below. The
        // comparison is exact, so "A1" and "a1" are two stands, while two parkpos without an id
        // collide as empty texts.
        if (!ids.insert(id).second)
            throw UserErrorException(94, "Parking position " + id + " appears more than once?");
        const double latitude = gf_attributeDouble(parkpos, "latitude");
        const double longitude = gf_attributeDouble(parkpos, "longitude");
        const double radiusMetres = gf_attributeDouble(parkpos, "radius");

        // Clearing keeps the capacity, so the buffer grows only for a stand with more options than
        // any before it and than the reserve.
        buffer.clear();
        // Ids start at 1 because 0 marks an option not in use. Towing entries leave no gap: an
        // aircraft, "TOW 1" and another aircraft get ids 1 and 2 for the two aircraft.
        int32_t next = 1;
        for (const pugi::xml_node opt : parkpos.children("opt")) {
            StandOption option = lf_readOpt(opt, next, false);
            if (lf_isTowingCallsign(option.csBefore))
                continue; // takes no id
            buffer.push_back(std::move(option));
            ++next;
        }
        std::vector<StandOption> options(std::make_move_iterator(buffer.begin()),
                                         std::make_move_iterator(buffer.end()));

        const bool heli = gf_attributeBool(parkpos, "heli");
        const bool ramp = gf_attributeBool(parkpos, "ramp");
        const bool cargo = gf_attributeBool(parkpos, "cargo");
        const double heading = gf_attributeDouble(parkpos, "heading") * radiansPerDegree;
        // The radius is handed over in metres, as the file gives it, but the heading already in
        // radians.
        read.emplace_back(std::move(id), std::move(options), latitude, longitude, heading, radiusMetres, cargo,
                          ramp, heli);
    }
    // Reached only when the whole file has been read without an exception. With the room reserved,
    // the moves append behind the stands already there without regrowing the vector.
    stands.reserve(stands.size() + read.size());
    std::move(read.begin(), read.end(), std::back_inserter(stands));
}

// Appends straight to the global standList and takes no lock itself; the loader reads into its own
// vector and replaces the list under gf_lockParkTables.
void lf_readParkPositions(const pugi::xml_document& document) { lf_readParkPositions(document, standList); }

// --- names from file contents -------------------------------------------------

bool gf_isPlainFolderName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Windows drops trailing dots and blanks, which would let two names meet
    // in one folder or let ".. " climb.
    if (name.back() == '.' || name.back() == ' ')
        return false;
    for (const char c : name) {
        // Where char is signed, the bytes of non-ASCII letters are negative and would count as
        // control characters below 0x20. The cast lets a name such as "Zürich" pass.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<'
            || c == '>' || c == '|')
            return false;
    }
    return true;
}

bool gf_liesInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    std::error_code error;
    // Relative paths are taken from the current directory. The normalising works on the text
    // alone: the path need not exist, and symbolic links are not followed.
    const std::filesystem::path inner = std::filesystem::absolute(path, error).lexically_normal();
    if (error)
        return false;
    std::filesystem::path outer = std::filesystem::absolute(folder, error).lexically_normal();
    if (error)
        return false;
    // "/data/park/" ends in an empty element that would match nothing in the inner path, so it is
    // reduced to "/data/park".
    if (!outer.has_filename()) // a trailing separator
        outer = outer.parent_path();
    auto i = inner.begin();
    // Compares whole path elements, not text: "/data/park2/x" does not lie inside "/data/park",
    // although its text begins the same. Case counts.
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return false;
    // Something must be left after the folder's own elements. For "/data/park/" only an empty
    // element is left, which is still the folder itself.
    return i != inner.end() && !i->empty();
}

} // namespace twk
