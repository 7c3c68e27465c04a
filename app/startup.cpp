// The start-up thread of a run, its checks and its scans.
#include "app/startup.h"

#include <windows.h>

#include <initializer_list>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "airports/airportscan.h"
#include "airports/services.h"
#include "app/editboxes.h"
#include "app/entry.h"
#include "app/mainwindow.h"
#include "foundation/messageline.h"
#include "app/runcontrol.h"
#include "app/workers.h"
#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/random.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/timeutil.h"
#include "foundation/version.h"
#include "liveries/services.h"
#include "refdata/archive.h"
#include "refdata/dbase.h"
#include "refdata/install.h"
#include "refdata/updates.h"
#include "traffic/rtlink.h"

namespace twk {

namespace fs = std::filesystem;

// Set only after gf_readDbase and gf_readFixes have both returned. If either throws, it stays
// false and the next run reads both again.
std::atomic<bool> dbaseLoaded{false};
std::atomic<bool> airportScanStopped{false};

namespace {

// 364 days * 24 hours * 60 minutes = 524160.
constexpr std::int32_t minutesIn364Days = 524160;

// A control whose window has not been created has a null hwnd and is passed over, so the start-up
// steps may name controls without checking them first.
void lf_enable(ParameterControl& control, bool enabled)
{
    if (control.hwnd != nullptr)
        EnableWindow(control.hwnd, enabled ? TRUE : FALSE);
}

void lf_enableAll(std::initializer_list<ParameterControl*> controls, bool enabled)
{
    for (ParameterControl* control : controls)
        lf_enable(*control, enabled);
}

// A checkbox setting switched and saved, with its box and the band following.
void lf_setCheckBox(CheckBoxParameter& parameter, bool on)
{
    parameter.setChecked(on);
    parameter.save();
    mainWindow.invalidateParameters();
}

// One level, as the working folders are made: the parent exists already.
void lf_createFolderIfMissing(const fs::path& folder)
{
    if (!fs::exists(folder))
        fs::create_directory(folder);
}

// exists() that raises every file-system error except "not found".
bool lf_existsStrict(const fs::path& path)
{
    return fs::exists(fs::status(path));
}

// MSFS_2020 decides which of the two path settings is in use. The one in use is enabled and shown,
// and detected when it is empty. The other only has its box emptied and disabled; its stored value
// is not assigned here. When detection throws, the other box is left as it was and the start-up
// ends.
void lf_simulatorPath()
{
    EditStringParameter& used = MSFS_2020.value ? MSFS_INSTALL_PATH : MSFS_2024_INSTALL_PATH;
    EditStringParameter& other = MSFS_2020.value ? MSFS_2024_INSTALL_PATH : MSFS_INSTALL_PATH;
    lf_enable(used, true);
    used.showValue();
    if (used.value.empty())
        lf_detectCommunityFolder();
    gf_clearEditText(other.controlId);
    lf_enable(other, false);
    mainWindow.invalidateParameters();
}

} // namespace

// The program name fills both placeholders, so "{} must be run from the {} folder!" names it
// twice. The format is only known at run time, hence fmt::runtime; a malformed one throws instead
// of failing to compile.
std::string lf_formatWithProgramName(std::string_view format)
{
    return fmt::format(fmt::runtime(format), programName, programName);
}

// Splits the difference into whole minutes and remaining seconds. 3725 s gives m = 62 and s = 3725
// - 3720 = 5, so "62 minutes and 5 seconds since last run"; 61 s gives "1 minute and 1 second
// since last run".
std::string lf_sinceLastRunText(std::int64_t now, std::int64_t lastEpochTime)
{
    const auto d = static_cast<std::int32_t>(now - lastEpochTime);
    const std::int32_t m = d / 60;
    const std::int32_t s = d - 60 * m;
    const char* secondsPlural = (s == 1 || s < 0) ? "" : "s";
    if (m <= 0)
        return fmt::format("{} second{} since last run", s, secondsPlural);
    if (m < minutesIn364Days)
        return fmt::format("{} minute{} and {} second{} since last run", m, m >= 2 ? "s" : "", s, secondsPlural);
    // From 524160 minutes on there is no text. A stored time of 0 ends here too, because the
    // difference is then the whole time since 1970.
    return {};
}

void lf_createWorkFolders()
{
    // Each call makes a single level, so a folder that lies inside another of the list has to come
    // after it: create_directory throws when the parent is missing.
    for (const fs::path* folder : {&outputFolder, &infoReportFolder, &errorReportFolder, &airportsFolder,
                                   &learnedAirportsFolder, &learnedStockFolder, &learnedSimaddonFolder,
                                   &learnedThirdpartyFolder})
        lf_createFolderIfMissing(*folder);
}

// Throws before anything is assigned when no packages root is found, so the stored path stays as
// it was. Otherwise the root goes to the setting of the simulator that MSFS_2020 selects, and is
// saved at once.
void lf_detectCommunityFolder()
{
    const fs::path root = gf_packagesRoot();
    if (root.empty())
        throw UserErrorException(150, "No Community folder detected, type full path to Community above, and press Enter");
    EditStringParameter& setting = MSFS_2020.value ? MSFS_INSTALL_PATH : MSFS_2024_INSTALL_PATH;
    setting.value = root.string();
    setting.save();
    setting.showValue();
    mainWindow.invalidateParameters();
}

// Runs the steps in dependent order: folders, settings, updates, reference data, simulator path,
// RealTraffic detection, airports. Controls are enabled in groups along the way, so an exception
// from one step leaves the later groups as they were. It goes on to lf_startUpTRWK, which then
// starts no workers.
void lf_checkDataAndVersions()
{
    lf_createWorkFolders();
    gf_initParameters();

    userMaxLive = MAX_LIVE.value.load();
    // A limit equal to the default is shown as an empty box; the value itself is kept.
    if (MAX_LIVE.value == MAX_LIVE.defaultValue)
        gf_clearEditText(MAX_LIVE.controlId);

    lf_enableAll({&AUTO_RANGE, &COLLISION_USER_AIR, &COLLISION_LIVE_PARKED_GND, &GUID_CHANGES, &BLOCK_CALLSIGN,
                  &MAX_LIVE, &CHECK_VERSION_BUTTON},
                 true);
    lf_enableAll({&LATERAL_RANGE, &LEARN_SOFT, &CALLSIGN_2_OBJECTID}, false);
    lf_enable(UNBLOCK_BUTTON, !BLOCK_CALLSIGN.value.empty());

    PROGRAM_INSTALL_PATH.value = fs::current_path().string();
    PROGRAM_INSTALL_PATH.save();
    nowWeekTime = gf_weekTime().packed();

    gf_updateAigRegcodes();
    const std::string today = gf_dateToken();
    // The test is for a different token, not a later date. The "Check version" worker empties the
    // stored token when it finds something newer, which makes the next start take the daily
    // branch.
    const bool newDay = today != DATA_CHECKED_AT_DATE.value.get();
    if (newDay || !fs::exists(dbasePath))
        gf_updateDbase();
    // Comes after the dbase update, so the first run of the process reads the updated file.
    if (!dbaseLoaded.load()) {
        gf_readDbase();
        gf_readFixes();
        dbaseLoaded = true;
    }
    if (newDay) {
        gf_checkProgramVersion(PROGRAM_INSTALL_PATH.value.get());
        gf_updateAigRegcodes();
        if (gf_updateArchive())
            lf_setCheckBox(SCAN_AIRPORTS, true);
        // Stored last: if one of the checks above throws, the old token remains and the next start
        // repeats them all.
        DATA_CHECKED_AT_DATE.value = today;
        DATA_CHECKED_AT_DATE.save();
        lf_enable(CHECK_VERSION_BUTTON, false);
    } else {
        // On a day already checked, only what is gone from the disk is fetched again.
        if (!fs::exists(regcodesAigFolder) || !fs::exists(aigRegcodesPath))
            gf_updateAigRegcodes();
        // gf_updateArchive is called only when folders are missing. The airport scan is switched
        // on only when it reports true.
        if (gf_archiveFoldersMissing() && gf_updateArchive())
            lf_setCheckBox(SCAN_AIRPORTS, true);
    }
    // Read after both branches, so that a version stored by an archive update counts in this run.
    archiveWeek = Version(ARCHIVE_VERSION.value.get()).major;

    lf_simulatorPath();

    const fs::path appData = gf_knownFolder(CSIDL_APPDATA);
    // Without the test for an empty path, the remaining names would form a relative path and be
    // looked up in the current folder. An error such as denied access throws here instead of
    // passing as "not detected".
    const bool found =
        !appData.empty() && lf_existsStrict(appData / insideSystemsFolderName / realTrafficJarName);
    rtLocal = found;
    gf_showMessage(fmt::format("RealTraffic {}detected at this PC", found ? "" : "not "), true);

    lf_enableAll({&LIG_PRIORITIZE, &SCAN_LIVERIES, &LIG_AUTOMATIC, &MSFS_2020, &SCAN_AIRPORTS, &AFG_AUTOMATIC,
                  &LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT, &AIRPORT_RANGE, &AIRPORT_HEIGHT},
                 true);
    lf_enable(parking_percentage, false);
    // Taken before lf_startWorkers may apply the automatic range.
    manualLateralRange = LATERAL_RANGE.value.load();
    lf_enableAll({&INITIAL_LOAD_ONLY, &PARK_SOFT, &PARK_FAKE, &WEEK, &MAX_FIT_FL}, true);

    // Turns the integer setting into half steps starting at 0.5: MAX_FIT 0 shows 0.5, 1 shows 1.0
    // and 3 shows 2.0.
    MAX_FIT_FL.value = static_cast<float>(MAX_FIT.value) * 0.5f + 0.5f;
    MAX_FIT_FL.showValue();

    lf_enable(FLUSH_STATIC_BUTTON, false);
    lf_enableAll({&NAV_LIGHTS_WHILE_PARKED, &MATCHING_DEPTH, &COLLISION_USER_GND, &LATERAL_RANGE}, true);

    gf_readAirports();
    gf_flushLog();
}

// The catalogue call is made in both cases, and scan tells it whether to scan or to read. A manual
// scan needs at least one folder from the settings; in automatic mode the list is passed empty.
void lf_runLiveryScan(bool scan)
{
    if (scan) {
        gf_showMessage(std::string("Scanning ") + (LIG_PRIORITIZE.value && !LIG_AUTOMATIC.value ? "prioritized " : "")
                           + "for liveries ...",
                       false);
        gf_logLine(std::string("\n++++++++++++++++++++++++ liveries scan ")
                   + (LIG_AUTOMATIC.value ? "automatic" : "manual") + " starts ++++++++++++++++++++++++++++++++");
    } else {
        gf_logLine("\n++++++++++++++++++++++++ liveries scan starts ++++++++++++++++++++++++++++++++");
    }
    std::vector<std::string> folders;
    folders.reserve(10);
    if (scan && !LIG_AUTOMATIC.value) {
        for (const StringParameter* folder : liveryFolderParameters)
            if (!folder->value.empty())
                folders.push_back(folder->value.get());
        if (folders.empty())
            throw UserErrorException(
                48, "Set lfolder parameter(-s) to your liveries first, see Manual 5.1 (or check Liveries automatic)");
    }
    gf_scanOrReadLiveries(scan, LIG_AUTOMATIC.value, LIG_PRIORITIZE.value, folders);
    // Reached only when the call above returned. A scan that throws leaves SCAN_LIVERIES on, so
    // the next start tries again.
    if (scan)
        lf_setCheckBox(SCAN_LIVERIES, false);
    gf_logLine("-------------------------- liveries scan ends   --------------------------------\n");
}

// Refills the list from the folder settings and skips empty ones. An empty result is no error
// here; the caller decides. After a throw the list may hold the folders accepted so far.
void lf_collectAirportFolders(std::vector<std::string>& folders)
{
    folders.clear();
    for (const StringParameter* folder : airportFolderParameters) {
        const std::string value = folder->value.get();
        if (value.empty())
            continue;
        // Matches the name anywhere in the path and with its exact case, so a folder below the
        // stock airports is refused as well.
        if (value.find(genericAirportsName) != std::string::npos)
            throw UserErrorException(
                42, fmt::format("parameter {} points to stock airports instead of add-on airports!", folder->key));
        folders.push_back(value);
    }
}

// Empties the folder but keeps it. fs::remove does not descend, so a subfolder that still has
// content makes it throw, and the error reaches the caller as a UserErrorException with code 5. A
// missing folder is accepted silently.
void lf_clearFolder(const fs::path& folder)
{
    try {
        if (!fs::exists(folder) || !fs::is_directory(folder))
            return;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (!fs::exists(entry.path()))
                continue;
            if (!fs::remove(entry.path()))
                gf_logLine(entry.path().string() + " could not be removed");
        }
    } catch (const std::exception& e) {
        throw UserErrorException(5, e.what());
    }
}

