// Not built yet: no flight-plan folder is made and no plan is written.
#include "simlink/flightplan.h"

namespace twk {

bool gf_createFlightPlanFolder() { return true; }
bool gf_removeFlightPlanFolder() { return true; }
std::string gf_flightPlanFileName(std::uint32_t objectId) { return std::to_string(objectId) + ".pln"; }
bool gf_writeFlightPlan(const std::filesystem::path&, AircraftCategory, const std::string&, const std::string&)
{
    return false;
}

} // namespace twk
