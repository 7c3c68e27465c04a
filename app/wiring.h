#pragma once
// The process start connects the layers: every interface through which a
// lower layer reaches a higher one is registered here, before any thread of
// a run starts.

namespace twk {

// Registers the exit request handler (the run control), the sink of the
// simulator link's manager messages (the traffic manager's inbox), the
// stand services of the simulator link and the parking services of the live
// aircraft manager (the park airport) and the livery
// answers of the similar-type builder (the livery catalogue) and the code
// scrambler of the daily date token (the reference data).
void gf_connectLayers();

// Under TWK_TEST=1 only: TWK_TEST_AIRPORT_FILE_DELAY_MS (a number of
// milliseconds) makes the add-on airport scan take that long more for each
// file with an airport section, as a scan of large scenery files does, so
// that a run of the program can be ended in the middle of its scan.
void gf_applyTestSettings();

} // namespace twk
