#include "airports/learnedoverlay.h"

#include "airports/lookup.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

#include "airports/lookup.h"
#include "airports/parkingfile.h"
#include "airports/standoptions.h"
#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/settings.h"
#include "foundation/status.h"
#include "foundation/strings.h"
#include "foundation/text.h"
#include "foundation/xmlmeta.h"

namespace twk {

namespace {

std::mutex overlayServicesMutex;
LearnedOverlayServices overlayServices;

LearnedOverlayServices lf_overlayServices()
{
    std::lock_guard lock(overlayServicesMutex);
    return overlayServices;
}

void lf_clearEditText(std::uint16_t controlId)
{
    if (const auto clear = lf_overlayServices().clearEditText)
        clear(controlId);
}

void lf_enableControl(HWND control, bool enable)
{
    if (control != nullptr)
        EnableWindow(control, enable ? TRUE : FALSE);
}

void lf_logSetting(std::string_view key, std::string_view value)
{
    gf_logIndented(fmt::format("{:24}: {}", key, value));
}

const char* lf_switchText(bool value) { return value ? "true" : "false"; }


void lf_readSwitch(const pugi::xml_document& document, CheckBoxParameter& setting)
{
    if (const auto value = gf_getXmlBool(document, setting.key)) {
        setting.setChecked(*value);
        lf_logSetting(setting.key, lf_switchText(*value));
    }
}

void lf_readMaxLive(const pugi::xml_document& document)
{
    if (const auto value = gf_getXmlInt(document, MAX_LIVE.key)) {
        MAX_LIVE.set(*value);
        lf_logSetting(MAX_LIVE.key, fmt::format("{}", *value));
        MAX_LIVE.showValue();
        if (MAX_LIVE.value == MAX_LIVE.defaultValue)
            lf_clearEditText(MAX_LIVE.controlId);
    } else {
        // The user's own value comes back when the park airport is cleared.
        MAX_LIVE.value = MAX_LIVE.defaultValue;
        lf_clearEditText(MAX_LIVE.controlId);
    }
}

void lf_readRange(const pugi::xml_document& document)
{
    if (const auto range = gf_getXmlInt(document, LATERAL_RANGE.key)) {
        gf_setLateralRange(*range);
        lf_logSetting(LATERAL_RANGE.key, fmt::format("{}", *range));
        LATERAL_RANGE.showValue();
        lf_enableControl(LATERAL_RANGE.hwnd, true);
    }
    if (const auto automatic = gf_getXmlBool(document, AUTO_RANGE.key)) {
        AUTO_RANGE.setChecked(*automatic);
        lf_logSetting(AUTO_RANGE.key, lf_switchText(*automatic));
        lf_enableControl(LATERAL_RANGE.hwnd, false);
        if (*automatic) {
            manualLateralRange = LATERAL_RANGE.value.load();
            if (const auto apply = lf_overlayServices().applyAutoRange)
                apply();
        } else {
            // The range typed before the automatic range took over holds, not
            // the one the file was saved with.
            lf_enableControl(LATERAL_RANGE.hwnd, true);
            gf_setLateralRange(manualLateralRange.load());
            gf_clearMessage();
        }
        LATERAL_RANGE.showValue();
    }
}

void lf_readParkingShare(const pugi::xml_document& document)
{
    if (const auto share = gf_getXmlInt(document, parking_percentage.key)) {
        // Only a hand-edited file can hold a share outside 0..100; a share
        // beyond them would plan more stands than there are, or fewer than none.
        parking_percentage.set(*share);
        lf_logSetting(parking_percentage.key, fmt::format("{}", *share));
    } else {
        parking_percentage.value = 30;
    }
    if (CUSTOM_PARKING_PERCENTAGE.value >= 0) {
        parking_percentage.value = CUSTOM_PARKING_PERCENTAGE.value.load();
        gf_showMessage("parking percentage overruled by " + CUSTOM_PARKING_PERCENTAGE.key, true);
    }
    parking_percentage.showValue();
}

void lf_readSettings(const pugi::xml_document& document)
{
    lf_readSwitch(document, LEARN_SOFT);
    lf_readMaxLive(document);
    lf_readRange(document);
    lf_readSwitch(document, PARK_FAKE);
    lf_readSwitch(document, WEEK);
    lf_readSwitch(document, PARK_SOFT);
    lf_readParkingShare(document);
    lf_readSwitch(document, INITIAL_LOAD_ONLY);
    if (const auto maxFit = gf_getXmlInt(document, MAX_FIT.key))
        lf_setMaxFit(*maxFit);
    else if (const auto older = gf_getXmlInt(document, parkingKeys::maxFitWeek))
        lf_setMaxFit(*older);
}

// The options of a learned parkpos, numbered from `next` on and all learned.
// A towing vehicle's option is kept here: it was learned at this airport.
StandOption lf_readLearnedOpt(pugi::xml_node opt, std::int32_t id) { return lf_readOpt(opt, id, true); }

// A stand added by hand needs a place (not at or next to 0, 0) and a size,
// besides numbers that a stand can have.
bool lf_validManualStand(const Stand& stand)
{
    return gf_hasUsableNumbers(stand) && gf_isValidPosition(stand.position()) && stand.radius > 0.0;
}

// The first stand of each id, by its position in the stands.
using StandIndex = std::unordered_map<std::string, std::size_t>;

// A stand added by hand in the learned file, appended unless its id is
// taken or its attributes are unusable (both logged).
void lf_addManualStand(const std::string& id, pugi::xml_node parkpos, const std::string& learnedText,
                       std::vector<Stand>& stands, StandIndex& index)
{
    if (index.contains(id)) {
        gf_logWarning(fmt::format("manually created standid {} already exists in {}", id, learnedText));
        return;
    }
    if (stands.size() >= mostParkPositions) {
        gf_logWarning(fmt::format("manually created standid {} in {} is one more than the {} stands of any airport",
                                  id, learnedText, mostParkPositions));
        return;
    }
    const bool heli = gf_attributeBool(parkpos, "heli");
    const bool ramp = gf_attributeBool(parkpos, "ramp");
    const bool cargo = gf_attributeBool(parkpos, "cargo");
    const double heading = gf_attributeDouble(parkpos, "heading") * 0.017453292519943295;
    Stand stand(id, {}, gf_attributeDouble(parkpos, "latitude"), gf_attributeDouble(parkpos, "longitude"), heading,
                gf_attributeDouble(parkpos, "radius"), cargo, ramp, heli);
    if (!lf_validManualStand(stand)) {
        gf_logWarning(fmt::format("manually created standid {} misses correct attributes in {}", id, learnedText));
        return;
    }
    std::int32_t next = 1;
    for (const pugi::xml_node opt : parkpos.children("opt"))
        stand.options.push_back(lf_readLearnedOpt(opt, next++));
    stand.manual = true;
    stands.push_back(std::move(stand));
    index.emplace(id, stands.size() - 1);
}

void lf_mergeStands(const pugi::xml_document& document, const std::string& learnedText, std::vector<Stand>& stands)
{
    const pugi::xml_node parkpositions = document.child("parkpositions");
    if (!parkpositions)
        return;
    // A learned stand goes to the first stand of its id, as a search in list
    // order finds it; the index spares a search of every stand per stand.
    StandIndex index;
    index.reserve(stands.size());
    for (std::size_t i = 0; i < stands.size(); ++i)
        index.try_emplace(stands[i].id, i);
    for (const pugi::xml_node parkpos : parkpositions.children("parkpos")) {
        const std::string id = gf_attributeText(parkpos, "id");
        if (!gf_attributeBool(parkpos, "manual")) {
            const auto found = index.find(id);
            if (found == index.end() || !lf_mergeLearnedStand(id, parkpos, stands[found->second]))
                gf_log(fmt::format("learned stand {} in {} not found?", id, learnedText));
        } else {
            lf_addManualStand(id, parkpos, learnedText, stands, index);
        }
    }
}

// Copies the unloadable file beside itself, replacing an earlier copy;
// throws the file-system error of the copy.
void lf_copyAside(const std::filesystem::path& learnedPath)
{
    const std::filesystem::path copy = gf_learnedCopyPath(learnedPath);
    std::ifstream in(learnedPath, std::ios::binary);
    std::ostringstream bytes;
    if (in)
        bytes << in.rdbuf();
    if (!in || !gf_writeFileAtomically(copy, bytes.str()))
        throw std::filesystem::filesystem_error("copy_file", learnedPath, copy,
                                                std::make_error_code(std::errc::io_error));
}

} // namespace

void gf_setLearnedOverlayServices(const LearnedOverlayServices& services)
{
    std::lock_guard lock(overlayServicesMutex);
    overlayServices = services;
}

std::filesystem::path gf_learnedCopyPath(const std::filesystem::path& learnedPath)
{
    // Only the file name changes: a dot in a folder name must not send the
    // copy into another folder.
    std::filesystem::path copy = learnedPath;
    copy.replace_filename(learnedPath.stem().string() + "0" + learnedPath.extension().string());
    return copy;
}

void lf_setMaxFit(std::int32_t halfHours)
{
    MAX_FIT.set(halfHours);
    const float hours = gf_maxFitHours(MAX_FIT.value);
    MAX_FIT_FL.value = hours;
    MAX_FIT_FL.showValue();
    gf_logIndented(fmt::format("{:24}: {} (max number of half hours, is {} hrs decimal)", MAX_FIT.key,
                               MAX_FIT.value.load(), gf_floatText(hours)));
}

bool lf_mergeLearnedStand(const std::string& id, pugi::xml_node parkpos, Stand& stand)
{
    if (stand.id != id)
        return false;
    if (gf_attributeBool(parkpos, "radius_change")) {
        const double radiusMetres = gf_attributeDouble(parkpos, "radius");
        // A learned size is a half wing span: one that is none would leave a
        // stand that no aircraft fits, and one wider than any stand (or no
        // number) would make every stand its neighbour.
        if (radiusMetres > 0.0 && radiusMetres <= largestStandRadiusMetres) {
            stand.radius = radiusMetres * Stand::nmPerMetre;
            stand.radius_change = true;
        }
    }
    if (gf_attributeBool(parkpos, "cargo_change")) {
        stand.cargo = gf_attributeBool(parkpos, "cargo");
        stand.cargo_change = true;
    }
    std::int32_t next = stand.options.empty() ? 1 : stand.options.back().id + 1;
    for (const pugi::xml_node opt : parkpos.children("opt")) {
        StandOption option = lf_readLearnedOpt(opt, next);
        const bool known = std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& o) {
            return o.id != 0 && lf_learnedOptionMatch(o, option);
        });
        if (known)
            continue;
        stand.options.push_back(std::move(option));
        ++next;
    }
    return true;
}

