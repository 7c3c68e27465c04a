// parameters.xml: load with defaults, single saves, removal, version update.
#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/settings.h"


#include "support/filelimit.h"
#include "support/programfolders.h"
#include "support/testing.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace twk;

namespace {

// A fresh folder holding the program folder and the application-data folder,
// with the log written into it.
class SettingsStore : public ::testing::Test {
protected:
  // The settings are global objects, so values from an earlier test are reset here. If the folder
  // cannot be opened, the fatal assertion makes the test body be skipped.
  void SetUp() override {
    ASSERT_TRUE(folders.open("twk-settings"));
    root = folders.root();
    resetAll();
  }

  void TearDown() override { folders.close(); }

  // The log so far; the log starts empty again afterwards.
  std::string takeLog() { return folders.log().take(); }

  // Every setting of the start-up lists back to its default.
  static void resetAll() {
    // Changes the values in memory only; nothing is saved, so a test still starts without
    // parameters.xml unless it writes one.
    const ParameterLists lists = gf_parameterLists();
    for (auto* p : lists.bools) p->value = p->defaultValue;
    for (auto* p : lists.checkboxes) p->value = p->defaultValue;
    for (auto* p : lists.ints) p->value = p->defaultValue;
    for (auto* p : lists.editInts) p->value = p->defaultValue;
    for (auto* p : lists.strings) p->value = p->defaultValue;
    for (auto* p : lists.editStrings) p->value = p->defaultValue;
    // The range goes through its setter because lateralRangeNm and lateralRangeMetres have to
    // follow the value; a plain assignment would leave them behind.
    gf_setLateralRange(LATERAL_RANGE.defaultValue);
  }

  void writeFile(const std::string& xml) {
    // Binary mode keeps line ends byte for byte, which the tests that cut or compare the file rely
    // on. The stream closes at the end of the function, so the file is complete on return.
    std::ofstream out(parametersFile, std::ios::binary | std::ios::trunc);
    out << xml;
  }
  // <parameters> with the given name/value entries.
  void writeEntries(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Names and values go in unescaped, so callers must not pass quotes, ampersands or angle
    // brackets unless they want a broken file.
    std::string xml = "<?xml version=\"1.0\"?>\n<parameters>\n";
    for (const auto& [name, value] : entries)
      xml += "\t<parameter name=\"" + name + "\" value=\"" + value + "\" />\n";
    xml += "</parameters>\n";
    writeFile(xml);
  }

  // The (name, value) entries of the file, in file order.
  static std::vector<std::pair<std::string, std::string>> fileEntries() {
    // Reads the file with a document of its own, independent of the settings code. A missing or
    // unreadable file gives an empty list, just like a file without entries, and a missing
    // attribute gives an empty text.
    pugi::xml_document doc;
    std::vector<std::pair<std::string, std::string>> entries;
    if (!doc.load_file(parametersFile.c_str()))
      return entries;
    for (pugi::xml_node e : doc.child("parameters").children("parameter"))
      entries.emplace_back(e.attribute("name").as_string(), e.attribute("value").as_string());
    return entries;
  }
  static std::vector<std::string> fileKeys() {
    std::vector<std::string> keys;
    for (const auto& entry : fileEntries())
      keys.push_back(entry.first);
    return keys;
  }
  // Returns the first entry of that name. No entry gives nullopt, while an entry with an empty
  // value gives an empty text, and the removal tests depend on that difference.
  static std::optional<std::string> fileValue(const std::string& key) {
    for (const auto& [name, value] : fileEntries())
      if (name == key)
        return value;
    return std::nullopt;
  }
  static bool contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
  }
  static size_t count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    // Moves on by one character after each hit, so overlapping hits count too: "aa" occurs twice
    // in "aaa".
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
      ++n;
    return n;
  }

  fs::path root;
  twk::testing::ProgramFolders folders;
};

