#pragma once
// The park airport's choice and lifecycle: the park-airport controller that
// the main loop runs every 16 s. Without a park airport it looks for one (on
// the ground the nearest airport within 5 nm that has a parking file, in the
// air the nearest park airport within AIRPORT_RANGE and AIRPORT_HEIGHT);
// a chosen airport is loaded at the next run and its first static parking
// calculation made; in the air the airport is given up once it is out of
// sight or another park airport is nearer. The traffic receiver's ground
// gate follows the choice. Main loop only (its first run on the start-up
// thread, before the main loop exists).
#include <string>

#include "foundation/geometry.h"

namespace twk {

// One run of the controller.
void gf_controlParkAirport(bool showStatus);
// Chooses a park airport when there is none.
void lf_searchParkAirport(const LatLon& position, bool showStatus);
// Gives up the park airport when it is out of sight or another one is nearer.
void lf_checkParkAirportInSight(const LatLon& position);
// Makes the airport of that code the park airport; false when the airports
// list does not know the code.
bool lf_setParkAirport(const std::string& code);
// Locks the parking controls and starts collecting callsigns for the first
// calculation.
void lf_startStaticCalculation(bool showStatus);
// Unloads and forgets the park airport.
void lf_clearParkAirport();
// Removes every parked aircraft, then clears the park airport.
void lf_removeAllParked();

} // namespace twk
