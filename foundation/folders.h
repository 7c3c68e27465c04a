#pragma once
// The program's working folders and fixed file names. Relative paths are
// relative to the working folder (the program's own installation folder).
// The working paths hold their relative form from the start; the
// application-data paths are empty until the process entry calls
// gf_initFolders. Read-only afterwards.
#include <filesystem>
#include <string>
#include <string_view>

namespace twk {

// Plain folder and file names, also used alone to compose paths.
inline constexpr std::string_view programFolderName = "Tarnwick";
inline constexpr std::string_view parametersFileName = "parameters.xml";
inline constexpr std::string_view flightPlanFolderName = "orig_dest";
inline constexpr std::string_view stockFolderName = "stock";
inline constexpr std::string_view simaddonFolderName = "simaddon";
inline constexpr std::string_view thirdpartyFolderName = "thirdparty";
inline constexpr std::string_view archiveFolderName = "archive";
inline constexpr std::string_view learnedFolderName = "learned";
inline constexpr std::string_view communityFolderName = "Community";
inline constexpr std::string_view fsBaseName = "fs-base";
inline constexpr std::string_view genericAirportsName = "fs-base-genericairports";
inline constexpr std::string_view insideSystemsFolderName = "InsideSystems";
inline constexpr std::string_view realTrafficJarName = "RealTraffic.jar";

// %APPDATA%\Tarnwick (or "Tarnwick" in the working folder when the
// application-data folder is unknown) and parameters.xml in it.
extern std::filesystem::path appDataFolder;
extern std::filesystem::path parametersFile;
extern std::string parametersPath; // parametersFile as UTF-8 text
extern std::filesystem::path flightPlanFolder; // appDataFolder\orig_dest

// Shipped data.
extern std::filesystem::path docsFolder;          // docs
extern std::filesystem::path inputFolder;         // input
extern std::filesystem::path dbasePath;           // input\dbase.xml
extern std::filesystem::path airportsMsfsPath;    // input\airports_msfs.xml
extern std::filesystem::path fixesPath;           // input\fixes.xml
extern std::filesystem::path regcodesAigFolder;   // input\regcodesAIG
extern std::filesystem::path aigRegcodesPath;     // input\regcodesAIG\AIG-regcodes.xml
extern std::filesystem::path myRegcodesFolder;    // input\my_regcodes

// Downloads, in the working folder.
extern std::filesystem::path downloadedAigRegcodesPath; // AIG-regcodes.xml
extern std::filesystem::path downloadedDbasePath;       // dbase.xml
extern std::filesystem::path downloadedArchivePath;     // archive.zip
extern std::filesystem::path downloadedVersionPath;     // version.json
extern std::filesystem::path newInstallerPath;          // install_new_version.exe

// Airports.
extern std::filesystem::path airportsFolder;          // airports
extern std::filesystem::path airportArchiveFolder;    // airports\archive
extern std::filesystem::path archiveStockFolder;      // airports\archive\stock
extern std::filesystem::path archiveSimaddonFolder;   // airports\archive\simaddon
extern std::filesystem::path archiveThirdpartyFolder; // airports\archive\thirdparty
extern std::filesystem::path learnedAirportsFolder;   // airports\learned
extern std::filesystem::path learnedStockFolder;      // airports\learned\stock
extern std::filesystem::path learnedSimaddonFolder;   // airports\learned\simaddon
extern std::filesystem::path learnedThirdpartyFolder; // airports\learned\thirdparty
extern std::filesystem::path mySimaddonFolder;        // airports\my_simaddon
extern std::filesystem::path myThirdpartyFolder;      // airports\my_thirdparty
extern std::filesystem::path parkAirportsListPath;    // airports\my_park_airports.txt
extern std::filesystem::path learnOfflineFolder;      // TO_BE_LEARNED_OFFLINE

// Output and the scan reports.
extern std::filesystem::path outputFolder;      // output
extern std::filesystem::path infoReportFolder;  // output\info
extern std::filesystem::path errorReportFolder; // output\errors
extern std::filesystem::path liveriesScannedPath;            // output\LiveriesScanned.xml
extern std::filesystem::path airportsScanLogPath;            // output\info\AirportsScanLog.txt
extern std::filesystem::path aircraftCfgNoFltsimPath;        // output\info\AircraftCfgWithNoFltsimSection.txt
extern std::filesystem::path airlineModelConversionsPath;    // output\info\AirlineModelConversions.txt
extern std::filesystem::path liveriesSkippedOnPriorityPath;  // output\info\LiveriesSkippedOnPriority.txt
extern std::filesystem::path airlineDataPath;                // output\info\AirlineData.txt
extern std::filesystem::path inlineRegcodesPath;             // output\errors\InlineRegcodes.txt
extern std::filesystem::path invalidAirlineCodesPath;        // output\errors\InvalidAirlineCodes.txt
extern std::filesystem::path invalidAircraftCodesPath;       // output\errors\InvalidAircraftCodes.txt
extern std::filesystem::path fixesReportPath;                // output\errors\Fixes.txt
extern std::filesystem::path invalidAircraftCfgFilesPath;    // output\errors\InvalidAircraftCfgFiles.txt
extern std::filesystem::path incompleteFltsimSectionsPath;   // output\errors\IncompleFltsimSections.txt

// Other fixed files.
extern std::filesystem::path callsign2ObjectIdPath; // Callsign2ObjectId.txt

// Builds every path above. programFolder is the base of the working-folder
// paths: empty (the default) keeps them relative to the working folder.
// The application-data folder comes from the known-folder query; tests point
// it elsewhere through the environment. Throws when a folder name cannot be
// converted.
void gf_initFolders(const std::filesystem::path& programFolder = {});

} // namespace twk