// The keys a file written from scratch holds, in order.
std::vector<std::string> expectedFreshKeys() {
  // COLLISION_LIVE_PARKED_GND stands here twice because two of the start-up lists hold it, and a
  // file written from scratch gets an entry from each list. That makes 45 entries with 44
  // different keys. A new setting has to be added here at its place in the lists.
  return {"RANDOM", "COLLISION_LIVE_PARKED_GND",
          "AEROWINX", "MSFS_2020", "COLLISION_USER_AIR", "COLLISION_USER_GND",
          "COLLISION_LIVE_PARKED_GND", "SUPPRESS_STUB", "LOG", "ALWAYS_ON_TOP", "SCAN_LIVERIES",
          "LIG_AUTOMATIC", "LIG_PRIORITIZE", "SCAN_AIRPORTS", "AFG_AUTOMATIC", "LIGHT_AIRCRAFT",
          "HELICOPTERS", "HIGH_PERF_AIRCRAFT", "NAV_LIGHTS_WHILE_PARKED", "AUTO_RANGE", "LEARN_SOFT",
          "PARK_SOFT", "PARK_FAKE", "WEEK", "INITIAL_LOAD_ONLY", "GUID_CHANGES",
          "CUSTOM_PARKING_PERCENTAGE", "MAIN_WINDOW_X", "MAIN_WINDOW_Y", "LAST_EPOCH_TIME",
          "MATCHING_DEPTH", "LATERAL_RANGE", "MAX_FIT", "MAX_LIVE", "AIRPORT_RANGE", "AIRPORT_HEIGHT",
          "PROGRAM_VERSION", "PORT_NUMBER", "PROGRAM_INSTALL_PATH", "ARCHIVE_VERSION", "DBASE_VERSION",
          "AIG_VERSION", "DATA_CHECKED_AT_DATE", "BLOCK_CALLSIGN", "MSFS_INSTALL_PATH"};
}

} // namespace

TEST(SettingsXPath, BuildsTheEntryQuery) {
  EXPECT_EQ(gf_parameterXPath("MAX_LIVE"), "/parameters/parameter[@name='MAX_LIVE']");
}

TEST(SettingsXPath, FolderKeys) {
  EXPECT_TRUE(lf_isFolderParameter("lfolder0"));
  EXPECT_TRUE(lf_isFolderParameter("afolder9"));
  EXPECT_FALSE(lf_isFolderParameter("MSFS_INSTALL_PATH"));
  // The letter in front belongs to the key: "folder" with a digit alone is not enough.
  EXPECT_FALSE(lf_isFolderParameter("folder1"));
}

TEST_F(SettingsStore, FreshFileHoldsEveryListedKeyWithItsDefault) {
  ASSERT_FALSE(fs::exists(parametersFile));
  gf_initParameters();
  const std::string log = takeLog();
  EXPECT_TRUE(contains(log, parametersPath + " not found, default values taken:")) << log;
  EXPECT_TRUE(contains(log, "\n" + std::string(34, '*') + " parameters " + std::string(34, '*') + "\n"));
  EXPECT_TRUE(contains(log, std::string(80, '*') + "\n\n"));
  EXPECT_TRUE(contains(log, "\"" + parametersPath + "\" saved"));

  // The order is compared as well as the set of keys, so moving a setting within its list fails
  // here.
  EXPECT_EQ(fileKeys(), expectedFreshKeys());
  EXPECT_EQ(fileValue("RANDOM"), "true");
  EXPECT_EQ(fileValue("AEROWINX"), "false");
  EXPECT_EQ(fileValue("CUSTOM_PARKING_PERCENTAGE"), "-1");
  EXPECT_EQ(fileValue("AIRPORT_HEIGHT"), "18000");
  EXPECT_EQ(fileValue("PORT_NUMBER"), "10747");
  EXPECT_EQ(fileValue("BLOCK_CALLSIGN"), "");
  // The version update of a first start records the running version.
  EXPECT_EQ(fileValue("PROGRAM_VERSION"), "9.0.1");
  EXPECT_EQ(PROGRAM_VERSION.value.get(), "9.0.1");
  // One line for each of the two lists that hold the key.
  EXPECT_EQ(count(log, "COLLISION_LIVE_PARKED_GND=false"), 2u);
  EXPECT_FALSE(contains(log, "This is a version update"));
}

TEST_F(SettingsStore, MalformedFileIsReplacedByDefaults) {
  // The tag is never closed, so the file does not parse and its 100 must not be used. The 77 in
  // memory shows that the load really sets the default and does not just leave the value alone.
  writeFile("<parameters><parameter name=\"MAX_LIVE\" value=\"100\"");
  MAX_LIVE.value = 77;
  gf_loadParameters(gf_parameterLists());
  EXPECT_EQ(MAX_LIVE.value, 300);
  EXPECT_TRUE(contains(takeLog(), " not found, default values taken:"));
  EXPECT_EQ(fileValue("MAX_LIVE"), "300");
}

