#pragma once
// The learned file laid over the park airport's stands at loading: the
// parking settings it stores replace the current ones, a handmade file
// replaces the stands altogether, and otherwise each learned stand is merged
// into the stand of its id and stands added by hand are appended. A learned
// file that cannot be loaded is copied aside (EDDF.xml to EDDF0.xml), so that
// the next save cannot destroy what it held.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "traffic/parkstate.h"

namespace twk {

// What the overlay asks of the application shell: the automatic lateral
// range, and emptying an option's edit box. Either may be empty; then that
// step does nothing.
struct LearnedOverlayServices {
    void (*applyAutoRange)() = nullptr;
    void (*clearEditText)(std::uint16_t controlId) = nullptr;
};
void gf_setLearnedOverlayServices(const LearnedOverlayServices& services);

// Lays the learned file over `stands`; `handmadeFile` tells whether it was a
// handmade file that replaced them. Everything is reported in the log and
// the message line; nothing is thrown. A failure leaves the stands as they
// were (settings read before it stay). A learned file outside the airports
// folder is not read.
void lf_readLearned(const std::filesystem::path& learnedPath, const std::string& baseAirportName,
                    std::vector<Stand>& stands, bool& handmadeFile);

// Merges one learned parkpos into the stand when the stand has that id: a
// learned radius and cargo flag, and the learned options the stand does not
// already hold. False, with nothing changed, for a stand of another id.
bool lf_mergeLearnedStand(const std::string& id, pugi::xml_node parkpos, Stand& stand);

// MAX_FIT = halfHours clamped to its range, and MAX_FIT_FL from it.
void lf_setMaxFit(std::int32_t halfHours);

// Where an unloadable learned file is copied: beside it, "0" added to the
// file name before its extension.
std::filesystem::path gf_learnedCopyPath(const std::filesystem::path& learnedPath);

} // namespace twk
