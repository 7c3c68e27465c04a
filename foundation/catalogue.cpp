// The settings of the program with their defaults, ranges, control ids and
// the pixel rows of their controls in the main window.
#include "foundation/catalogue.h"

namespace twk {

// The arguments are key, default, control id and pixel row. Rows step by 28 pixels (119, 147, 175
// and so on), and controls sharing a row, such as the six boxes at 175, stand beside each other.
// No two controls in this file share an id, so a new one needs a number of its own.
CheckBoxParameter AEROWINX("AEROWINX", false, 32775, 231);
// gf_openLog reads this to write "MSFS 2020" or "MSFS 2024" in the first log line, so a stored
// value has to be loaded before the log is opened; otherwise the line names the default.
CheckBoxParameter MSFS_2020("MSFS_2020", true, 32790, 119);
CheckBoxParameter COLLISION_USER_AIR("COLLISION_USER_AIR", true, 32833, 315);
CheckBoxParameter COLLISION_USER_GND("COLLISION_USER_GND", true, 32834, 315);
CheckBoxParameter COLLISION_LIVE_PARKED_GND("COLLISION_LIVE_PARKED_GND", false, 32835, 315);
CheckBoxParameter SUPPRESS_STUB("SUPPRESS_STUB", true, 32800, 175);
CheckBoxParameter LOG("LOG", true, 32779, 175);
CheckBoxParameter ALWAYS_ON_TOP("ALWAYS_ON_TOP", false, 32771, 175);
CheckBoxParameter SCAN_LIVERIES("SCAN_LIVERIES", true, 32797, 175);
CheckBoxParameter LIG_AUTOMATIC("LIG_AUTOMATIC", true, 32798, 175);
CheckBoxParameter LIG_PRIORITIZE("LIG_PRIORITIZE", false, 32799, 175);
CheckBoxParameter SCAN_AIRPORTS("SCAN_AIRPORTS", true, 32802, 203);
CheckBoxParameter AFG_AUTOMATIC("AFG_AUTOMATIC", true, 32803, 203);
CheckBoxParameter LIGHT_AIRCRAFT("LIGHT_AIRCRAFT", true, 32809, 231);
CheckBoxParameter HELICOPTERS("HELICOPTERS", true, 32810, 231);
CheckBoxParameter HIGH_PERF_AIRCRAFT("HIGH_PERF_AIRCRAFT", true, 32811, 231);
CheckBoxParameter NAV_LIGHTS_WHILE_PARKED("NAV_LIGHTS_WHILE_PARKED", true, 32778, 203);
CheckBoxParameter AUTO_RANGE("AUTO_RANGE", true, 32819, 259);
CheckBoxParameter LEARN_SOFT("LEARN_SOFT", true, 32777, 203);
CheckBoxParameter PARK_SOFT("PARK_SOFT", true, 32850, 371);
CheckBoxParameter PARK_FAKE("PARK_FAKE", false, 32856, 371);
CheckBoxParameter WEEK("WEEK", false, 32852, 371);
CheckBoxParameter INITIAL_LOAD_ONLY("INITIAL_LOAD_ONLY", false, 32849, 371);
CheckBoxParameter GUID_CHANGES("GUID_CHANGES", true, 32773, 231);

// The range starts at -1 to admit the default, which lies outside the real percentages and so
// stays distinct from a chosen 0.
IntParameter CUSTOM_PARKING_PERCENTAGE("CUSTOM_PARKING_PERCENTAGE", -1, -1, 100);
// Negative positions are legal: on Windows a monitor left of or above the primary one has negative
// coordinates.
IntParameter MAIN_WINDOW_X("MAIN_WINDOW_X", 400, -30000, 30000);
IntParameter MAIN_WINDOW_Y("MAIN_WINDOW_Y", 20, -30000, 30000);
// The upper bound is the largest signed 32-bit number, so only negative values fall outside the
// range.
IntParameter LAST_EPOCH_TIME("LAST_EPOCH_TIME", 0, 0, 2147483647);
EditIntParameter MATCHING_DEPTH("MATCHING_DEPTH", 4, 1, 4, 32808, 231);
EditIntParameter LATERAL_RANGE("LATERAL_RANGE", 40, 2, 100, 32818, 259);
// Counts half-hours from 0. Its default and bounds are tied to those of MAX_FIT_FL, so change both
// together.
EditIntParameter MAX_FIT("MAX_FIT", 47, 0, 47, 32851, 371);
EditIntParameter MAX_LIVE("MAX_LIVE", 300, 6, 300, 32820, 259);
EditIntParameter AIRPORT_RANGE("AIRPORT_RANGE", 20, 8, 30, 32839, 343);
EditIntParameter AIRPORT_HEIGHT("AIRPORT_HEIGHT", 18000, 2000, 45000, 32840, 343);
EditIntParameter parking_percentage("parking_percentage", 30, 0, 100, 32848, 371);
// Default and bounds are gf_maxFitHours of MAX_FIT's: 47 * 0.5 + 0.5 = 24.0 and 0 * 0.5 + 0.5 =
// 0.5. A MAX_FIT of 23 shows as 12.0.
EditFloatParameter MAX_FIT_FL("MAX_FIT_FL", 24.0f, 0.5f, 24.0f, 32853, 371);

StringParameter PROGRAM_VERSION("PROGRAM_VERSION", "");
// Held as text, so no numeric range is given here as it is for the numbers above.
StringParameter PORT_NUMBER("PORT_NUMBER", "10747");
StringParameter lfolder0("lfolder0", "");
StringParameter lfolder1("lfolder1", "");
StringParameter lfolder2("lfolder2", "");
StringParameter lfolder3("lfolder3", "");
StringParameter lfolder4("lfolder4", "");
StringParameter lfolder5("lfolder5", "");
StringParameter lfolder6("lfolder6", "");
StringParameter lfolder7("lfolder7", "");
StringParameter lfolder8("lfolder8", "");
StringParameter lfolder9("lfolder9", "");
StringParameter afolder0("afolder0", "");
StringParameter afolder1("afolder1", "");
StringParameter afolder2("afolder2", "");
StringParameter afolder3("afolder3", "");
StringParameter afolder4("afolder4", "");
StringParameter afolder5("afolder5", "");
StringParameter afolder6("afolder6", "");
StringParameter afolder7("afolder7", "");
StringParameter afolder8("afolder8", "");
StringParameter afolder9("afolder9", "");
StringParameter PROGRAM_INSTALL_PATH("PROGRAM_INSTALL_PATH", "");
StringParameter ARCHIVE_VERSION("ARCHIVE_VERSION", "");
StringParameter DBASE_VERSION("DBASE_VERSION", "");
StringParameter AIG_VERSION("AIG_VERSION", "");
StringParameter DATA_CHECKED_AT_DATE("DATA_CHECKED_AT_DATE", "");
EditStringParameter BLOCK_CALLSIGN("BLOCK_CALLSIGN", "", 32828, 287);
EditStringParameter MSFS_INSTALL_PATH("MSFS_INSTALL_PATH", "", 32788, 119);
EditStringParameter MSFS_2024_INSTALL_PATH("MSFS_2024_INSTALL_PATH", "", 32789, 147);
EditStringParameter CALLSIGN_2_OBJECTID("CALLSIGN_2_OBJECTID", "", 32774, 287);

BoolParameter RANDOM("RANDOM", true);

// Button rows lie 2 pixels above the row of the controls they stand beside: 257 for 259, 285 for
// 287, 369 for 371.
ButtonParameter CHECK_VERSION_BUTTON("Check version", 32780, 257);
ButtonParameter UNBLOCK_BUTTON("Unblock", 32829, 285);
ButtonParameter REREAD_BUTTON("Re-read", 32838, 369);
ButtonParameter FLUSH_STATIC_BUTTON("Flush static", 32855, 369);

// Index i holds lfolder i, so loops can walk the folders in order. The extern declaration in the
// header gives this const array external linkage; without it the array would be private to this
// file.
const std::array<StringParameter*, 10> liveryFolderParameters = {
    &lfolder0, &lfolder1, &lfolder2, &lfolder3, &lfolder4,
    &lfolder5, &lfolder6, &lfolder7, &lfolder8, &lfolder9};
// The size 10 is repeated in the header and must change with it. A list with fewer entries than
// the size still compiles and leaves null pointers at the end.
const std::array<StringParameter*, 10> airportFolderParameters = {
    &afolder0, &afolder1, &afolder2, &afolder3, &afolder4,
    &afolder5, &afolder6, &afolder7, &afolder8, &afolder9};

} // namespace twk