void lf_runAirportScan()
{
    gf_showMessage("Scanning for addon airports ...", false);
    gf_logLine(std::string("\n++++++++++++++++++++++++ airports scan ") + (AFG_AUTOMATIC.value ? "automatic" : "manual")
               + " starts +++++++++++++++++++++++++++++");
    std::vector<std::string> folders;
    folders.reserve(10);
    if (!AFG_AUTOMATIC.value) {
        lf_collectAirportFolders(folders);
        if (folders.empty())
            throw UserErrorException(49, "Set afolder parameter(-s) to your add-on airports first, see Manual 6.1");
    }
    gf_readAirportNames();
    // Results of an earlier scan are removed first, so that add-ons no longer installed do not
    // stay in these folders. This happens after the folder checks, so a wrong setting costs no
    // earlier results.
    for (const fs::path* folder : {&mySimaddonFolder, &myThirdpartyFolder}) {
        if (fs::is_directory(*folder))
            lf_clearFolder(*folder);
        else
            fs::create_directory(*folder);
    }
    const bool found = gf_scanAirports(AFG_AUTOMATIC.value, folders);
    // A scan that an exit or a restart stopped has not seen every file:
    // SCAN_AIRPORTS stays on, so that the next start scans again.
    airportScanStopped = gf_exitRequested();
    if (airportScanStopped)
        gf_logLine("airports scan stopped, the run is ending");
    else if (found)
        lf_setCheckBox(SCAN_AIRPORTS, false);
    else
        gf_showMessage("Warning: Scan has not found any add-on airports", true);
    airportNames.clear();
    gf_logLine("-------------------------- airports scan ends    ----------------------------\n");
}