TEST_F(SettingsStore, DeeplyNestedFileIsReplacedByDefaults) {
  // Written back as it stands, every level indented anew, this file of 30 KB
  // would grow to about 20 MB at each save.
  const int depth = 4500;
  // Each level takes 7 characters, so 4500 levels make 31,500 bytes. Indented, each level has two
  // lines with 2250 tabs on average, and 9000 such lines come to about 20 million bytes.
  std::string nested;
  for (int i = 0; i < depth; ++i)
    nested += "<a>";
  for (int i = 0; i < depth; ++i)
    nested += "</a>";
  writeEntries({{"MAX_LIVE", "100"}});
  std::string xml = twk::testing::readFile(parametersFile);
  // The nesting goes inside the root of a file that is otherwise valid, so the depth is the only
  // reason to refuse it. The stored 100 is given up together with the rest.
  xml.insert(xml.find("</parameters>"), nested);
  writeFile(xml);
  MAX_LIVE.value = 77;
  gf_initParameters();
  EXPECT_EQ(MAX_LIVE.value, 300);
  EXPECT_TRUE(contains(takeLog(), " not found, default values taken:"));
  EXPECT_EQ(fileKeys(), expectedFreshKeys());
  // The bound is far below the size of the nested text, so none of it can have been written back.
  EXPECT_LT(fs::file_size(parametersFile), 8192u);
}

TEST_F(SettingsStore, NestingAsDeepAsASettingsFileNeedsIsKept) {
  writeEntries({{"MAX_LIVE", "100"}});
  std::string xml = twk::testing::readFile(parametersFile);
  // Other keys are missing from this file, so the load has to write it again; the note is
  // therefore found after a real save, not just in an untouched file.
  xml.insert(xml.find("</parameters>"), "<group><group><note>kept</note></group></group>");
  writeFile(xml);
  gf_loadParameters(gf_parameterLists());
  EXPECT_EQ(MAX_LIVE.value, 100);
  EXPECT_TRUE(contains(twk::testing::readFile(parametersFile), "<note>kept</note>"));
}

TEST_F(SettingsStore, MissingFileResetsFoldersWithoutWritingThem) {
  lfolder2.value = "left over from the last run";
  gf_loadParameters(gf_parameterLists());
  // Folder settings are cleared in memory like the others but get no entry, so their keys do not
  // appear in a fresh file.
  EXPECT_TRUE(lfolder2.value.empty());
  EXPECT_FALSE(fileValue("lfolder2").has_value());
}

TEST_F(SettingsStore, MissingKeysAreAppendedInListOrderAfterTheOthers) {
  writeEntries({{"FOREIGN_KEY", "kept"}, {"MAX_LIVE", "100"}, {"LOG", "false"}});
  gf_loadParameters(gf_parameterLists());
  EXPECT_EQ(MAX_LIVE.value, 100);
  EXPECT_FALSE(LOG.value);
  EXPECT_TRUE(contains(takeLog(), "from \"" + parametersPath + "\""));

  // These three come first, so RANDOM lands at index 3 and the first COLLISION_LIVE_PARKED_GND at
  // 4. The search below starts at 6, passes over that one and erases the second, at 9.
  std::vector<std::string> expected = {"FOREIGN_KEY", "MAX_LIVE", "LOG"};
  for (const std::string& key : expectedFreshKeys())
    if (key != "MAX_LIVE" && key != "LOG")
      expected.push_back(key);
  // A file that loads but lacks COLLISION_LIVE_PARKED_GND gets it once: the
  // second list finds the entry the first one appended.
  expected.erase(std::find(expected.begin() + 3 + 3, expected.end(), "COLLISION_LIVE_PARKED_GND"));
  EXPECT_EQ(fileKeys(), expected);
  EXPECT_EQ(fileValue("FOREIGN_KEY"), "kept");
}

TEST_F(SettingsStore, EmptyFolderEntriesAreRemoved) {
  // Covers both kinds of folder key, and one filled entry to show that only the empty ones go.
  writeEntries({{"lfolder3", ""}, {"lfolder4", "D:/liveries"}, {"afolder0", ""}});
  gf_loadParameters(gf_parameterLists());
  std::string log = takeLog();
  EXPECT_TRUE(contains(log, "Parameter lfolder3 removed"));
  EXPECT_TRUE(contains(log, "Parameter afolder0 removed"));
  EXPECT_TRUE(contains(log, "lfolder4=D:/liveries"));
  EXPECT_FALSE(contains(log, "lfolder3="));
  EXPECT_FALSE(fileValue("lfolder3").has_value());
  EXPECT_FALSE(fileValue("afolder0").has_value());
  EXPECT_EQ(fileValue("lfolder4"), "D:/liveries");
  EXPECT_EQ(lfolder4.value.get(), "D:/liveries");

  // The first load took the entry out of the file, so a second load has nothing to remove and must
  // not log it again.
  gf_loadParameters(gf_parameterLists());
  log = takeLog();
  EXPECT_FALSE(contains(log, "lfolder3"));
}

