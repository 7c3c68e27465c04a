/*
 * Empty bodies let the flight-plan folder calls link and do nothing.
 */
#include "simlink/seams.h"

namespace twk {

void gf_createFlightPlanFolder() {}
void gf_removeFlightPlanFolder() {}

} // namespace twk
