#pragma once
// Every setting of the program, one global object named by its key.
// Defaults, ranges, control ids and rows are fixed in catalogue.cpp.
#include "foundation/parameters.h"

#include <array>
#include <cstdint>

namespace twk {

// Checkboxes, in the order of their start-up list.
extern CheckBoxParameter AEROWINX;
extern CheckBoxParameter MSFS_2020;
extern CheckBoxParameter COLLISION_USER_AIR;
extern CheckBoxParameter COLLISION_USER_GND;
extern CheckBoxParameter COLLISION_LIVE_PARKED_GND;
extern CheckBoxParameter SUPPRESS_STUB;
extern CheckBoxParameter LOG;
extern CheckBoxParameter ALWAYS_ON_TOP;
extern CheckBoxParameter SCAN_LIVERIES;
extern CheckBoxParameter LIG_AUTOMATIC;
extern CheckBoxParameter LIG_PRIORITIZE;
extern CheckBoxParameter SCAN_AIRPORTS;
extern CheckBoxParameter AFG_AUTOMATIC;
extern CheckBoxParameter LIGHT_AIRCRAFT;
extern CheckBoxParameter HELICOPTERS;
extern CheckBoxParameter HIGH_PERF_AIRCRAFT;
extern CheckBoxParameter NAV_LIGHTS_WHILE_PARKED;
extern CheckBoxParameter AUTO_RANGE;
extern CheckBoxParameter LEARN_SOFT;
extern CheckBoxParameter PARK_SOFT;
extern CheckBoxParameter PARK_FAKE;
extern CheckBoxParameter WEEK;
extern CheckBoxParameter INITIAL_LOAD_ONLY;
extern CheckBoxParameter GUID_CHANGES;

// Numbers.
extern IntParameter CUSTOM_PARKING_PERCENTAGE;
extern IntParameter MAIN_WINDOW_X;
extern IntParameter MAIN_WINDOW_Y;
extern IntParameter LAST_EPOCH_TIME;
extern EditIntParameter MATCHING_DEPTH;
extern EditIntParameter LATERAL_RANGE;
extern EditIntParameter MAX_FIT; // its edit box is never created; the user edits MAX_FIT_FL
extern EditIntParameter MAX_LIVE;
extern EditIntParameter AIRPORT_RANGE;
extern EditIntParameter AIRPORT_HEIGHT;
extern EditIntParameter parking_percentage; // per park airport, never in parameters.xml
extern EditFloatParameter MAX_FIT_FL;       // MAX_FIT * 0.5 + 0.5 hours

// Texts.
extern StringParameter PROGRAM_VERSION;
extern StringParameter PORT_NUMBER;
extern StringParameter lfolder0;
extern StringParameter lfolder1;
extern StringParameter lfolder2;
extern StringParameter lfolder3;
extern StringParameter lfolder4;
extern StringParameter lfolder5;
extern StringParameter lfolder6;
extern StringParameter lfolder7;
extern StringParameter lfolder8;
extern StringParameter lfolder9;
extern StringParameter afolder0;
extern StringParameter afolder1;
extern StringParameter afolder2;
extern StringParameter afolder3;
extern StringParameter afolder4;
extern StringParameter afolder5;
extern StringParameter afolder6;
extern StringParameter afolder7;
extern StringParameter afolder8;
extern StringParameter afolder9;
extern StringParameter PROGRAM_INSTALL_PATH;
extern StringParameter ARCHIVE_VERSION;
extern StringParameter DBASE_VERSION;
extern StringParameter AIG_VERSION;
extern StringParameter DATA_CHECKED_AT_DATE;
extern EditStringParameter BLOCK_CALLSIGN;
extern EditStringParameter MSFS_INSTALL_PATH;
extern EditStringParameter MSFS_2024_INSTALL_PATH; // saved when set, never read at start
extern EditStringParameter CALLSIGN_2_OBJECTID;    // never saved

// Bool without a control.
extern BoolParameter RANDOM;

// Buttons; the key is the caption.
extern ButtonParameter CHECK_VERSION_BUTTON; // "Check version"
extern ButtonParameter UNBLOCK_BUTTON;       // "Unblock"
extern ButtonParameter REREAD_BUTTON;        // "Re-read"
extern ButtonParameter FLUSH_STATIC_BUTTON;  // "Flush static"

// The remembered folders in their order (lfolder0..9, afolder0..9).
extern const std::array<StringParameter*, 10> liveryFolderParameters;
extern const std::array<StringParameter*, 10> airportFolderParameters;

// MAX_FIT (half-hours) in hours, as MAX_FIT_FL shows it: 47 gives 24.0, 0 gives 0.5.
// Whoever changes MAX_FIT sets MAX_FIT_FL from it with this rule.
inline constexpr float gf_maxFitHours(int32_t maxFit) {
  return static_cast<float>(maxFit) * 0.5f + 0.5f;
}

// Keys that the version update removes from parameters.xml, in this order.
inline constexpr std::array<const char*, 7> obsoleteParameterKeys = {
    "TIME_COMPRESSION_CHECK", "SECONDS_DELAY",    "FLIGHTPLANS_FOLDER", "CALLSIGN_OBJECTID",
    "DESTINATION_AIRPORT",    "DESTINATION_GATE", "MAX_FIT_WEEK"};

} // namespace twk