void lf_readLearned(const std::filesystem::path& learnedPath, const std::string& baseAirportName,
                    std::vector<Stand>& stands, bool& handmadeFile)
{
    const std::string learnedText = learnedPath.string();
    try {
        // The path comes from the parking file's place and its publisher; a
        // file outside the airports folder is no learned file of ours, and
        // nothing is copied beside it.
        if (!gf_liesInsideFolder(learnedPath, airportsFolder)) {
            gf_logWarning(fmt::format("learned airport file \"{}\" lies outside {}, not read", learnedText,
                                      airportsFolder.string()));
            return;
        }
        pugi::xml_document document;
        const pugi::xml_parse_result loaded = document.load_file(learnedPath.c_str());
        if (!loaded) {
            lf_copyAside(learnedPath);
            gf_log(fmt::format("{} found, but could not be loaded, saved as *.0.xml: {}", learnedText,
                               loaded.description()));
            return;
        }
        gf_log(fmt::format("Read from learned airport file: \"{}\"", learnedText));
        if (!gf_checkMetaHeader(document))
            return;

        const std::string learnedName = gf_getXmlString(document, parkingKeys::airportName).value_or("");
        if (learnedName != baseAirportName)
            gf_showMessage(fmt::format("Warning: learned file airport name: \"{}\" differs from archived file "
                                       "airport name: \"{}\"",
                                       learnedName, baseAirportName),
                           true);

        lf_readSettings(document);

        // Its presence counts, whatever it says.
        if (const auto handmadeValue = gf_getXmlString(document, parkingKeys::handmade)) {
            std::vector<Stand> replaced;
            lf_readParkPositions(document, replaced); // throws 94 before anything is replaced
            stands.swap(replaced);
            handmadeFile = true;
            lf_logSetting(parkingKeys::handmade, *handmadeValue);
            return;
        }
        handmadeFile = false;
        // Merged into a copy and handed over whole, so that a failure halfway
        // leaves the parking file's stands as they were.
        std::vector<Stand> merged = stands;
        lf_mergeStands(document, learnedText, merged);
        stands.swap(merged);
    } catch (const std::exception& e) {
        gf_log(fmt::format("exception in lf_readLearned: {}", e.what()));
    }
}

} // namespace twk
