#pragma once
// Flight-plan files: every live AI aircraft the simulator has created is
// handed a small AceXML flight plan with its departure and destination, in a
// folder of the program's own named after the object id. The folder is made
// at the start of a run and removed at its end.
#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/folders.h" // flightPlanFolder
#include "refdata/dbase.h"

namespace twk {

// Creates the folder (and appDataFolder) when missing; whether it exists.
// File-system errors are thrown to the caller.
bool gf_createFlightPlanFolder();
// Removes the folder with everything in it; whether it is gone. Errors are
// logged as "gf_removeFlightPlanFolder: {}".
bool gf_removeFlightPlanFolder();
// "{}.pln" of the object id.
std::string gf_flightPlanFileName(std::uint32_t objectId);
// Writes the eight CR LF lines of the plan (IFR for Buzjets, Large and
// Heavy, else VFR), replacing an existing file; false when it cannot be
// opened. The texts come from the network and are written XML-escaped.
bool gf_writeFlightPlan(const std::filesystem::path& path, AircraftCategory category, const std::string& origin,
                        const std::string& destination);

} // namespace twk