// A text as it stands in the file and the number the setting must hold after parsing and clamping.
struct IntCase {
  const char* stored;
  int32_t expected;
};

// Building on SettingsStore gives each case its own folder and reset settings, so the cases do not
// depend on their order.
class SettingsIntRead : public SettingsStore, public ::testing::WithParamInterface<IntCase> {};

TEST_P(SettingsIntRead, MaxLiveIsReadAndClamped) {
  writeEntries({{"MAX_LIVE", GetParam().stored}});
  gf_loadParameters(gf_parameterLists());
  EXPECT_EQ(MAX_LIVE.value, GetParam().expected);
}

// MAX_LIVE runs from 6 to 300. "0x20" is read as hexadecimal 32 and a leading blank is skipped.
// "abc" reads as 0 and is raised to 6, not set to the default of 300. Numbers too large for 32
// bits end at the bound on their side.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsIntRead,
                         ::testing::Values(IntCase{"500", 300}, IntCase{"0x20", 32}, IntCase{"3", 6},
                                           IntCase{"6", 6}, IntCase{"300", 300}, IntCase{" 12", 12},
                                           IntCase{"abc", 6}, IntCase{"99999999999", 300},
                                           IntCase{"-99999999999", 6}));

TEST_F(SettingsStore, NonNumberGivesZeroClamped) {
  writeEntries({{"MATCHING_DEPTH", "deep"}, {"CUSTOM_PARKING_PERCENTAGE", "x"}});
  gf_loadParameters(gf_parameterLists());
  // The text reads as 0, and the lower bound lifts it to 1.
  EXPECT_EQ(MATCHING_DEPTH.value, 1);
  // Zero is within the range here and stays, though the default is -1: unreadable text does not
  // bring back the default.
  EXPECT_EQ(CUSTOM_PARKING_PERCENTAGE.value, 0);
}

struct BoolCase {
  const char* stored;
  bool expected;
};

class SettingsBoolRead : public SettingsStore, public ::testing::WithParamInterface<BoolCase> {};

TEST_P(SettingsBoolRead, ScanLiveriesReadsTheUsualBoolean) {
  writeEntries({{"SCAN_LIVERIES", GetParam().stored}});
  // Starts from the opposite value, so a load that left the setting untouched would fail.
  SCAN_LIVERIES.value = !GetParam().expected;
  gf_loadParameters(gf_parameterLists());
  EXPECT_EQ(SCAN_LIVERIES.value, GetParam().expected);
}

// Text that is no known yes, such as the empty one or "off", reads as false and is not treated as
// an error.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsBoolRead,
                         ::testing::Values(BoolCase{"Yes", true}, BoolCase{"yes", true}, BoolCase{"1", true},
                                           BoolCase{"True", true}, BoolCase{"no", false}, BoolCase{"0", false},
                                           BoolCase{"", false}, BoolCase{"off", false}));

TEST_F(SettingsStore, EntryWithoutValueAttribute) {
  // The entries exist, so the defaults for missing keys do not apply. The absent value reads as
  // false, as 0 clamped to 6, or as empty text, where a missing MAX_LIVE entry would have given
  // 300.
  writeFile("<parameters><parameter name=\"LOG\"/><parameter name=\"MAX_LIVE\"/>"
            "<parameter name=\"BLOCK_CALLSIGN\"/></parameters>");
  gf_loadParameters(gf_parameterLists());
  EXPECT_FALSE(LOG.value);
  EXPECT_EQ(MAX_LIVE.value, 6);
  EXPECT_TRUE(BLOCK_CALLSIGN.value.empty());

  // A later save does not add the attribute.
  MAX_LIVE.value = 200;
  MAX_LIVE.save();
  // The document is read directly because fileValue gives an empty text both for a missing
  // attribute and for an empty one.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(parametersFile.c_str()));
  pugi::xml_node entry = doc.select_node(gf_parameterXPath("MAX_LIVE").c_str()).node();
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry.attribute("value"));
}

TEST_F(SettingsStore, FileWithoutParametersRootReadsDefaultsAndAppendsNothing) {
  // The query for an entry starts at the parameters root, so the 100 under another root is not
  // found.
  writeFile("<settings><parameter name=\"MAX_LIVE\" value=\"100\"/></settings>");
  gf_loadParameters(gf_parameterLists());
  EXPECT_EQ(MAX_LIVE.value, 300);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(parametersFile.c_str()));
  EXPECT_FALSE(doc.child("parameters"));
  // Still the one child it had: the load found no place for the missing keys and did not put them
  // under the foreign root.
  EXPECT_EQ(std::distance(doc.child("settings").begin(), doc.child("settings").end()), 1);

  // A single save gives the document a parameters element.
  LOG.save();
  // LOG holds its default of true after the load. fileValue looks only under parameters, so
  // finding the entry shows that the element was made.
  EXPECT_EQ(fileValue("LOG"), "true");
}