// Body of the start-up thread. It counts itself in runningThreads and has to count down exactly
// once on each way out. An exception leaving a thread body would end the process, hence the catch
// of everything.
void lf_startUpTRWK()
{
    ++runningThreads;
    try {
        // Tested before any folder is created, so a start from the wrong place leaves no working
        // folders behind.
        if (!fs::is_directory(fs::status(docsFolder)))
            throw UserErrorException(41, lf_formatWithProgramName("{} must be run from the {} folder!"));
        lf_checkDataAndVersions();
        if (const std::string text = lf_sinceLastRunText(gf_pcTime(), LAST_EPOCH_TIME.value); !text.empty())
            gf_logLine(text);
        lf_createFolderIfMissing(myRegcodesFolder);
        gf_resetTaskThrottle(std::thread::hardware_concurrency());
        // Switching the setting on here is enough, because lf_runLiveryScan gets its value right
        // after.
        if (!fs::exists(liveriesScannedPath) && !SCAN_LIVERIES.value) {
            gf_showMessage(fmt::format("File {} is gone, rescan liveries", liveriesScannedPath.string()), true);
            lf_setCheckBox(SCAN_LIVERIES, true);
        }
        lf_runLiveryScan(SCAN_LIVERIES.value);
        // This return bypasses the decrement at the end, so it does its own.
        if (gf_exitRequested()) {
            --runningThreads;
            return;
        }
        if (SCAN_AIRPORTS.value)
            lf_runAirportScan();
        // Counted after the scan, which may have emptied and refilled both folders.
        mainWindow.thirdPartyFileCount = gf_countFiles(myThirdpartyFolder);
        mainWindow.simaddonFileCount = gf_countFiles(mySimaddonFolder);
        mainWindow.invalidateStatus();
        if (gf_exitRequested()) {
            // A running exit or restart goes on as it is.
            if (!exitInProgress.load())
                gf_requestExit(ExitReason::USER_CLOSED_SIM, 1);
        } else
            lf_startWorkers();
    } catch (...) {
        gf_reportException("lf_startUpTRWK");
    }
    --runningThreads;
}

} // namespace twk
