#pragma once
// The add-on airport scan of the start-up: walks the simulator's package
// folders (or the folders the user names) for BGL scenery files with an
// airport section and reads each in a task of its own, which links the
// airport to its archived parking file or generates one. At the end it
// writes output\info\AirportsScanLog.txt and copies the generated files of
// third-party airports that are worth learning offline into
// TO_BE_LEARNED_OFFLINE.
//
// The scan runs on the start-up thread. The tasks of a folder walk, one per
// BGL file, run on threads of the walk's own, at most maxTasks of them (the
// task throttle counts the files with an airport section while they are
// read), and each task's scan-log lines are kept together and added to the
// log in the walk's order, so the log reads the same whatever order the
// tasks end in. Every task has ended before the scan log is written.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/folders.h"
#include "traffic/parkstate.h"

namespace twk {

// Where the offline-learning request asks the user to mail the zipped
// TO_BE_LEARNED_OFFLINE folder.
inline constexpr std::string_view offlineLearningAddress = "offline-learning@tarnwick.invalid";

// TO_BE_LEARNED_OFFLINE, in the working folder.
inline const std::filesystem::path& toBeLearnedFolder = learnOfflineFolder;

// The files the last scan copied into toBeLearnedFolder; the main window
// shows the count.
inline std::atomic<int32_t>& offlineCopies = tbloFileCount;

// The scan: the folders given, and with useSimulatorFolders the simulator's
// Official folder (MSFS 2020 only) and its Community folder appended to
// them. True when a link or a generated airport file exists since the
// program started. A file-system error outside the folder walks (the
// offline-learning copies and their folder) leaves it.
bool gf_scanAirports(bool useSimulatorFolders, std::vector<std::string>& folders);

// One folder of the scan: nothing for an empty text, a message (also
// logged) for a folder that does not exist or is no folder, else its walk.
void lf_scanFolderChecked(const std::string& folder);

// The walk of one folder with its file tasks. It returns only when every
// task it started has ended; the problems of its entries and tasks go to
// the scan log.
void lf_scanFolder(const std::filesystem::path& folder);

// Whether the walk stays out of the path (and below it): 250 characters or
// more, or one of the words of packages that hold no airports, compared
// with their letter case.
bool lf_isExcludedPath(const std::string& path);

// ".BGL" and ".bgl"; no other spelling.
bool lf_isBglFile(const std::string& extension);

// Whether a BGL file is passed over although it may hold an airport section:
// static aircraft, airport updates and heliport collections.
bool lf_isSkippedBglPath(const std::string& path);

// The codes of the generated files in airports\my_thirdparty (not its
// subfolders): names of four characters with the extension .xml in any
// letter case, in directory order. Empty when the folder does not exist.
std::vector<std::string> gf_listThirdPartyAirportCodes();

// For tests: called on each task's thread before its body and after it
// (also when it throws), for the files with an airport section, with the
// task's place among the BGL files the walk handed over and its file. What they write to the scan log counts as the task's own.
// With them a test sees which files get a task and makes the tasks end in an
// order of its choosing.
struct AirportScanTaskHooks {
    std::function<void(std::size_t launchIndex, const std::filesystem::path& bglFile)> started;
    std::function<void(std::size_t launchIndex, const std::filesystem::path& bglFile)> ended;
};
// Empty hooks restore the plain tasks. Set only while no walk runs.
void lf_setAirportScanTaskHooks(AirportScanTaskHooks hooks);

} // namespace twk
