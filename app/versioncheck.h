#pragma once
// The "Check version" command's four version fetches run on a worker of
// their own, so the window stays responsive while a server is slow. The
// worker shows what it found in the message line; the program joins it at
// its end, after its downloads have been abandoned.
#include <functional>
#include <string>

namespace twk {

// What the worker asks: the newer versions of the program and its data as
// one text, empty when everything is up to date (gf_newVersionsText).
using VersionsFetch = std::function<std::string()>;
// Tests give a fetch of their own; an empty one puts gf_newVersionsText back.
// A check under way keeps the fetch it started with.
void gf_setVersionsFetch(VersionsFetch fetch);

// Starts a check and returns at once. False, and nothing started, while the
// check started before still runs: its answer is still to come.
bool gf_startVersionCheck();
// A started check has not shown its answer yet.
bool gf_versionCheckRunning();
// Waits for a started check to end (at the end of the program, and tests).
void gf_joinVersionCheck();

} // namespace twk
