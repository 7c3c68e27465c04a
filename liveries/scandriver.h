#pragma once
// The steps of a livery scan around the folder walks: which folders are
// walked and with which number, the corrections from the registration
// table, the folder priority and the removal of repeated records.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "liveries/scanned.h"

namespace twk {

// What the folders of one scan count, from folder to folder.
struct LiveryScanCounters {
    int folderNo = 0;              // of the last existing folder; 1..10
    std::int64_t total = 0;        // records added by all folders
    std::int64_t previousSize = 0; // of liveryList after the last folder walked
};

// The traffic packages of the Community folder (one level, in the order
// listed), appended to found; a package that passes two tests twice. An
// error of the listing is raised.
void lf_findTrafficPackages(const std::filesystem::path& community, std::vector<std::string>& found);

// One folder text of the scan: skipped with a line when empty, missing or no
// folder; otherwise numbered, walked and its count logged.
void lf_scanLiveryFolder(const std::string& folder, LiveryScanCounters& counters);

// The cargo flag, airline and type that the registration table gives the
// record's atcid, each change reported to dbaseConversions.
void lf_applyDbaseRegistration(LiveryData& livery);

// Removes the records whose airline and type a lower-numbered folder has
// too (each reported to skippedOnPriority); the number removed.
std::size_t lf_skipOnPriority();

// On the sorted liveryList: removes each record that equals one kept before
// it in title, airline, type, atcid and cargo; the number removed.
std::size_t lf_removeDuplicateLiveries();

} // namespace twk
