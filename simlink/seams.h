#pragma once
// Calls into the flight-plan files, which are not here yet; simlink/seams.cpp
// gives each the least behaviour that keeps a run sound.

namespace twk {

void gf_createFlightPlanFolder();
void gf_removeFlightPlanFolder();

} // namespace twk
