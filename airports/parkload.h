#pragma once
// Loading the park airport: its parking file found through the lookup, read
// with its learned file laid over it, the stands numbered and their
// neighbours found, the quality factors of what is known of their
// occupancy, the parking share, the user's and the reserved stand, and the
// parking band filled in. Main loop only; the stands reach standList whole,
// under the park tables' guard, so the simulator link's walks never see
// them half read.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "traffic/parkstate.h"

namespace twk {

// Loads the park airport named by parkAirportCode into standList. Empty on
// success, else the text to show. A parking file without altitude
// (UserErrorException 65) or with a repeated stand id (94) is passed on.
std::string gf_loadParkAirport();

// Reads one parking file and its learned file into standList, which the
// caller has emptied; `factors` receives the quality factors. Empty on
// success, else the reason. What was read before a failure stays in
// standList.
std::string gf_readApf(const std::filesystem::path& path, int64_t& factors);

// Qf_soft in the high and Qf_real in the low half, each 0..100; -1 when the
// stands are empty or none has an option.
int64_t gf_qualityFactors();
int64_t gf_qualityFactors(const std::vector<Stand>& stands);

// Leaves out, each with a warning naming the file, every stand whose
// position, heading or radius is not a number in its range
// (gf_hasUsableNumbers): no distance to it means anything, so neither its
// neighbours nor a stand search could use it. Runs before the stands are
// numbered, so every number stays a stand's.
void lf_dropUnusableStands(std::vector<Stand>& stands, const std::filesystem::path& file);

// Numbers the stands 1..n in order and fills each stand's neighbours: two
// stands are next to each other when their radii together exceed 1.1 times
// their distance. The relation is symmetric and every neighbour number is a
// stand's. No stand has more than mostNeighbours neighbours.
inline constexpr std::size_t mostNeighbours = 256;
void lf_numberStands(std::vector<Stand>& stands);

} // namespace twk