// ---- single saves -----------------------------------------------------------

TEST_F(SettingsStore, SaveSetsOrAppendsTheEntry) {
  writeEntries({{"MAX_LIVE", "100"}, {"OTHER", "x"}});
  MAX_LIVE.value = 150;
  MAX_LIVE.save();
  AEROWINX.value = true;
  AEROWINX.save();
  BLOCK_CALLSIGN.value = "DLH4AB";
  BLOCK_CALLSIGN.save();
  // MAX_LIVE is changed in its place, the foreign entry stays, and new entries follow at the end
  // in the order of their saves.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"MAX_LIVE", "150"}, {"OTHER", "x"}, {"AEROWINX", "true"}, {"BLOCK_CALLSIGN", "DLH4AB"}};
  EXPECT_EQ(fileEntries(), expected);
  const std::string log = takeLog();
  EXPECT_TRUE(contains(log, "MAX_LIVE=150\n"));
  EXPECT_TRUE(contains(log, "AEROWINX=true\n"));
  EXPECT_TRUE(contains(log, "BLOCK_CALLSIGN=DLH4AB\n"));
}

TEST_F(SettingsStore, SaveIntoAFileThatDoesNotLoadLeavesOnlyThatEntry) {
  // The save cannot keep content it cannot parse, so it starts a new document and just the saved
  // setting is left.
  writeFile("not xml at all <");
  WEEK.value = true;
  WEEK.save();
  const std::vector<std::pair<std::string, std::string>> expected = {{"WEEK", "true"}};
  EXPECT_EQ(fileEntries(), expected);
}

TEST_F(SettingsStore, SaveIntoAFileCutAtAnyByteGivesOneWholeDocumentWithTheEntry) {
  gf_loadParameters(gf_parameterLists()); // a complete file of defaults
  const std::string whole = twk::testing::readFile(parametersFile);
  const size_t wholeEntries = fileEntries().size();
  ASSERT_GT(wholeEntries, 40u);
  // Runs from an empty file up to the uncut one, so a cut falls within the declaration, a tag, a
  // name and a value in turn.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    writeFile(whole.substr(0, cut));
    pugi::xml_document before;
    // Whether a cut file still loads is left to pugixml, since a file that lost just its last line
    // end is still whole. The number of entries to expect depends on it.
    const bool loadedBefore = static_cast<bool>(before.load_file(parametersFile.c_str()));
    WEEK.value = true;
    WEEK.save();

    pugi::xml_document after;
    const pugi::xml_parse_result loaded = after.load_file(parametersFile.c_str());
    ASSERT_TRUE(loaded) << "cut at " << cut << ": " << loaded.description();
    // After a parse error pugixml keeps the nodes it had read so far. A save that went on with
    // such a document could leave stray text or a second root, so just a declaration and exactly
    // one element may stand at the top.
    size_t elements = 0;
    for (pugi::xml_node node : after.children()) {
      EXPECT_TRUE(node.type() == pugi::node_element || node.type() == pugi::node_declaration) << cut;
      elements += node.type() == pugi::node_element ? 1 : 0;
    }
    ASSERT_EQ(elements, 1u) << "cut at " << cut << ":\n" << twk::testing::readFile(parametersFile);
    EXPECT_STREQ(after.document_element().name(), "parameters");
    EXPECT_EQ(fileValue("WEEK"), "true") << cut;
    // The complete file already has WEEK, so the save changes an entry and the number stays. From
    // a file that did not load, WEEK alone remains.
    EXPECT_EQ(fileEntries().size(), loadedBefore ? wholeEntries : 1u) << cut;
  }
}

