#include "airports/addonfiles.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "airports/airportlist.h"
#include "airports/bglreader.h"
#include "airports/lookup.h"
#include "airports/scanlog.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/text.h"

namespace twk {

namespace fs = std::filesystem;

PublisherLookup publisherLookup = &gf_publisherOf;

namespace {

// One lock per airport code: two BGL files may hold the same airport, and
// their tasks may run at once. A record's link and generated file are made
// under its code's lock, so the pair written last is the one that stays.
// The locks live as long as the process; there is one per code met.
std::mutex& lf_codeLock(const std::string& code)
{
    static std::mutex tableMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    const std::lock_guard lock(tableMutex);
    std::unique_ptr<std::mutex>& slot = locks[code];
    if (!slot)
        slot = std::make_unique<std::mutex>();
    return *slot;
}

// Writes the link file and logs it; the archived path, or nothing when the
// folder or the file is missing.
std::optional<fs::path> lf_linkInto(const fs::path& archiveFolder, const fs::path& linkFolder,
                                    const AirportFileData& data, bool reportMissingFolder,
                                    const std::string& linkedLine)
{
    if (!fs::exists(archiveFolder)) {
        if (reportMissingFolder)
            gf_scanLog(fmt::format("\n{} folder does not exist\n", archiveFolder.string()));
        return std::nullopt;
    }
    const fs::path archived = archiveFolder / gf_xmlFileName(data.code);
    if (!fs::exists(archived)) {
        gf_scanLog(fmt::format("{} does not exist", archived.string()));
        return std::nullopt;
    }
    // The link folder is emptied before each scan but may be missing in a
    // fresh program folder.
    fs::create_directories(linkFolder);
    // Every scan deletes and remakes the links: they need no flush to disk.
    (void)gf_writeText(fmt::format("{}", archived.string()), linkFolder / gf_txtFileName(data.code),
                       WriteDurability::renamedOnly);
    gf_scanLog(fmt::format("{}{}", linkedLine, archived.string()));
    return archived;
}

} // namespace

bool gf_isAirportCode(const std::string& code)
{
    return code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
           });
}

void lf_readAirportRecord(const BglStream& airport, const std::string& code, const fs::path& bglFile)
{
    if (!gf_isAirportCode(code))
        throw std::invalid_argument(fmt::format("\"{}\" is no airport code", code));
    const std::lock_guard lock(lf_codeLock(code));
    AirportFileData data;
    data.code = code;
    data.Qf_real = 0;
    data.Qf_soft = 0;
    int archivedCount = 0;
    const bool linked = lf_linkArchived(data, archivedCount, bglFile);
    data.altitude = lf_readAirportAltitude(airport);
    AirportRecordState state;
    if (const auto name = airportNames.find(code); name != airportNames.end())
        data.airport_name = name->second;
    if (lf_readAirportSubrecords(airport, data, state, bglFile))
        lf_resolveDuplicateIds(data);
    const auto stands = static_cast<int>(data.stands.size());
    if (stands > archivedCount)
        gf_scanLog(
            fmt::format("{}{} has {} parkpos while archived one has {}", warningMarker, code, stands, archivedCount));
    // A link alone serves when the archived file has at least the BGL's stands.
    if (!linked || stands > archivedCount)
        lf_generateAirportFile(data);
}

bool lf_linkArchived(AirportFileData& data, int& archivedCount, const fs::path& bglFile)
{
    data.BGLpath = bglFile.string();
    PublisherInfo info = publisherLookup(data.BGLpath);
    data.publisher = std::move(info.publisher);
    data.manufacturer = std::move(info.manufacturer);
    data.creator = std::move(info.creator);
    if (data.publisher == "unknown")
        return false;
    const std::optional<fs::path> archived = data.publisher == "simaddon"
                                                 ? lf_linkArchivedSimaddon(data)
                                                 : lf_linkArchivedThirdParty(data.publisher, data);
    if (!archived)
        return false;
    ++airportFilesMade;
    archivedCount = gf_readNumParkpos(*archived);
    return true;
}

std::optional<fs::path> lf_linkArchivedSimaddon(const AirportFileData& data)
{
    return lf_linkInto(archiveSimaddonFolder, mySimaddonFolder, data, true,
                       fmt::format("simaddon airport {} linked to ", data.code));
}

std::optional<fs::path> lf_linkArchivedThirdParty(const std::string& publisher, const AirportFileData& data)
{
    // The publisher comes from the reference data or a package's manifest:
    // it names a folder only when it is one plain name.
    if (!gf_isPlainFolderName(publisher)) {
        gf_scanLog(
            fmt::format("{}publisher \"{}\" is no folder name, {} is not linked", warningMarker, publisher, data.code));
        return std::nullopt;
    }
    return lf_linkInto(archiveThirdpartyFolder / fs::path(publisher), myThirdpartyFolder, data, publisher != "unknown",
                       fmt::format("thirdparty {} linked to ", data.code));
}

void lf_resolveDuplicateIds(AirportFileData& data)
{
    std::vector<Stand>& stands = data.stands;
    for (;;) {
        const auto first = std::find_if(stands.begin(), stands.end(), [](const Stand& s) { return s.suffixed; });
        if (first == stands.end())
            return;
        first->suffixed = false;
        const std::string base = first->id.substr(0, first->id.size() - 1);
        const auto isMember = [&](const std::string& id) {
            return id == base
                   || (id.size() == base.size() + 1 && id.compare(0, base.size(), base) == 0 && id.back() >= 'a'
                       && id.back() <= 'f');
        };
        std::vector<std::size_t> members;
        for (std::size_t i = 0; i < stands.size(); ++i) {
            if (isMember(stands[i].id)) {
                stands[i].suffixed = false;
                members.push_back(i);
            }
        }
        // The largest stand gets the plain id, the others the letters from large to small.
        std::stable_sort(members.begin(), members.end(),
                         [&](std::size_t a, std::size_t b) { return stands[a].radius > stands[b].radius; });
        for (std::size_t rank = 0; rank < members.size(); ++rank)
            stands[members[rank]].id = rank == 0 ? base : base + static_cast<char>('a' + rank - 1);
    }
}

void lf_generateAirportFile(AirportFileData& data)
{
    if (data.stands.empty())
        return;
    if (data.publisher != "unknown")
        lf_stripToCommunity(data.BGLpath);
    const fs::path& folder = data.publisher == "simaddon" ? mySimaddonFolder : myThirdpartyFolder;
    const auto stands = data.stands.size();
    const auto helipads = static_cast<std::size_t>(
        std::count_if(data.stands.begin(), data.stands.end(), [](const Stand& s) { return s.heli; }));
    std::string line = fmt::format("Generated {}.xml: {} position{}", data.code, stands, stands > 1 ? "s" : "");
    if (helipads > 0)
        line += fmt::format(", of which {} helipad{}", helipads, helipads == 1 ? "" : "s");
    gf_scanLog(line);
    std::stable_sort(data.stands.begin(), data.stands.end(),
                     [](const Stand& a, const Stand& b) { return a.id < b.id; });
    fs::create_directories(folder);
    const fs::path file = folder / gf_xmlFileName(data.code);
    // Like the links, the generated files are remade by every scan.
    if (gf_writeAirportFile(data, file, false, WriteDurability::renamedOnly))
        ++airportFilesMade;
    else
        gf_scanLog(fmt::format("{}Generating {} did not succeed", warningMarker, file.string()));
}

void lf_stripToCommunity(std::string& path)
{
    const auto at = path.find(communityFolderName);
    if (at != std::string::npos)
        path.erase(0, at);
}

} // namespace twk
