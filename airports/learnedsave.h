#pragma once
// The park airport's learned file: what was learned there (options, stand
// sizes, cargo flags) and the parking settings chosen there, written when
// the airport is unloaded and only when something changed. The file is
// written beside its target and renamed over it, so an unload cut short
// keeps the previous learned file whole.
#include <filesystem>

namespace twk {

// Saves the learned file when needed and marks the park airport unloaded.
// standList itself is left to the caller. A learned folder that cannot be
// made passes its file-system error on.
void gf_unloadParkAirport();

// Writes the park airport's learned file from standList (a file that is not
// handmade keeps only the learned options of each stand, and only the
// stands with something learned or added by hand; made-up options are never
// written) and reports the outcome in the message line and the log. The
// file goes where the load looks for it (lf_learnedPathOf of the parking
// file loaded), else into the learned folder of its publisher.
void gf_saveLearnedAirportFile();

} // namespace twk
