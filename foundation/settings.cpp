// parameters.xml. The store keeps no document open: every load, save and
// removal reads the file, changes it and writes it back whole, under
// parametersMutex, so that saves from different threads never interleave.
#include "foundation/settings.h"

#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/strings.h"
#include "foundation/text.h"
#include "foundation/version.h"

#include <filesystem>

#include <fmt/format.h>

namespace twk {

std::mutex parametersMutex;
// The start values agree, 40 nm being 40 * 1852 = 74080 m, and hold until gf_setLateralRange first
// runs.
std::atomic<double> lateralRangeNm{40};
std::atomic<int32_t> lateralRangeMetres{40 * 1852};

namespace {

constexpr int32_t metresPerNm = 1852;

// The words go to the log and into the file. pugixml's as_bool goes by the first letter, so both
// read back as they were written.
const char* lf_boolText(bool value) {
  return value ? "true" : "false";
}

void lf_logPair(std::string_view key, std::string_view text) {
  gf_logLine(fmt::format("{}={}", key, text));
}

// Takes the first match in document order, or a null node when there is none. The node belongs to
// doc and must not outlive it.
pugi::xml_node lf_findEntry(const pugi::xml_document& doc, std::string_view key) {
  return doc.select_node(gf_parameterXPath(key).c_str()).node();
}

// parameters.xml holds its entries one level below its root. A document
// nested much deeper is no settings file, and writing it back would take
// space in the square of its depth (every level is indented anew).
constexpr int lf_deepestParameters = 32;

// traverse stops at the first node for which for_each returns false, and then returns false
// itself. Depth is 0 at the node's own children: with levels = 32, a node on the 32nd level has
// depth 31 and passes, while one on the 33rd has depth 32 and ends the walk, so the result is
// true.
bool lf_nestedDeeperThan(pugi::xml_node node, int levels) {
  struct DepthWalker : pugi::xml_tree_walker {
    explicit DepthWalker(int levels) : levels(levels) {}
    bool for_each(pugi::xml_node&) override { return depth() < levels; }
    int levels;
  };
  DepthWalker walker(levels);
  return !node.traverse(walker);
}

// Callers hold parametersMutex from before this call until their save is done. False covers a
// missing file, one that does not parse and one nested too deep; callers treat all three alike.
bool lf_loadFile(pugi::xml_document& doc) {
  if (!doc.load_file(parametersFile.c_str()))
    return false;
  if (lf_nestedDeeperThan(doc, lf_deepestParameters)) {
    doc.reset();
    return false;
  }
  return true;
}

void lf_saveFile(const pugi::xml_document& doc) {
  if (!gf_saveXmlFile(doc, parametersFile))
    gf_logLine("saving xml did not work?");
}

// Writes text as the value of key's entry: reloads the file, sets or appends
// the entry, saves. A file that does not load is replaced by one holding
// this entry alone.
void lf_saveEntry(std::string_view key, const std::string& text) {
  std::lock_guard lock(parametersMutex);
  pugi::xml_document doc;
  pugi::xml_node root;
  if (lf_loadFile(doc))
    root = doc.child("parameters");
  else
    doc.reset(); // a failed load leaves what it parsed before the fault
  // A file that loads but has no parameters element gets one appended; whatever else it holds
  // stays beside it.
  if (root) {
    if (pugi::xml_node entry = lf_findEntry(doc, key))
      entry.attribute("value").set_value(text.c_str()); // no value attribute: left as it is
    else
      gf_addXmlParameter(root, key, text);
  } else {
    root = doc.append_child("parameters");
    gf_addXmlParameter(root, key, text);
  }
  lf_logPair(key, text);
  lf_saveFile(doc);
}

// Without a loadable file there is nothing to remove, and none is created. A key that is not found
// still leads to a save. The lock is taken here, so a caller must not hold it already.
void lf_removeEntry(std::string_view key) {
  std::lock_guard lock(parametersMutex);
  pugi::xml_document doc;
  if (!lf_loadFile(doc))
    return;
  if (pugi::xml_node root = doc.child("parameters")) {
    if (pugi::xml_node entry = lf_findEntry(doc, key)) {
      entry.parent().remove_child(entry);
      gf_logLine(fmt::format("Parameter {} removed", key));
    }
  }
  lf_saveFile(doc);
}

void lf_addInitialFailed(std::string_view key, std::string_view current) {
  gf_logLine(fmt::format("{}adding init xml parameter {} with {} failed!", warningMarker, key, current));
}

// The entry is appended to the document's parameters element; a document
// without one gets nothing.
void lf_appendMissing(pugi::xml_document& doc, std::string_view key, std::string_view text) {
  if (pugi::xml_node root = doc.child("parameters"))
    gf_addXmlParameter(root, key, text);
}

void lf_setCheckMark(const CheckBoxParameter& box) {
  if (box.hwnd != nullptr)
    SendMessageW(box.hwnd, BM_SETCHECK, box.value ? BST_CHECKED : BST_UNCHECKED, 0);
}

} // namespace

// ---- entry helpers ---------------------------------------------------------

std::string gf_parameterXPath(std::string_view key) {
  std::string xpath;
  // The fixed pieces make 31 characters, so the path never outgrows this: a key of 3 characters
  // needs 34 of the 43 reserved.
  xpath.reserve(40 + key.size());
  for (std::string_view piece : {"/", "parameters", "/", "parameter", "[", "@", "name", "=", "'"})
    xpath += piece;
  // The key goes between the apostrophes as it is, so it must not contain one itself.
  xpath += key;
  xpath += "'";
  xpath += "]";
  return xpath;
}

bool lf_isFolderParameter(std::string_view key) {
  return key.find("lfolder") != std::string_view::npos || key.find("afolder") != std::string_view::npos;
}

bool gf_addXmlParameter(pugi::xml_node node, std::string_view key, std::string_view text) {
  if (!node || (node.type() != pugi::node_document && node.type() != pugi::node_element))
    return false;
  // No search for an entry of the same name is made here. A second one would stay hidden behind
  // the first, which is the one lf_findEntry returns, so look the key up before adding to a file
  // that already has entries.
  pugi::xml_node entry = node.append_child("parameter");
  if (!entry)
    return false;
  // set_value needs a zero-terminated text, which a string_view need not be, hence the copies.
  entry.append_attribute("name").set_value(std::string(key).c_str());
  entry.append_attribute("value").set_value(std::string(text).c_str());
  return true;
}

bool gf_addXmlBoolParameter(pugi::xml_node node, std::string_view key, bool value) {
  return gf_addXmlParameter(node, key, lf_boolText(value));
}

bool gf_addXmlIntParameter(pugi::xml_node node, std::string_view key, int32_t value) {
  return gf_addXmlParameter(node, key, fmt::format("{}", value));
}

std::optional<bool> gf_getXmlBool(const pugi::xml_document& doc, std::string_view key) {
  pugi::xml_node entry = lf_findEntry(doc, key);
  if (!entry)
    return std::nullopt;
  // An entry without a value attribute counts as present and reads as false; only a missing entry
  // gives nullopt.
  return entry.attribute("value").as_bool();
}

std::optional<int32_t> gf_getXmlInt(const pugi::xml_document& doc, std::string_view key) {
  pugi::xml_node entry = lf_findEntry(doc, key);
  if (!entry)
    return std::nullopt;
  // Text that is no number reads as 0, and so does a missing value attribute; neither can be told
  // from a stored 0.
  return static_cast<int32_t>(entry.attribute("value").as_int());
}

// ---- per-class operations ---------------------------------------------------

void Parameter::removeFromFile() const {
  lf_removeEntry(key);
}

bool BoolParameter::read(const pugi::xml_document& doc) {
  const std::optional<bool> stored = gf_getXmlBool(doc, key);
  // When false is returned, value already holds the default. gf_loadParameters relies on this: it
  // appends p->value as the missing entry.
  value = stored.value_or(defaultValue);
  log();
  return stored.has_value();
}

void BoolParameter::addInitial(pugi::xml_node node) {
  // A failure line shows the value from before the default is taken. The default is taken
  // afterwards whether or not the entry could be added.
  if (!gf_addXmlBoolParameter(node, key, defaultValue))
    lf_addInitialFailed(key, lf_boolText(value));
  value = defaultValue;
  log();
}

void BoolParameter::save() const {
  lf_saveEntry(key, lf_boolText(value));
}

void BoolParameter::log() const {
  lf_logPair(key, lf_boolText(value));
}

bool IntParameter::read(const pugi::xml_document& doc, bool log) {
  // A stored number passes through set, while the default goes straight into value. If set changes
  // the number, the file keeps its old text until the next save.
  const std::optional<int32_t> stored = gf_getXmlInt(doc, key);
  if (stored)
    set(*stored);
  else
    value = defaultValue;
  // The parameter log hides the method of the same name, so the call needs this.
  if (log)
    this->log();
  return stored.has_value();
}

void IntParameter::addInitial(pugi::xml_node node) {
  if (!gf_addXmlIntParameter(node, key, defaultValue))
    lf_addInitialFailed(key, fmt::format("{}", value));
  value = defaultValue;
  log();
}

void IntParameter::save() const {
  lf_saveEntry(key, fmt::format("{}", value));
}

void IntParameter::log() const {
  lf_logPair(key, fmt::format("{}", value));
}

bool StringParameter::read(const pugi::xml_document& doc) {
  pugi::xml_node entry = lf_findEntry(doc, key);
  // An entry that is present but empty gives an empty text; the default is only for a missing
  // entry.
  if (entry)
    value = std::string(entry.attribute("value").as_string());
  else
    value = defaultValue;
  log();
  return static_cast<bool>(entry);
}

bool StringParameter::readFolder(const pugi::xml_document& doc) {
  pugi::xml_node entry = lf_findEntry(doc, key);
  const std::string text = entry ? entry.attribute("value").as_string() : defaultValue;
  value = text;
  if (!text.empty())
    lf_logPair(key, text);
  return static_cast<bool>(entry);
}

void StringParameter::addInitial(pugi::xml_node node) {
  if (!gf_addXmlParameter(node, key, defaultValue))
    lf_addInitialFailed(key, value.get());
  value = defaultValue;
  log();
}

void StringParameter::save() const {
  lf_saveEntry(key, value.get());
}

void StringParameter::log() const {
  lf_logPair(key, value.get());
}

// ---- load, version update, start-up -----------------------------------------

ParameterLists gf_parameterLists() {
  ParameterLists lists;
  lists.bools = {&RANDOM, &COLLISION_LIVE_PARKED_GND};
  lists.checkboxes = {&AEROWINX,           &MSFS_2020,        &COLLISION_USER_AIR,
                      &COLLISION_USER_GND, &COLLISION_LIVE_PARKED_GND,
                      &SUPPRESS_STUB,      &LOG,              &ALWAYS_ON_TOP,
                      &SCAN_LIVERIES,      &LIG_AUTOMATIC,    &LIG_PRIORITIZE,
                      &SCAN_AIRPORTS,      &AFG_AUTOMATIC,    &LIGHT_AIRCRAFT,
                      &HELICOPTERS,        &HIGH_PERF_AIRCRAFT, &NAV_LIGHTS_WHILE_PARKED,
                      &AUTO_RANGE,         &LEARN_SOFT,       &PARK_SOFT,
                      &PARK_FAKE,          &WEEK,             &INITIAL_LOAD_ONLY,
                      &GUID_CHANGES};
  lists.ints = {&CUSTOM_PARKING_PERCENTAGE, &MAIN_WINDOW_X, &MAIN_WINDOW_Y, &LAST_EPOCH_TIME};
  lists.editInts = {&MATCHING_DEPTH, &LATERAL_RANGE, &MAX_FIT, &MAX_LIVE, &AIRPORT_RANGE, &AIRPORT_HEIGHT};
  lists.strings = {&PROGRAM_VERSION, &PORT_NUMBER};
  // Folders share the list with the plain strings; gf_loadParameters tells them apart by their
  // key. The order here is also the order of the entries in a new file.
  for (StringParameter* folder : liveryFolderParameters)
    lists.strings.push_back(folder);
  for (StringParameter* folder : airportFolderParameters)
    lists.strings.push_back(folder);
  for (StringParameter* text :
       {&PROGRAM_INSTALL_PATH, &ARCHIVE_VERSION, &DBASE_VERSION, &AIG_VERSION, &DATA_CHECKED_AT_DATE})
    lists.strings.push_back(text);
  lists.editStrings = {&BLOCK_CALLSIGN, &MSFS_INSTALL_PATH};
  return lists;
}

void gf_loadParameters(const ParameterLists& lists) {
  gf_logLine(gf_banner(70, 0, true, false, "parameters"));
  {
    std::lock_guard lock(parametersMutex);
    pugi::xml_document doc;
    if (!lf_loadFile(doc)) {
      gf_logLine(parametersPath + " not found, default values taken:");
      doc.reset();
      pugi::xml_node root = doc.append_child("parameters");
      for (BoolParameter* p : lists.bools)
        p->addInitial(root);
      for (CheckBoxParameter* p : lists.checkboxes)
        p->addInitial(root);
      for (IntParameter* p : lists.ints)
        p->addInitial(root);
      for (EditIntParameter* p : lists.editInts)
        p->addInitial(root);
      for (StringParameter* p : lists.strings) {
        if (lf_isFolderParameter(p->key))
          p->value = p->defaultValue; // every setting takes its default; empty folders are not written
        else
          p->addInitial(root);
      }
      for (EditStringParameter* p : lists.editStrings)
        p->addInitial(root);
      gf_saveXml(doc, parametersFile);
    } else {
      gf_logLine(fmt::format("from \"{}\"", parametersPath));
      for (BoolParameter* p : lists.bools)
        if (!p->read(doc))
          lf_appendMissing(doc, p->key, lf_boolText(p->value));
      for (CheckBoxParameter* p : lists.checkboxes)
        if (!p->read(doc))
          lf_appendMissing(doc, p->key, lf_boolText(p->value));
      for (IntParameter* p : lists.ints)
        if (!p->read(doc, true))
          lf_appendMissing(doc, p->key, fmt::format("{}", p->value));
      for (EditIntParameter* p : lists.editInts)
        if (!p->read(doc, true))
          lf_appendMissing(doc, p->key, fmt::format("{}", p->value));
      for (StringParameter* p : lists.strings) {
        if (lf_isFolderParameter(p->key)) {
          // The result is not used: a missing folder is not appended, as the other strings are. A
          // stored one that is empty is taken out below.
          p->readFolder(doc);
          if (p->value.empty()) {
            if (pugi::xml_node entry = lf_findEntry(doc, p->key)) {
              // Removed from doc directly. lf_removeEntry would lock parametersMutex, which this
              // thread already holds, and would work on a document of its own that the save below
              // overwrites.
              entry.parent().remove_child(entry);
              gf_logLine(fmt::format("Parameter {} removed", p->key));
            }
          }
        } else if (!p->read(doc)) {
          lf_appendMissing(doc, p->key, p->value.get());
        }
      }
      for (EditStringParameter* p : lists.editStrings)
        if (!p->read(doc))
          lf_appendMissing(doc, p->key, p->value.get());
      gf_saveXml(doc, parametersFile);
    }
  }
  // The controls change through messages to the GUI thread, which may itself
  // be waiting for parametersMutex: only after the file is released.
  for (CheckBoxParameter* p : lists.checkboxes)
    lf_setCheckMark(*p);
  for (EditIntParameter* p : lists.editInts)
    p->showValue();
  for (EditStringParameter* p : lists.editStrings)
    p->showValue();
  // The 10 extra stars match the length of "parameters": the opening line has 34 + 1 + 10 + 1 + 34
  // = 80 characters, and this one 70 + 10 = 80.
  gf_logLine(gf_banner(70, 10, false, true, ""));
}

// The stored version decides. If it is empty, the running version is recorded and nothing else
// happens. If it is newer than the running one, it is replaced, again without clean-up. If it is
// older, it is replaced, and then obsolete entries go and some values are reset. Each save and
// removal locks parametersMutex, so the load must have released it.
void lf_updateParameterVersion() {
  const std::string running = programVersion.toString();
  const std::string storedText = PROGRAM_VERSION.value.get();
  if (storedText.empty()) {
    PROGRAM_VERSION.value = running;
    PROGRAM_VERSION.save();
    return;
  }
  const Version stored(storedText);
  if (stored != programVersion) {
    // Saved before the steps below, so the next run finds equal versions and does not repeat them.
    PROGRAM_VERSION.value = running;
    PROGRAM_VERSION.save();
  }
  if (!(stored < programVersion))
    return;

  gf_logLine(fmt::format("This is a version update from {} -> {}", stored.toString(), running));
  if (std::filesystem::exists(newInstallerPath))
    std::filesystem::remove(newInstallerPath); // throws filesystem_error on failure
  for (const char* key : obsoleteParameterKeys)
    Parameter(key).removeFromFile();
  MAX_FIT.set(MAX_FIT.value);
  MAX_FIT.save();
  DATA_CHECKED_AT_DATE.value = ""; // in memory only: today's data checks run again and save it
  // Unlike the date above, this reset is written to the file at once.
  LAST_EPOCH_TIME.set(0);
  LAST_EPOCH_TIME.save();
}

void gf_initParameters() {
  // The order matters: the version update compares the PROGRAM_VERSION just loaded, and the range
  // mirrors are filled from the loaded LATERAL_RANGE.
  gf_loadParameters(gf_parameterLists());
  lf_updateParameterVersion();
  gf_setLateralRange(LATERAL_RANGE.value);
}

void gf_setLateralRange(int32_t nm) {
  LATERAL_RANGE.set(nm);
  // Read back after set, which may have clamped nm, so that the mirrors follow the value kept.
  const int32_t range = LATERAL_RANGE.value;
  lateralRangeNm = range;
  // The two stores are separate, so a reader can briefly meet the new miles with the old metres.
  // The product fits an int32_t up to 1159548 nm.
  lateralRangeMetres = range * metresPerNm;
}

} // namespace twk

