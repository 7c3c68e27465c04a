#pragma once
// The park airports list: airports\my_park_airports.txt, one airport a line,
// optionally with the user's reserved stand there ("EDDF" or "EDDF,A12"),
// read into parkAirportList together with the airports that have a parking
// file in airports\my_thirdparty, kept sorted by distance to the user, read
// again on the "Re-read" button and written back when the user's stand at
// the park airport changes.
//
// The list and the file are shared with the simulator link's thread, which
// records the user's stand (gf_keepUserStand): every function here holds
// parkTablesMutex (traffic/parkstate.h) for the whole of its work on them.
#include <string>

#include "foundation/geometry.h"
#include "traffic/parkstate.h"

namespace twk {

// The file's name in the log lines and messages.
inline constexpr const char* parkAirportsFileName = "my_park_airports.txt";
// More entries than this are warned about: the reading and the sorting are
// quadratic and linear in them.
inline constexpr std::size_t manyParkAirports = 3000;

// The user position of the last sort; (0, 0) before the first.
extern LatLon parkAirportsSortPosition;

// Whether the airport's parking file holds a stand with that id. The
// reading asks it for every line that names a stand; it is the parking-file
// lookup's gate check unless a test puts another in its place.
using StandCheck = bool (*)(const std::string& code, const std::string& standId);
extern StandCheck parkStandCheck;

// Reads the file into a new parkAirportList, adds the airports of
// airports\my_thirdparty and sorts the list by distance to the user. False
// when a line named an unknown airport or an unknown stand; the status
// band's mark (mainWindow.parkAirportsListOk) shows the result. A file
// system error while listing airports\my_thirdparty is passed on. The new
// list is always sorted; resort is kept for the callers' sake (the re-read
// follows a changed reserved stand only with it).
bool gf_readParkAirports(bool resort);
// One line of the file: appended to parkAirportList when it names a known
// airport not yet listed. success becomes false for an unknown airport or
// stand.
void lf_parseParkAirportLine(const std::string& line, bool& success);
// Whether an entry of parkAirportList has exactly that code.
bool lf_isParkAirport(const std::string& code);
// Appends the known airports named by the files of airports\my_thirdparty
// (CODE.xml, CODE.txt) that are not listed yet.
void lf_addThirdPartyParkAirports();
// Sets every entry's distance to the user aircraft and sorts the list by it,
// nearest first, equal distances in their order; only when forced or when the
// user has moved since the last sort. True when it sorted.
bool gf_sortParkAirports(bool force);

// Writes the first entry's stand into the file: its line becomes
// "CODE,STAND", or a new line is added (and the file created when missing);
// the lines are written sorted, beside the file and renamed over it, so a
// failed write leaves the file as it was. Needs a list whose first entry is
// the park airport. Main loop (loading) and SimClient thread.
void gf_saveUserStand();
// The stand the simulator link found under the user aircraft: when the first
// park airport is the current one and its stand differs, that entry's stand
// becomes this one and is recorded (gf_saveUserStand). SimClient thread.
void gf_keepUserStand(const std::string& standId);
// The park airport just loaded keeps the stand under the user (may be empty):
// when it is the list's first entry, that entry takes a non-empty stand that
// differs; otherwise it is put at the front with it. Either change is
// recorded (gf_saveUserStand). Main loop.
void gf_keepLoadedAirportStand(const std::string& standId);
// The first entry's stand, or an empty text when the list is empty.
std::string gf_firstParkAirportStand();

// Re-reads the list and, with resort, follows a changed reserved stand of the
// loaded park airport while the user stands at no stand. text receives what
// to show: the change, or "park airports and stands are okay". False, and
// text left alone, when the reading failed.
bool gf_rereadParkAirports(bool resort, std::string& text);

} // namespace twk
