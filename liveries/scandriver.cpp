// The livery scan's steps around the folder walks.
#include "liveries/scandriver.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/runstate.h"
#include "liveries/reports.h"
#include "liveries/walker.h"
#include "refdata/dbase.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

constexpr int highestFolderNo = 10;

fs::path lf_pathOfText(const std::string& text)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

bool lf_contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

void lf_foundPackage(const std::string& text, std::vector<std::string>& found)
{
    gf_log(fmt::format("Automatic scan found: \"{}\"", text));
    found.push_back(text);
}

} // namespace

void lf_findTrafficPackages(const fs::path& community, std::vector<std::string>& found)
{
    // The packages' order gives their folder numbers: sorted, so that it is
    // the same on every scan and every file system.
    std::vector<std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(community))
        entries.push_back(lf_scanPathText(entry.path()));
    std::sort(entries.begin(), entries.end());
    for (const std::string& text : entries) {
        if (lf_contains(text, "aig-aitraffic-oci-beta") && !lf_contains(text, "_CVT_"))
            lf_foundPackage(text, found);
        if (lf_contains(text, "fsltl-traffic-base"))
            lf_foundPackage(text, found);
        if (lf_contains(text, "justflight-aircraft-traffic-fleet"))
            lf_foundPackage(text, found);
    }
}

void lf_scanLiveryFolder(const std::string& folder, LiveryScanCounters& counters)
{
    if (folder.empty())
        return;
    const fs::path path = lf_pathOfText(folder);
    if (!fs::exists(path)) {
        gf_log(folder + " does not exist, skipped!");
        return;
    }
    if (!fs::is_directory(path)) {
        gf_log(folder + " is not a folder name, skipped!");
        return;
    }
    if (counters.folderNo < highestFolderNo)
        ++counters.folderNo;
    const std::string suffix = "found in " + folder;
    if (gf_exitRequested())
        return;
    lf_searchLiveriesInFolder(counters.folderNo, path);
    const auto newSize = static_cast<std::int64_t>(liveryList.size());
    const std::int64_t added = newSize - counters.previousSize;
    if (newSize == 0)
        gf_log(fmt::format("No liveries {}", suffix));
    else // the plural goes by the size of the whole list, not by the folder's count
        gf_log(fmt::format("{} liverie{} {}", added, newSize > 1 ? "s" : "", suffix));
    counters.total += added;
    counters.previousSize = newSize;
}

void lf_applyDbaseRegistration(LiveryData& livery)
{
    if (livery.atcid.empty())
        return;
    const std::optional<DbaseRecord> registration = gf_findRegistration(livery.atcid);
    if (!registration)
        return;
    const auto flag = [](bool value) { return value ? "true" : "false"; };
    if (livery.cargo != registration->cargo) {
        dbaseConversions.push_back(fmt::format("{:80} {} cargo {} => {}", livery.title, livery.atcid,
                                               flag(livery.cargo), flag(registration->cargo)));
        livery.cargo = registration->cargo;
    }
    // A value the table does not give leaves the record's own: a record
    // without airline or type could not be matched at all.
    const std::string& airline = registration->opr.empty() ? registration->airl : registration->opr;
    if (!airline.empty() && livery.airline != airline) {
        dbaseConversions.push_back(
            fmt::format("{:80} {} airl {} => {}", livery.title, livery.atcid, livery.airline, airline));
        livery.airline = airline;
    }
    if (!registration->type.empty() && livery.type != registration->type) {
        dbaseConversions.push_back(
            fmt::format("{:80} {} model {} => {}", livery.title, livery.atcid, livery.type, registration->type));
        livery.type = registration->type;
    }
}

std::size_t lf_skipOnPriority()
{
    // A record goes when a lower folder has its airline and type, that is
    // when its folder is above the lowest folder of its pair: one pass to
    // find the lowest folders, one to remove, rather than a search of the
    // whole list per record.
    std::map<std::pair<std::string, std::string>, int> lowestFolder;
    for (const LiveryData& livery : liveryList) {
        const auto [at, isNew] = lowestFolder.try_emplace({livery.airline, livery.type}, livery.folderNo);
        if (!isNew)
            at->second = std::min(at->second, livery.folderNo);
    }
    std::size_t removed = 0;
    for (auto it = liveryList.begin(); it != liveryList.end();) {
        if (it->folderNo > lowestFolder.at({it->airline, it->type})) {
            skippedOnPriority.push_back(
                fmt::format("{} \"{}\"", fmt::format("{:3} {:4}", it->airline, it->type), it->title));
            it = liveryList.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

std::size_t lf_removeDuplicateLiveries()
{
    // Records equal under the ordering stand together after the sort, but
    // their cargo flags may alternate within such a run, so each is compared
    // with the records kept of its run: at most one per cargo flag.
    std::size_t removed = 0;
    auto runStart = liveryList.begin();
    for (auto it = liveryList.begin(); it != liveryList.end();) {
        const bool sameRun = it != runStart && !(*runStart < *it) && !(*it < *runStart);
        if (!sameRun)
            runStart = it;
        bool repeated = false;
        if (sameRun) {
            for (auto kept = runStart; kept != it; ++kept) {
                if (kept->title == it->title && kept->airline == it->airline && kept->type == it->type
                    && kept->atcid == it->atcid && kept->cargo == it->cargo) {
                    repeated = true;
                    break;
                }
            }
        }
        if (repeated) {
            it = liveryList.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

} // namespace twk
