// The settings catalogue: control ids, start-up lists.
#include "foundation/catalogue.h"
#include "foundation/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace twk;

namespace {

// Kept by hand: a new control has to be added here and to the expected count, or the id checks
// below don't cover it.
std::vector<const ParameterControl*> allControls() {
  return {&AEROWINX, &MSFS_2020, &COLLISION_USER_AIR, &COLLISION_USER_GND, &COLLISION_LIVE_PARKED_GND,
          &SUPPRESS_STUB, &LOG, &ALWAYS_ON_TOP, &SCAN_LIVERIES, &LIG_AUTOMATIC, &LIG_PRIORITIZE,
          &SCAN_AIRPORTS, &AFG_AUTOMATIC, &LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT,
          &NAV_LIGHTS_WHILE_PARKED, &AUTO_RANGE, &LEARN_SOFT, &PARK_SOFT, &PARK_FAKE, &WEEK,
          &INITIAL_LOAD_ONLY, &GUID_CHANGES, &MATCHING_DEPTH, &LATERAL_RANGE, &MAX_FIT, &MAX_LIVE,
          &AIRPORT_RANGE, &AIRPORT_HEIGHT, &parking_percentage, &MAX_FIT_FL, &BLOCK_CALLSIGN,
          &MSFS_INSTALL_PATH, &MSFS_2024_INSTALL_PATH, &CALLSIGN_2_OBJECTID, &CHECK_VERSION_BUTTON,
          &UNBLOCK_BUTTON, &REREAD_BUTTON, &FLUSH_STATIC_BUTTON};
}

} // namespace

TEST(Catalogue, FortyDistinctControlIdsInTheProgramRange) {
  const auto controls = allControls();
  ASSERT_EQ(controls.size(), 40u);
  std::set<uint16_t> ids;
  for (const ParameterControl* c : controls) {
    EXPECT_GE(c->controlId, 32771);
    EXPECT_LE(c->controlId, 32856);
    // insert reports false in second when the id is already in the set, so a duplicate fails here
    // and prints its number.
    EXPECT_TRUE(ids.insert(c->controlId).second) << c->controlId;
    // Before a window exists, a control holds neither a handle nor a saved window procedure.
    EXPECT_EQ(c->hwnd, nullptr);
    EXPECT_EQ(c->oldProc, nullptr);
  }
}

TEST(Catalogue, StartUpListsHoldEveryStoredSettingOnce) {
  const ParameterLists lists = gf_parameterLists();
  EXPECT_EQ(lists.bools.size(), 2u);
  EXPECT_EQ(lists.checkboxes.size(), 24u);
  EXPECT_EQ(lists.ints.size(), 4u);
  EXPECT_EQ(lists.editInts.size(), 6u);
  EXPECT_EQ(lists.strings.size(), 27u);
  EXPECT_EQ(lists.editStrings.size(), 2u);

  // A multiset keeps repeated keys, so a setting listed twice, in one list or across two, shows up
  // as a count of 2.
  std::multiset<std::string> keys;
  for (auto* p : lists.bools) keys.insert(p->key);
  for (auto* p : lists.checkboxes) keys.insert(p->key);
  for (auto* p : lists.ints) keys.insert(p->key);
  for (auto* p : lists.editInts) keys.insert(p->key);
  for (auto* p : lists.strings) keys.insert(p->key);
  for (auto* p : lists.editStrings) keys.insert(p->key);
  // COLLISION_LIVE_PARKED_GND is the one key expected twice; any other repeated key fails.
  for (const std::string& key : keys)
    EXPECT_EQ(keys.count(key), key == "COLLISION_LIVE_PARKED_GND" ? 2u : 1u) << key;
  // These settings must stay out of the start-up lists, as must the obsolete keys checked after
  // them.
  for (const char* never : {"MSFS_2024_INSTALL_PATH", "CALLSIGN_2_OBJECTID", "parking_percentage", "MAX_FIT_FL"})
    EXPECT_EQ(keys.count(never), 0u) << never;
  for (const char* obsolete : obsoleteParameterKeys)
    EXPECT_EQ(keys.count(obsolete), 0u) << obsolete;
}

TEST(Catalogue, DefaultsLieInTheirRanges) {
  const ParameterLists lists = gf_parameterLists();
  // Both integer lists are gathered as base pointers so that one loop can check them.
  std::vector<const IntParameter*> ints(lists.ints.begin(), lists.ints.end());
  ints.insert(ints.end(), lists.editInts.begin(), lists.editInts.end());
  // It is in none of the start-up lists, so it has to be added by hand to get its range checked.
  ints.push_back(&parking_percentage);
  for (const IntParameter* p : ints) {
    EXPECT_GE(p->defaultValue, p->min) << p->key;
    EXPECT_LE(p->defaultValue, p->max) << p->key;
  }
  // MAX_FIT_FL is checked apart from the loop, as its values are floats and not integers.
  EXPECT_GE(MAX_FIT_FL.defaultValue, MAX_FIT_FL.min);
  EXPECT_LE(MAX_FIT_FL.defaultValue, MAX_FIT_FL.max);
  // The float box shows MAX_FIT in hours.
  EXPECT_FLOAT_EQ(MAX_FIT.defaultValue * 0.5f + 0.5f, MAX_FIT_FL.defaultValue);
  EXPECT_FLOAT_EQ(MAX_FIT.min * 0.5f + 0.5f, MAX_FIT_FL.min);
}

TEST(Catalogue, MaxFitInHours) {
  // The stored number counts half hours from zero, so hours are (n + 1) / 2: 0 gives 0.5, 1 gives
  // 1.0 and 47 gives 24.0.
  const std::pair<int32_t, float> cases[] = {{47, 24.0f}, {0, 0.5f}, {1, 1.0f}, {46, 23.5f}};
  for (const auto& [halfHours, hours] : cases)
    EXPECT_FLOAT_EQ(gf_maxFitHours(halfHours), hours) << halfHours;
  // Default and both ends must convert exactly onto the float box's own values, so changing a
  // limit of one setting means changing the other.
  EXPECT_FLOAT_EQ(gf_maxFitHours(MAX_FIT.defaultValue), MAX_FIT_FL.defaultValue);
  EXPECT_FLOAT_EQ(gf_maxFitHours(MAX_FIT.min), MAX_FIT_FL.min);
  EXPECT_FLOAT_EQ(gf_maxFitHours(MAX_FIT.max), MAX_FIT_FL.max);
}