// Cut short by POSIX's file size limit (RLIMIT_FSIZE, SIGXFSZ): Linux only.
#ifndef _WIN32
TEST_F(SettingsStore, SaveKilledMidWriteKeepsThePreviousFile) {
  gf_loadParameters(gf_parameterLists());
  const std::string previous = twk::testing::readFile(parametersFile);
  ASSERT_GT(previous.size(), 1000u);
  // The body runs in a child process, so the limit and the signal do not touch the test program.
  // The new text is about as long as the old one, so half its size stops the write midway;
  // reaching _exit(0) would fail the check.
  EXPECT_EXIT(
      {
        twk::testing::limitFileSize(previous.size() / 2, true);
        MAX_LIVE.value = 123;
        MAX_LIVE.save();
        _exit(0);
      },
      ::testing::KilledBySignal(SIGXFSZ), "");
  // The file can only be unchanged if the save does not write into it directly: the old content
  // has to stay in place until the new one is complete.
  EXPECT_EQ(twk::testing::readFile(parametersFile), previous);

  // A full disk: the save says so and the file stays as it was.
  EXPECT_EXIT(
      {
        twk::testing::limitFileSize(previous.size() / 2, false);
        MAX_LIVE.value = 123;
        MAX_LIVE.save();
        gf_flushLog();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // This time the child outlives the failed write and ends with code 0. It flushes the log itself
  // because _exit runs no clean-up that would do so.
  EXPECT_EQ(twk::testing::readFile(parametersFile), previous);
}
#endif

TEST_F(SettingsStore, SaveThatCannotWriteKeepsTheValueAndLogs) {
  fs::remove_all(appDataFolder); // nowhere to write parameters.xml
  MAX_LIVE.value = 123;
  MAX_LIVE.save();
  // A failed save does not roll back the value: the setting stays in force for this run.
  EXPECT_EQ(MAX_LIVE.value, 123);
  EXPECT_TRUE(contains(takeLog(), "saving xml did not work?\n"));

  // With no file to read, the load takes the defaults, so 123 gives way to 300. Writing the fresh
  // file then fails too, with a message that differs from the one of a single save.
  gf_loadParameters(gf_parameterLists());
  EXPECT_TRUE(contains(takeLog(), "could not save to \"" + parametersPath + "\""));
  EXPECT_EQ(MAX_LIVE.value, 300);
}

TEST_F(SettingsStore, RemoveFromFile) {
  writeEntries({{"SECONDS_DELAY", "5"}, {"LOG", "true"}});
  // A plain Parameter made from the key is enough, so entries can be removed for which no setting
  // exists any more.
  Parameter("SECONDS_DELAY").removeFromFile();
  EXPECT_EQ(fileKeys(), std::vector<std::string>{"LOG"});
  EXPECT_TRUE(contains(takeLog(), "Parameter SECONDS_DELAY removed\n"));

  // Without a file nothing is written.
  fs::remove(parametersFile);
  // The removal must not create a file just to take something out of it.
  Parameter("LOG").removeFromFile();
  EXPECT_FALSE(fs::exists(parametersFile));
}

TEST_F(SettingsStore, ConcurrentSavesLoseNothing) {
  // Writes a file with an empty parameters root, so the threads add entries to an existing
  // document from the first save on.
  writeEntries({});
  constexpr int threads = 6;
  constexpr int rounds = 40;
  std::vector<std::unique_ptr<IntParameter>> settings;
  for (int t = 0; t < threads; ++t)
    settings.push_back(std::make_unique<IntParameter>("CONCURRENT_" + std::to_string(t), 0, 0, 1000));
  std::vector<std::thread> workers;
  // Each thread has a setting of its own, but each save reads and rewrites the whole file. Without
  // a lock around both steps, one thread could write back a document that lacks another's entry.
  // The index is captured by value because the loop goes on changing it.
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&settings, t] {
      for (int r = 1; r <= rounds; ++r) {
        settings[t]->value = r;
        settings[t]->save();
      }
    });
  for (auto& w : workers)
    w.join();
  // After 240 saves each key must hold its last value, 40, and there must be six entries, so none
  // was lost or appended twice.
  for (int t = 0; t < threads; ++t)
    EXPECT_EQ(fileValue("CONCURRENT_" + std::to_string(t)), std::to_string(rounds)) << t;
  EXPECT_EQ(fileEntries().size(), static_cast<size_t>(threads));
}

// ---- version update -----------------------------------------------------------

