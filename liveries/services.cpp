// The start-up's livery step: the scan of the installed liveries, or the
// read of what the last scan left in output\LiveriesScanned.xml, and then
// the livery database.
#include "liveries/services.h"

#include <filesystem>

#include <fmt/format.h>

#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/runstate.h"
#include "foundation/status.h"
#include "foundation/text.h"
#include "liveries/regcodes.h"
#include "liveries/reports.h"
#include "liveries/scandriver.h"
#include "refdata/install.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

void lf_showLiveryCount(std::size_t count)
{
    mainWindow.liveryCount.store(static_cast<std::int64_t>(count));
    mainWindow.invalidateStatus();
}

// A scan that an error of another part ends leaves nothing behind for the
// next call, which a restart of the run makes in this process.
struct ScanListsGuard {
    bool done = false;
    ~ScanListsGuard()
    {
        if (!done) {
            liveryList.clear();
            lf_clearScanLists();
        }
    }
};

bool lf_scanLiveries(bool automatic, bool prioritize, std::vector<std::string>& folders)
{
    ScanListsGuard guard;
    lf_removeOldReports();
    if (fs::exists(aigRegcodesPath))
        lf_readDontUseTitles();
    if (gf_countFiles(myRegcodesFolder) > 0)
        lf_readMyDontUseTitles();

    // A closing program lists no more folders (the listing may fail).
    if (automatic && !gf_exitRequested()) {
        const fs::path community = gf_simPath(communityFolderName);
        if (!community.empty()) {
            std::vector<std::string> found;
            found.reserve(3);
            lf_findTrafficPackages(community, found);
            if (found.empty()) {
                const std::string text = lf_scanPathText(community);
                gf_log(fmt::format("Automatic scan found folder: \"{}\"", text));
                folders.push_back(text);
            } else {
                folders.insert(folders.end(), found.begin(), found.end());
            }
        }
    }

    LiveryScanCounters counters;
    for (const std::string& folder : folders)
        lf_scanLiveryFolder(folder, counters);

    if (gf_exitRequested())
        return true; // the guard empties the lists; nothing is written
    if (liveryList.empty()) {
        lf_showLiveryCount(0);
        guard.done = true;
        lf_clearScanLists();
        gf_clearMessage();
        throw UserErrorException(53, "no liveries found");
    }
    if (folders.size() > 1)
        gf_log(fmt::format("{} in total", counters.total));
    for (LiveryData& livery : liveryList)
        lf_applyDbaseRegistration(livery);
    if (prioritize)
        lf_skipOnPriority();
    lf_writeScanReports();
    liveryList.sort(); // stable: equal records keep the order of the scan
    lf_removeDuplicateLiveries();
    lf_showLiveryCount(liveryList.size());
    lf_clearScanLists();
    gf_clearMessage();
    lf_writeLiveriesScanned();
    lf_buildLiveryDatabase();
    liveryList.clear();
    guard.done = true;
    return true;
}

} // namespace

bool gf_scanOrReadLiveries(bool scan, bool automatic, bool prioritize, std::vector<std::string>& folders)
{
    if (scan)
        return lf_scanLiveries(automatic, prioritize, folders);
    lf_readLiveriesScanned();
    lf_buildLiveryDatabase();
    liveryList.clear();
    return true;
}

} // namespace twk
