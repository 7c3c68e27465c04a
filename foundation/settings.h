#pragma once
// parameters.xml: loading every setting at the start of a run (with defaults
// for what is missing), saving one setting when it changes, the version
// update, and the entry helpers that other XML files with the same
// <parameter name= value=/> form use.
#include "foundation/parameters.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace twk {

// Serialises every read-and-rewrite of parameters.xml, so that no save is lost.
extern std::mutex parametersMutex;

// LATERAL_RANGE in nautical miles and in metres (1852 m per nm). The traffic
// readers read them while the main loop sets the range, hence atomics.
extern std::atomic<double> lateralRangeNm;
extern std::atomic<int32_t> lateralRangeMetres;

// The start-up lists, in load order (non-owning).
struct ParameterLists {
  std::vector<BoolParameter*> bools;
  std::vector<CheckBoxParameter*> checkboxes;
  std::vector<IntParameter*> ints;
  std::vector<EditIntParameter*> editInts;
  std::vector<StringParameter*> strings;
  std::vector<EditStringParameter*> editStrings;
};

// "/parameters/parameter[@name='KEY']"
std::string gf_parameterXPath(std::string_view key);
// A remembered livery or airport folder (key contains "lfolder" or "afolder").
bool lf_isFolderParameter(std::string_view key);

// Append <parameter name=key value=text/> as the node's last child; false when
// the node is neither a document nor an element.
bool gf_addXmlParameter(pugi::xml_node node, std::string_view key, std::string_view text);
bool gf_addXmlBoolParameter(pugi::xml_node node, std::string_view key, bool value);
bool gf_addXmlIntParameter(pugi::xml_node node, std::string_view key, int32_t value);
// The key's entry read as a bool / an integer (not clamped); empty when absent.
std::optional<bool> gf_getXmlBool(const pugi::xml_document& doc, std::string_view key);
std::optional<int32_t> gf_getXmlInt(const pugi::xml_document& doc, std::string_view key);

// The lists of the start of a run, built from the catalogue.
ParameterLists gf_parameterLists();
// Loads parameters.xml into the listed settings, or writes a new file of
// defaults when it cannot be loaded.
void gf_loadParameters(const ParameterLists& lists);
// Runs right after the load: records the running version and, when it is
// newer than the stored one, removes obsolete entries and resets a few values.
void lf_updateParameterVersion();
// Lists, load, version update and the range mirrors; at the start of every run.
void gf_initParameters();
// LATERAL_RANGE = nm clamped to its range, and its two mirrors. Nothing saved.
void gf_setLateralRange(int32_t nm);

} // namespace twk
