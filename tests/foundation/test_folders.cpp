// Working folders and file names.
#include "foundation/folders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/knownfolders.h"
#include "support/testing.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace twk;

namespace {

// Splits a path into its components, so that a comparison doesn't depend on which separator the
// system writes: input/dbase.xml gives {"input", "dbase.xml"} everywhere. An empty path gives an
// empty list.
std::vector<std::string> parts(const fs::path& path) {
  std::vector<std::string> out;
  for (const fs::path& piece : path)
    out.push_back(piece.string());
  return out;
}

// Every known folder the tests give lies in a fresh temporary folder, made
// before it is given: the system answers only a folder that exists.
class Folders : public ::testing::Test {
protected:
  void SetUp() override {
    root = twk::testing::makeTempFolder("twk-folders");
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_FALSE(root.empty());
  }
  void TearDown() override {
    // The order matters. The application data folder is put back first, then gf_initFolders works
    // out the global paths again. Otherwise later tests would see paths below the folder that is
    // deleted next.
    twk::testing::restoreAppDataFolder();
    gf_initFolders();
    std::error_code ec;
    // The overload with an error code doesn't throw, so a file that can't be deleted doesn't fail
    // the test.
    fs::remove_all(root, ec);
  }
  fs::path root;
};

} // namespace

TEST_F(Folders, WorkingFolderPathsAreRelativeWithTheirExactNames) {
  const fs::path config = root / ".config";
  fs::create_directories(config);
  // Must come before gf_initFolders, which works out the paths from the folder that is answered at
  // the time of its call.
  twk::testing::setAppDataFolder(config);
  gf_initFolders();
  // Each entry pairs the address of a global path with its expected components. Names are compared
  // letter by letter, so renaming a working file or folder means changing its entry here too.
  const std::vector<std::pair<const fs::path*, std::vector<std::string>>> cases = {
      {&docsFolder, {"docs"}},
      {&inputFolder, {"input"}},
      {&dbasePath, {"input", "dbase.xml"}},
      {&airportsMsfsPath, {"input", "airports_msfs.xml"}},
      {&regcodesAigFolder, {"input", "regcodesAIG"}},
      {&aigRegcodesPath, {"input", "regcodesAIG", "AIG-regcodes.xml"}},
      {&myRegcodesFolder, {"input", "my_regcodes"}},
      {&downloadedAigRegcodesPath, {"AIG-regcodes.xml"}},
      {&downloadedDbasePath, {"dbase.xml"}},
      {&downloadedArchivePath, {"archive.zip"}},
      {&newInstallerPath, {"install_new_version.exe"}},
      {&airportsFolder, {"airports"}},
      {&airportArchiveFolder, {"airports", "archive"}},
      {&archiveStockFolder, {"airports", "archive", "stock"}},
      {&archiveSimaddonFolder, {"airports", "archive", "simaddon"}},
      {&archiveThirdpartyFolder, {"airports", "archive", "thirdparty"}},
      {&learnedAirportsFolder, {"airports", "learned"}},
      {&learnedStockFolder, {"airports", "learned", "stock"}},
      {&learnedSimaddonFolder, {"airports", "learned", "simaddon"}},
      {&learnedThirdpartyFolder, {"airports", "learned", "thirdparty"}},
      {&mySimaddonFolder, {"airports", "my_simaddon"}},
      {&myThirdpartyFolder, {"airports", "my_thirdparty"}},
      {&parkAirportsListPath, {"airports", "my_park_airports.txt"}},
      {&learnOfflineFolder, {"TO_BE_LEARNED_OFFLINE"}},
      {&outputFolder, {"output"}},
      {&infoReportFolder, {"output", "info"}},
      {&errorReportFolder, {"output", "errors"}},
      {&liveriesScannedPath, {"output", "LiveriesScanned.xml"}},
      {&airportsScanLogPath, {"output", "info", "AirportsScanLog.txt"}},
      {&aircraftCfgNoFltsimPath, {"output", "info", "AircraftCfgWithNoFltsimSection.txt"}},
      {&airlineModelConversionsPath, {"output", "info", "AirlineModelConversions.txt"}},
      {&liveriesSkippedOnPriorityPath, {"output", "info", "LiveriesSkippedOnPriority.txt"}},
      {&airlineDataPath, {"output", "info", "AirlineData.txt"}},
      {&inlineRegcodesPath, {"output", "errors", "InlineRegcodes.txt"}},
      {&invalidAirlineCodesPath, {"output", "errors", "InvalidAirlineCodes.txt"}},
      {&invalidAircraftCodesPath, {"output", "errors", "InvalidAircraftCodes.txt"}},
      {&fixesReportPath, {"output", "errors", "Fixes.txt"}},
      {&invalidAircraftCfgFilesPath, {"output", "errors", "InvalidAircraftCfgFiles.txt"}},
      {&incompleteFltsimSectionsPath, {"output", "errors", "IncompleFltsimSections.txt"}},
      {&callsign2ObjectIdPath, {"Callsign2ObjectId.txt"}},
  };
  for (const auto& [path, expected] : cases) {
    // The path is streamed into the message because the loop would otherwise not tell which entry
    // failed.
    EXPECT_TRUE(path->is_relative()) << *path;
    EXPECT_EQ(parts(*path), expected) << *path;
  }
  // Unlike the working paths above, these hang below the application data folder, in a subfolder
  // of the program's own, and are absolute here.
  EXPECT_EQ(appDataFolder, config / "Tarnwick");
  EXPECT_EQ(parametersFile, config / "Tarnwick" / "parameters.xml");
  // The same place as parametersFile, but kept as text, hence the comparison with string().
  EXPECT_EQ(parametersPath, (config / "Tarnwick" / "parameters.xml").string());
  EXPECT_EQ(flightPlanFolder, config / "Tarnwick" / "orig_dest");
}