TEST_F(SettingsStore, OlderStoredVersionRunsTheUpdateOnce) {
  // An older version with one value the update must reset (LAST_EPOCH_TIME) and one it must leave
  // alone (MAX_FIT).
  std::vector<std::pair<std::string, std::string>> entries = {{"PROGRAM_VERSION", "8.9.9"},
                                                              {"DATA_CHECKED_AT_DATE", "20240101"},
                                                              {"LAST_EPOCH_TIME", "1700000000"},
                                                              {"MAX_FIT", "30"}};
  // The loops run over the program's own list of obsolete keys, so a key added there is covered
  // here without a change.
  for (const char* key : obsoleteParameterKeys)
    entries.emplace_back(key, "old");
  writeEntries(entries);
  { std::ofstream(newInstallerPath) << "installer"; }

  gf_initParameters();
  std::string log = takeLog();
  EXPECT_TRUE(contains(log, "This is a version update from 8.9.9 -> 9.0.1\n")) << log;
  EXPECT_FALSE(fs::exists(newInstallerPath));
  for (const char* key : obsoleteParameterKeys) {
    EXPECT_FALSE(fileValue(key).has_value()) << key;
    EXPECT_TRUE(contains(log, std::string("Parameter ") + key + " removed")) << key;
  }
  EXPECT_EQ(fileValue("PROGRAM_VERSION"), "9.0.1");
  EXPECT_EQ(LAST_EPOCH_TIME.value, 0);
  EXPECT_EQ(fileValue("LAST_EPOCH_TIME"), "0");
  EXPECT_EQ(fileValue("MAX_FIT"), "30");
  EXPECT_TRUE(DATA_CHECKED_AT_DATE.value.empty());
  EXPECT_EQ(fileValue("DATA_CHECKED_AT_DATE"), "20240101"); // emptied in memory only

  // The file now holds the running version, so the second start skips the update. The date comes
  // back because the first start never wrote the emptied value.
  gf_initParameters();
  log = takeLog();
  EXPECT_FALSE(contains(log, "This is a version update"));
  EXPECT_EQ(DATA_CHECKED_AT_DATE.value.get(), "20240101");
}

TEST_F(SettingsStore, VersionUpdateStepsRunInTheirOrderAfterTheLoad) {
  std::vector<std::pair<std::string, std::string>> entries = {{"PROGRAM_VERSION", "9.0.0"}, {"MAX_FIT", "12"}};
  for (const char* key : obsoleteParameterKeys)
    entries.emplace_back(key, "old");
  writeEntries(entries);
  gf_initParameters();
  const std::string log = takeLog();

  // The closing line of the load comes first, so all settings are read before the update begins.
  // The new version is saved before the message and the removals.
  std::vector<std::string> steps = {std::string(80, '*') + "\n\n", "PROGRAM_VERSION=9.0.1\n",
                                    "This is a version update from 9.0.0 -> 9.0.1\n"};
  for (const char* key : obsoleteParameterKeys)
    steps.push_back(std::string("Parameter ") + key + " removed\n");
  steps.push_back("MAX_FIT=12\n");
  steps.push_back("LAST_EPOCH_TIME=0\n");
  size_t at = 0;
  for (const std::string& step : steps) {
    // Each search starts behind the previous hit, so a step logged too early is not found and
    // fails like a missing one.
    const size_t found = log.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << log;
    at = found + step.size();
  }
  // Searches only behind the last step, since the load itself may log this key earlier on.
  EXPECT_EQ(log.find("DATA_CHECKED_AT_DATE=", at), std::string::npos); // not saved by the update
}

TEST_F(SettingsStore, NewerStoredVersionIsOnlyOverwritten) {
  writeEntries({{"PROGRAM_VERSION", "9.1.0"}, {"SECONDS_DELAY", "5"}, {"LAST_EPOCH_TIME", "1700000000"}});
  gf_initParameters();
  EXPECT_FALSE(contains(takeLog(), "This is a version update"));
  // After a step back from 9.1.0 the file names the running version again, but neither the removal
  // of keys nor the reset of the time takes place.
  EXPECT_EQ(fileValue("PROGRAM_VERSION"), "9.0.1");
  EXPECT_EQ(fileValue("SECONDS_DELAY"), "5");
  EXPECT_EQ(LAST_EPOCH_TIME.value, 1700000000);
}

TEST_F(SettingsStore, SameVersionChangesNothing) {
  writeEntries({{"PROGRAM_VERSION", "9.0.1"}, {"SECONDS_DELAY", "5"}});
  gf_initParameters();
  const std::string log = takeLog();
  EXPECT_FALSE(contains(log, "This is a version update"));
  EXPECT_EQ(count(log, "PROGRAM_VERSION=9.0.1"), 1u); // the read, no save
  EXPECT_EQ(fileValue("SECONDS_DELAY"), "5");
}

TEST_F(SettingsStore, StoredTextThatIsNoVersionRunsTheUpdateFromZero) {
  writeEntries({{"PROGRAM_VERSION", "beta"}});
  gf_initParameters();
  // "beta" counts as 0.0.0, which is older than the running version, so the whole update runs
  // instead of being skipped.
  EXPECT_TRUE(contains(takeLog(), "This is a version update from 0.0.0 -> 9.0.1"));
  EXPECT_EQ(fileValue("PROGRAM_VERSION"), "9.0.1");
}

