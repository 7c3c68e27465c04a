// The SimConnect loader: where a Windows load looks and in which order, what
// it makes of a file that is missing, refused or incomplete, and the table
// of a library not loaded.
#include <simconnect_loader.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/fakedll.h"

namespace {

using Outcome = simconnect::LoadResult::Outcome;
using Status = twk::testing::FakeDll::Status;
using Proc = simconnect::DllSystem::Proc;

// Keeps the low byte of each UTF-16 unit, so that gtest can compare and print ordinary strings.
// That is exact only for ASCII, so test paths must stay ASCII.
std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The candidates are computed from `folder`, the expected value, and not from what programFolderOf
// returned. Each of the two functions is thus checked on its own.
struct FolderCase {
  const char* name;
  std::u16string programPath;
  std::u16string folder;
  std::vector<std::u16string> candidates;
};

// A drive root keeps its backslash, because "C:" alone would mean the current folder of that
// drive, and the join must then add no second one. A folder with forward slashes still gets a
// backslash before the file name. Without a folder the bare name is the one candidate, not
// "\SimConnect.dll".
TEST(SimConnectLoader, ProgramFolderComesFirstThenTheSearch) {
  const std::vector<FolderCase> cases = {
      {"folder", u"C:\\Program Files\\Tarnwick\\tarnwick.exe", u"C:\\Program Files\\Tarnwick",
       {u"C:\\Program Files\\Tarnwick\\SimConnect.dll", u"SimConnect.dll"}},
      {"drive root keeps its backslash", u"C:\\tarnwick.exe", u"C:\\", {u"C:\\SimConnect.dll", u"SimConnect.dll"}},
      {"long path prefix", u"\\\\?\\C:\\Games\\tarnwick.exe", u"\\\\?\\C:\\Games",
       {u"\\\\?\\C:\\Games\\SimConnect.dll", u"SimConnect.dll"}},
      {"network share", u"\\\\nas\\apps\\Tarnwick\\tarnwick.exe", u"\\\\nas\\apps\\Tarnwick",
       {u"\\\\nas\\apps\\Tarnwick\\SimConnect.dll", u"SimConnect.dll"}},
      {"forward slashes", u"D:/Games/Tarnwick/tarnwick.exe", u"D:/Games/Tarnwick",
       {u"D:/Games/Tarnwick\\SimConnect.dll", u"SimConnect.dll"}},
      {"no folder", u"tarnwick.exe", u"", {u"SimConnect.dll"}},
      {"unknown", u"", u"", {u"SimConnect.dll"}},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(narrow(simconnect::programFolderOf(c.programPath)), narrow(c.folder));
    std::vector<std::string> got, want;
    for (const auto& p : simconnect::dllCandidates(c.folder)) got.push_back(narrow(p));
    for (const auto& p : c.candidates) want.push_back(narrow(p));
    EXPECT_EQ(got, want);
  }
}

struct LoadCase {
  const char* name;
  std::u16string programPath;
  // Keyed by the exact text passed to the open call. An empty `{}` entry is a file that loads; a
  // path without an entry is missing.
  std::map<std::u16string, twk::testing::FakeDll::File> files;
  std::set<std::string> missing;
  Outcome outcome;
  std::vector<std::u16string> opened;  // in this order
  std::u16string file;                 // fileUnusable, functionMissing
  // Nonzero in the refused cases alone; a file that is missing or lacks a function reports 0.
  unsigned long error;
  int closed;
};

const std::u16string kExe = u"C:\\Games\\Tarnwick\\tarnwick.exe";
const std::u16string kBeside = u"C:\\Games\\Tarnwick\\SimConnect.dll";
const std::u16string kSearched = u"SimConnect.dll";
// No case lists this path in its files: it is where the fake says a module found by the bare name
// came from. A failure after the search must name this full path, not "SimConnect.dll".
const std::u16string kSystem = u"C:\\Windows\\System32\\SimConnect.dll";

// A missing file sends the loader on to the next candidate, while a refused one ends the load.
// With kBeside refused by 193 and a good kSearched, `opened` is therefore just {kBeside}.
TEST(SimConnectLoader, LoadsFromTheFirstPlaceThatHasTheFile) {
  const std::vector<LoadCase> cases = {
      {"beside the program", kExe, {{kBeside, {}}, {kSearched, {}}}, {}, Outcome::loaded, {kBeside}, u"", 0, 0},
      {"through the search", kExe, {{kSearched, {}}}, {}, Outcome::loaded, {kBeside, kSearched}, u"", 0, 0},
      {"program path unknown", u"", {{kBeside, {}}, {kSearched, {}}}, {}, Outcome::loaded, {kSearched}, u"", 0, 0},
      {"nowhere", kExe, {}, {}, Outcome::fileMissing, {kBeside, kSearched}, u"", 0, 0},
      {"refused beside the program: no search", kExe, {{kBeside, {Status::refused, 193}}, {kSearched, {}}}, {},
       Outcome::fileUnusable, {kBeside}, kBeside, 193, 0},
      {"refused through the search", kExe, {{kSearched, {Status::refused, 126}}}, {}, Outcome::fileUnusable,
       {kBeside, kSearched}, kSearched, 126, 0},
      {"lacks a function", kExe, {{kBeside, {}}}, {"SimConnect_AISetAircraftFlightPlan"}, Outcome::functionMissing,
       {kBeside}, kBeside, 0, 1},
      {"found by the search lacks a function", kExe, {{kSearched, {}}}, {"SimConnect_Open"},
       Outcome::functionMissing, {kBeside, kSearched}, kSystem, 0, 1},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    twk::testing::FakeDll dll;
    dll.programPath = c.programPath;
    dll.files = c.files;
    dll.missing = c.missing;
    simconnect::Functions functions;
    // Copied before the load, since a failed load must leave each entry equal to this copy.
    const simconnect::Functions before = functions;
    const simconnect::LoadResult result = simconnect::loadFrom(dll.system(), functions);

    EXPECT_EQ(result.outcome, c.outcome);
    std::vector<std::string> opened, want;
    for (const auto& p : dll.opened) opened.push_back(narrow(p));
    for (const auto& p : c.opened) want.push_back(narrow(p));
    EXPECT_EQ(opened, want);
    // The folder is reported for failed loads too; it is empty just when the program path is
    // unknown.
    EXPECT_EQ(narrow(result.programFolder), c.programPath.empty() ? "" : "C:\\Games\\Tarnwick");
    EXPECT_EQ(narrow(result.file), narrow(c.file));
    EXPECT_EQ(result.systemError, c.error);
    EXPECT_EQ(dll.closed, c.closed);  // a loaded module stays, an incomplete one goes
    // No case leaves out more than one function, so the first name in the set is the one to be
    // reported.
    EXPECT_EQ(result.function, c.missing.empty() ? "" : *c.missing.begin());
    // Only a complete load touches the table; then every entry is the
    // function of its own name.
#define TWK_CHECK_ENTRY(name)                                                                        \
  EXPECT_EQ(reinterpret_cast<Proc>(functions.name),                                                 \
            reinterpret_cast<Proc>(c.outcome == Outcome::loaded ? &::SimConnect_##name : before.name)) \
      << #name;
    // Expands the check once per function in the list. The entries have different signatures, so
    // both sides are cast to Proc before they are compared.
    TWK_SIMCONNECT_FUNCTIONS(TWK_CHECK_ENTRY)
#undef TWK_CHECK_ENTRY
  }
}

TEST(SimConnectLoader, EveryFunctionTheProgramCallsIsRequired) {
  // Leaves out one export at a time. The program path is not set here, so the fake's default must
  // lie in the folder of kBeside for the file to be found at all.
  for (const auto& [name, proc] : twk::testing::FakeDll::exports()) {
    SCOPED_TRACE(name);
    twk::testing::FakeDll dll;
    dll.files = {{kBeside, {}}};
    dll.missing = {name};
    simconnect::Functions functions;
    const simconnect::LoadResult result = simconnect::loadFrom(dll.system(), functions);
    EXPECT_EQ(result.outcome, Outcome::functionMissing);
    EXPECT_EQ(result.function, name);
    EXPECT_EQ(dll.closed, 1);
  }
}

// A default-constructed table holds callable entries, not null pointers, so code may call through
// it without asking whether a library was loaded. The failing Open must leave the handle null.
TEST(SimConnectLoader, TableOfNoLibraryFailsEveryCall) {
  const simconnect::Functions none;
  HANDLE handle = nullptr;
  EXPECT_EQ(none.Open(&handle, "Tarnwick", nullptr, 0, nullptr, 0), E_FAIL);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(none.CallDispatch(nullptr, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(none.RequestDataOnSimObjectType(nullptr, 101, 404, 1000, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT), E_FAIL);
  SIMCONNECT_DATA_INITPOSITION position{};
  EXPECT_EQ(none.AICreateNonATCAircraft(nullptr, "title", "callsign", position, 104), E_FAIL);
  EXPECT_EQ(none.Close(nullptr), E_FAIL);
}

}  // namespace