TEST_F(Folders, ProgramFolderIsTheBaseOfTheWorkingPaths) {
  fs::create_directories(root / "appdata");
  twk::testing::setAppDataFolder(root / "appdata");
  // With an argument the working paths start at that folder instead of being relative:
  // airports/learned/thirdparty becomes /opt/tw/airports/learned/thirdparty.
  gf_initFolders("/opt/tw");
  EXPECT_EQ(learnedThirdpartyFolder, fs::path("/opt/tw/airports/learned/thirdparty"));
  EXPECT_EQ(callsign2ObjectIdPath, fs::path("/opt/tw/Callsign2ObjectId.txt"));
  // The program folder has no influence on the parameters as long as the system answers an
  // application data folder.
  EXPECT_EQ(parametersFile, root / "appdata" / "Tarnwick" / "parameters.xml");
}

TEST_F(Folders, WithoutAnApplicationDataFolderParametersLieInTheWorkingFolder) {
#ifdef _WIN32
  // The system answers nothing for a folder that does not exist.
  const fs::path unanswered = root / "missing";
#else
  // Our layer makes the folder it answers; a name too long for the query
  // it answers nothing.
  const fs::path unanswered = root / std::string(200, 'a') / std::string(200, 'b');
#endif
  // In the POSIX case each of the two names has 200 characters, which fits the usual limit for one
  // name, but together they exceed the MAX_PATH buffer of the query.
  twk::testing::setAppDataFolder(unanswered);
  WCHAR buffer[MAX_PATH] = {};
  // Checks the precondition of the test: if the query still succeeded, the expectations below
  // would fail for a reason that has nothing to do with the fallback.
  ASSERT_FALSE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer)));
  gf_initFolders("/opt/tw");
  // The Tarnwick subfolder is kept in the fallback; just its parent changes to the program folder.
  EXPECT_EQ(appDataFolder, fs::path("/opt/tw/Tarnwick"));
  EXPECT_EQ(parametersFile, fs::path("/opt/tw/Tarnwick/parameters.xml"));
  // A second call starts afresh: nothing of /opt/tw remains, and the fallback becomes relative
  // like the other working paths.
  gf_initFolders();
  EXPECT_EQ(parametersFile, fs::path("Tarnwick/parameters.xml"));
}
