#pragma once
// The numbering of the [fltsim.N] sections of one aircraft.cfg: 0 to n-1,
// each once, in any order. A file numbered otherwise gives no livery.
#include <filesystem>
#include <string>
#include <vector>

namespace twk {

// False when the file is to be skipped: a header number that does not fit an
// int (a warning), or a number missing or repeated in 0..n-1 (reported to
// invalidAircraftCfgFiles). A file without any header is listed in
// noFltsimSectionFiles and passes.
bool lf_checkFltsimNumbers(const std::vector<std::string>& lines, const std::filesystem::path& cfg);

} // namespace twk
