// The working folders and fixed file names, built at the process entry so
// that a failure (an application-data folder whose name cannot be converted)
// reaches the entry's error handling instead of ending the process before it.
#include "foundation/folders.h"

#include "foundation/text.h"

#include <windows.h>

namespace twk {

namespace fs = std::filesystem;

// These globals have to stay above workingPathsAtLoad: objects of one file are initialised in the
// order of their definition, and its constructor assigns to the working paths below.
fs::path appDataFolder;
fs::path parametersFile;
// Kept beside parametersFile because path::string() on Windows converts to the narrow code page,
// which cannot hold every folder name.
std::string parametersPath;
fs::path flightPlanFolder;

fs::path docsFolder;
fs::path inputFolder;
fs::path dbasePath;
fs::path airportsMsfsPath;
fs::path fixesPath;
fs::path regcodesAigFolder;
fs::path aigRegcodesPath;
fs::path myRegcodesFolder;

fs::path downloadedAigRegcodesPath;
fs::path downloadedDbasePath;
fs::path downloadedArchivePath;
fs::path downloadedVersionPath;
fs::path newInstallerPath;

fs::path airportsFolder;
fs::path airportArchiveFolder;
fs::path archiveStockFolder;
fs::path archiveSimaddonFolder;
fs::path archiveThirdpartyFolder;
fs::path learnedAirportsFolder;
fs::path learnedStockFolder;
fs::path learnedSimaddonFolder;
fs::path learnedThirdpartyFolder;
fs::path mySimaddonFolder;
fs::path myThirdpartyFolder;
fs::path parkAirportsListPath;
fs::path learnOfflineFolder;

fs::path outputFolder;
fs::path infoReportFolder;
fs::path errorReportFolder;
fs::path liveriesScannedPath;
fs::path airportsScanLogPath;
fs::path aircraftCfgNoFltsimPath;
fs::path airlineModelConversionsPath;
fs::path liveriesSkippedOnPriorityPath;
fs::path airlineDataPath;
fs::path inlineRegcodesPath;
fs::path invalidAirlineCodesPath;
fs::path invalidAircraftCodesPath;
fs::path fixesReportPath;
fs::path invalidAircraftCfgFilesPath;
fs::path incompleteFltsimSectionsPath;

fs::path callsign2ObjectIdPath;

namespace {

// u8string returns char8_t text, which does not convert to std::string by itself, so its bytes are
// copied unchanged with their explicit length.
std::string lf_utf8Text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The paths of the working folder; joining names cannot fail.
void lf_setWorkingPaths(const fs::path& base) {
  // Each folder is assigned before the paths built on it, because a join reads the parent's value
  // at that moment. Moved up, a child would be built on an empty parent at load and on the old
  // relative one in gf_initFolders. An empty base gives plain "docs", with no leading separator.
  docsFolder = base / "docs";
  inputFolder = base / "input";
  dbasePath = inputFolder / "dbase.xml";
  airportsMsfsPath = inputFolder / "airports_msfs.xml";
  fixesPath = inputFolder / "fixes.xml";
  regcodesAigFolder = inputFolder / "regcodesAIG";
  aigRegcodesPath = regcodesAigFolder / "AIG-regcodes.xml";
  myRegcodesFolder = inputFolder / "my_regcodes";

  downloadedAigRegcodesPath = base / "AIG-regcodes.xml";
  // Same file name as dbasePath but directly in the base, so a download does not overwrite
  // input\dbase.xml by being saved. The same holds for AIG-regcodes.xml.
  downloadedDbasePath = base / "dbase.xml";
  downloadedArchivePath = base / "archive.zip";
  downloadedVersionPath = base / "version.json";
  newInstallerPath = base / "install_new_version.exe";

  airportsFolder = base / "airports";
  airportArchiveFolder = airportsFolder / archiveFolderName;
  // The archive and learned trees use the same three subfolder names, taken from the shared
  // constants, so a renamed constant moves both trees at once.
  archiveStockFolder = airportArchiveFolder / stockFolderName;
  archiveSimaddonFolder = airportArchiveFolder / simaddonFolderName;
  archiveThirdpartyFolder = airportArchiveFolder / thirdpartyFolderName;
  learnedAirportsFolder = airportsFolder / learnedFolderName;
  learnedStockFolder = learnedAirportsFolder / stockFolderName;
  learnedSimaddonFolder = learnedAirportsFolder / simaddonFolderName;
  learnedThirdpartyFolder = learnedAirportsFolder / thirdpartyFolderName;
  // The user's own folders lie directly under airports, beside archive and learned, and have no
  // stock counterpart.
  mySimaddonFolder = airportsFolder / "my_simaddon";
  myThirdpartyFolder = airportsFolder / "my_thirdparty";
  parkAirportsListPath = airportsFolder / "my_park_airports.txt";
  learnOfflineFolder = base / "TO_BE_LEARNED_OFFLINE";

  outputFolder = base / "output";
  infoReportFolder = outputFolder / "info";
  errorReportFolder = outputFolder / "errors";
  // Lies in output itself; the text reports that follow are split between info and errors.
  liveriesScannedPath = outputFolder / "LiveriesScanned.xml";
  airportsScanLogPath = infoReportFolder / "AirportsScanLog.txt";
  aircraftCfgNoFltsimPath = infoReportFolder / "AircraftCfgWithNoFltsimSection.txt";
  airlineModelConversionsPath = infoReportFolder / "AirlineModelConversions.txt";
  liveriesSkippedOnPriorityPath = infoReportFolder / "LiveriesSkippedOnPriority.txt";
  airlineDataPath = infoReportFolder / "AirlineData.txt";
  inlineRegcodesPath = errorReportFolder / "InlineRegcodes.txt";
  invalidAirlineCodesPath = errorReportFolder / "InvalidAirlineCodes.txt";
  invalidAircraftCodesPath = errorReportFolder / "InvalidAircraftCodes.txt";
  fixesReportPath = errorReportFolder / "Fixes.txt";
  invalidAircraftCfgFilesPath = errorReportFolder / "InvalidAircraftCfgFiles.txt";
  incompleteFltsimSectionsPath = errorReportFolder / "IncompleFltsimSections.txt";

  callsign2ObjectIdPath = base / "Callsign2ObjectId.txt";
}

// The relative working paths hold from the start, so that code running before
// the entry's gf_initFolders never sees an empty path; the application-data
// folder needs the known-folder query and waits for gf_initFolders.
const struct WorkingPathsAtLoad {
  // The object exists only for this constructor, which runs during static initialisation. The
  // folder name constants are constexpr and therefore ready by then.
  WorkingPathsAtLoad() { lf_setWorkingPaths(fs::path()); }
} workingPathsAtLoad;

} // namespace

// Assigns plain globals without a lock, so it must finish before other threads read them.
void gf_initFolders(const fs::path& programFolder) {
  // Queried before anything is assigned, so a throw here leaves every path as it was.
  const fs::path knownAppData = gf_knownFolder(CSIDL_APPDATA);
  // Without an application-data folder parameters.xml lies in the working folder.
  appDataFolder = (knownAppData.empty() ? programFolder : knownAppData) / programFolderName;
  // With an unknown application-data folder and the default programFolder this becomes
  // Tarnwick\parameters.xml, relative to the working folder.
  parametersFile = appDataFolder / parametersFileName;
  parametersPath = lf_utf8Text(parametersFile);
  flightPlanFolder = appDataFolder / flightPlanFolderName;
  // Rebuilds what was set at load. With an empty programFolder the values come out the same and
  // still follow the process's current directory; an absolute folder pins them.
  lf_setWorkingPaths(programFolder);
}

} // namespace twk
