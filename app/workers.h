#pragma once
// The worker start, the last step of the start-up thread: the traffic
// manager, the simulator link, the wait for a running flight and the user
// aircraft, the park airports, the RealTraffic link, the two UDP readers, the
// wait for the first traffic, the park airport and last mainLoop. Every wait
// ends when an exit is requested.
namespace twk {

// Returns when mainLoop has been started, when the run is being ended, or
// after a failure (which ends the run with SYSTEM_ERROR).
void lf_startWorkers();
// True when a flight runs and the user aircraft's position is known; false
// when an exit is in progress or the user closed the program.
bool lf_waitForUserAircraft();

// The UDP ports of the readers: TWK_WEATHER_PORT and TWK_TRAFFIC_PORT from
// the environment when they hold a port number, else weatherPort and
// trafficPort (traffic/readers.h).
int gf_weatherReaderPort();
int gf_trafficReaderPort();

} // namespace twk