TEST_F(SettingsStore, InstallerThatCannotBeDeletedEndsTheStartUp) {
  writeEntries({{"PROGRAM_VERSION", "8.0.0"}});
  fs::create_directories(newInstallerPath / "not_empty"); // a folder with content cannot be removed
  // The exception is not caught on the way, so whoever calls gf_initParameters has to deal with
  // it.
  EXPECT_THROW(gf_initParameters(), fs::filesystem_error);
}

// ---- range mirrors -------------------------------------------------------------

TEST(SettingsLateralRange, ClampsAndMirrors) {
  // The range runs from 2 to 100: 150 falls to 100 and 1 rises to 2. The mirrors must follow the
  // clamped value, so 150 gives 185,200 metres and 55 gives 101,860.
  const std::pair<int32_t, int32_t> cases[] = {{150, 100}, {1, 2}, {2, 2}, {100, 100}, {55, 55}};
  for (const auto& [in, out] : cases) {
    gf_setLateralRange(in);
    EXPECT_EQ(LATERAL_RANGE.value, out) << in;
    EXPECT_EQ(lateralRangeNm.load(), out) << in;
    EXPECT_EQ(lateralRangeMetres.load(), out * 1852) << in;
  }
  // This test has no fixture to reset the global range, so it does so itself.
  gf_setLateralRange(LATERAL_RANGE.defaultValue);
}

TEST_F(SettingsStore, InitSetsTheRangeMirrorsFromTheFile) {
  // The stored version equals the running one, which keeps the update out of this test. The 25
  // must reach both mirrors, as 25 and 46,300 metres.
  writeEntries({{"PROGRAM_VERSION", "9.0.1"}, {"LATERAL_RANGE", "25"}});
  gf_initParameters();
  EXPECT_EQ(lateralRangeNm.load(), 25);
  EXPECT_EQ(lateralRangeMetres.load(), 25 * 1852);
}

// ---- entry helpers on other documents --------------------------------------------

TEST(SettingsXmlEntries, GettersAndAppenders) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("parameters");
  EXPECT_TRUE(gf_addXmlBoolParameter(root, "WEEK", true));
  EXPECT_TRUE(gf_addXmlIntParameter(root, "MAX_FIT", -7));
  EXPECT_TRUE(gf_addXmlParameter(root, "NAME", "x"));
  // An entry with a name but no value, to tell it apart from one that is not there at all.
  root.append_child("parameter").append_attribute("name").set_value("BARE");

  EXPECT_EQ(gf_getXmlBool(doc, "WEEK"), true);
  EXPECT_EQ(gf_getXmlInt(doc, "MAX_FIT"), -7);
  // The getters return optionals: an entry without a value gives false or 0, while an absent key
  // gives no value, so a caller can tell when to take the default.
  EXPECT_EQ(gf_getXmlBool(doc, "BARE"), false);
  EXPECT_EQ(gf_getXmlInt(doc, "BARE"), 0);
  EXPECT_FALSE(gf_getXmlBool(doc, "ABSENT").has_value());
  EXPECT_FALSE(gf_getXmlInt(doc, "ABSENT").has_value());

  pugi::xml_node first = root.first_child();
  // The order of the attributes is checked because it decides how the entry is written: name
  // first, then value.
  EXPECT_STREQ(first.first_attribute().name(), "name");
  EXPECT_STREQ(first.first_attribute().next_attribute().name(), "value");
  EXPECT_STREQ(first.attribute("value").as_string(), "true");
}

TEST(SettingsXmlEntries, NodesThatTakeNoChildren) {
  pugi::xml_document doc;
  // A text node and an empty handle refuse children, and the helper reports that by returning
  // false. The document itself accepts one.
  pugi::xml_node text = doc.append_child(pugi::node_pcdata);
  EXPECT_FALSE(gf_addXmlParameter(pugi::xml_node(), "K", "v"));
  EXPECT_FALSE(gf_addXmlParameter(text, "K", "v"));
  EXPECT_TRUE(gf_addXmlParameter(doc, "K", "v"));
}

TEST_F(SettingsStore, AddInitialIntoANodeThatTakesNoChildrenStillSetsTheDefault) {
  MAX_LIVE.value = 17;
  MAX_LIVE.addInitial(pugi::xml_node());
  EXPECT_EQ(MAX_LIVE.value, 300);
  const std::string log = takeLog();
  // The message names 17, the value before the default is set, so the attempt to add comes first
  // and the change to 300 follows even after a failure.
  EXPECT_TRUE(contains(log, "===> adding init xml parameter MAX_LIVE with 17 failed!\n")) << log;
  EXPECT_TRUE(contains(log, "MAX_LIVE=300\n"));
}
