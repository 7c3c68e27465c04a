// The park airports list and airports\my_park_airports.txt.
#include "airports/parkairports.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "airports/services.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/status.h"
#include "foundation/strings.h"
#include "foundation/text.h"
#include "simlink/userdata.h"
#include "traffic/manager.h"

namespace twk {

namespace fs = std::filesystem;

LatLon parkAirportsSortPosition;
StandCheck parkStandCheck = &gf_readApfForGateCheck;

namespace {

// How far a reading of the file got.
enum class ListFile { missing, unreadable, read };

// The file's lines in UTF-8 without their line ends, whatever its encoding
// (ANSI, UTF-8 with or without a mark, UTF-16 either way) and line ends (LF
// or CR LF). A file that exists but cannot be opened or converted whole is
// unreadable; the lines read before the fault stay in lines.
ListFile lf_readListFile(std::vector<std::string>& lines)
{
    std::error_code ec;
    if (!fs::exists(parkAirportsListPath, ec))
        return ListFile::missing;
    const TextEncoding encoding = gf_detectEncoding(parkAirportsListPath);
    if (encoding == TextEncoding::none_found)
        return ListFile::unreadable;
    return gf_readLinesByEncoding(encoding, parkAirportsListPath, lines) ? ListFile::read : ListFile::unreadable;
}

// The comma fields of a line, each trimmed; blanks at the line's end do not
// make a trailing comma a field of its own.
std::vector<std::string> lf_fields(const std::string& line)
{
    return gf_splitComma(gf_trim(line));
}

const char* lf_plural(std::size_t count)
{
    return count > 1 ? "s" : "";
}

// The line recorded for an airport: the code, and a comma and the stand
// when there is one.
std::string lf_newLine(const ParkAirport& entry)
{
    return entry.stand.empty() ? entry.code : entry.code + "," + entry.stand;
}

} // namespace

bool lf_isParkAirport(const std::string& code)
{
    const auto tables = gf_lockParkTables();
    return std::any_of(parkAirportList.begin(), parkAirportList.end(),
                       [&](const ParkAirport& entry) { return entry.code == code; });
}

void lf_parseParkAirportLine(const std::string& line, bool& success)
{
    const std::vector<std::string> fields = lf_fields(line);
    if (fields.empty())
        return;
    if (fields.size() > 2) {
        gf_logWarning(fmt::format("{}:{} wrong syntax, skipped", parkAirportsFileName, line));
        return;
    }
    const std::string& code = fields[0];
    const std::optional<Airport> airport = gf_findAirport(code);
    if (!airport) {
        gf_showMessage(fmt::format("airport {} is unknown", code), true);
        success = false;
        return;
    }
    const auto tables = gf_lockParkTables();
    if (lf_isParkAirport(code)) {
        gf_logWarning(fmt::format("{}:{} double, skipped", parkAirportsFileName, code));
        return;
    }
    const std::string stand = fields.size() == 2 ? fields[1] : std::string();
    if (!stand.empty() && (parkStandCheck == nullptr || !parkStandCheck(code, stand))) {
        gf_showMessage(fmt::format("{} stand {} is unknown", code, stand), true);
        success = false;
    }
    parkAirportList.push_back({code, stand, LatLon{airport->lat, airport->lon}, 0.0});
}

void lf_addThirdPartyParkAirports()
{
    const auto tables = gf_lockParkTables();
    // Nothing to add without the folder; any other fault of the listing
    // passes on.
    std::error_code missing;
    if (!fs::is_directory(myThirdpartyFolder, missing))
        return;
    std::size_t added = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(myThirdpartyFolder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string code = entry.path().stem().string();
        if (lf_isParkAirport(code))
            continue;
        const std::optional<Airport> airport = gf_findAirport(code);
        if (!airport)
            continue;
        parkAirportList.push_back({code, std::string(), LatLon{airport->lat, airport->lon}, 0.0});
        ++added;
    }
    if (added > 0)
        gf_logLine(fmt::format("{} park airport{} added from \"{}\"", added, lf_plural(added),
                               myThirdpartyFolder.string()));
}

bool gf_sortParkAirports(bool force)
{
    const LatLon user{userAircraft.latitude, userAircraft.longitude};
    const auto tables = gf_lockParkTables();
    if (!force && user == parkAirportsSortPosition)
        return false;
    parkAirportsSortPosition = user;
    for (ParkAirport& entry : parkAirportList)
        entry.distance = gf_distanceNm(entry.position, user);
    parkAirportList.sort([](const ParkAirport& a, const ParkAirport& b) { return a.distance < b.distance; });
    return true;
}

bool gf_readParkAirports(bool)
{
    bool success = true;
    {
        // The whole reading under the guard: the simulator link's thread
        // sees the old list or the new one, and its rewrite of the file
        // falls before or after the reading.
        const auto tables = gf_lockParkTables();
        parkAirportList.clear();
        std::vector<std::string> lines;
        if (lf_readListFile(lines) == ListFile::missing)
            gf_logLine(parkAirportsListPath.string() + " not found");
        // An unreadable file has said so; the lines before its fault count.
        for (const std::string& line : lines)
            lf_parseParkAirportLine(line, success);

        const std::size_t count = parkAirportList.size();
        if (count > 0)
            gf_logLine(fmt::format("{} park airport{} read from \"{}\"", count, lf_plural(count),
                                   parkAirportsFileName));
        if (count > manyParkAirports)
            gf_showMessage(fmt::format("Warning: There are a lot of airports ({}) in {}, that will cost TRWK much "
                                       "cpu time, and may give stutters",
                                       count, parkAirportsFileName),
                           true);
        lf_addThirdPartyParkAirports();
        // A new list has no distances yet, whether the user moved or not.
        gf_sortParkAirports(true);
    }
    mainWindow.parkAirportsListOk.store(success);
    // The mark colours the "Airport parking:" label of the parameter band.
    mainWindow.invalidateParameters();
    return success;
}

void gf_saveUserStand()
{
    const auto tables = gf_lockParkTables();
    if (parkAirportList.empty())
        return;
    const ParkAirport& first = parkAirportList.front();

    std::vector<std::string> lines;
    const ListFile file = lf_readListFile(lines);
    if (file == ListFile::unreadable)
        return; // writing back what could be read would lose the rest
    if (file == ListFile::read) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& text) {
            const std::vector<std::string> fields = lf_fields(text);
            return !fields.empty() && fields[0] == first.code;
        });
        if (line != lines.end()) {
            *line = fmt::format("{},{}", first.code, first.stand);
            lf_logFlush(fmt::format("{}:{},{} updated stand", parkAirportsFileName, first.code, first.stand));
        } else {
            const std::string added = lf_newLine(first);
            lines.insert(lines.begin(), added);
            gf_logLine(fmt::format("{}:{} new entry", parkAirportsFileName, added));
        }
    } else {
        const std::string added = lf_newLine(first);
        lines.push_back(added);
        gf_logLine(fmt::format("{} created with {}", parkAirportsFileName, added));
    }
    std::sort(lines.begin(), lines.end());
    // Beside the file and renamed over it: a failed write leaves the old file.
    gf_writeLines(lines, parkAirportsListPath);
}

void gf_keepUserStand(const std::string& standId)
{
    if (standId.empty())
        return;
    const auto tables = gf_lockParkTables();
    if (parkAirportList.empty())
        return;
    ParkAirport& first = parkAirportList.front();
    // The main loop may set the code meanwhile; it does so under the
    // painter's lock.
    if (first.code != gf_parkAirportShown().code || first.stand == standId)
        return;
    first.stand = standId;
    gf_saveUserStand();
}

void gf_keepLoadedAirportStand(const std::string& standId)
{
    const auto tables = gf_lockParkTables();
    if (!parkAirportList.empty() && parkAirportList.front().code == parkAirportCode) {
        ParkAirport& first = parkAirportList.front();
        if (standId.empty() || standId == first.stand)
            return;
        first.stand = standId;
    } else {
        parkAirportList.push_front({parkAirportCode, standId, parkAirportPosition, 0.0});
    }
    gf_saveUserStand();
}

std::string gf_firstParkAirportStand()
{
    const auto tables = gf_lockParkTables();
    return parkAirportList.empty() ? std::string() : parkAirportList.front().stand;
}

bool gf_rereadParkAirports(bool resort, std::string& text)
{
    if (!gf_readParkAirports(resort))
        return false;
    bool firstIsParkAirport = false;
    std::string reserved;
    {
        const auto tables = gf_lockParkTables();
        if (!parkAirportList.empty() && !parkAirportCode.empty() && parkAirportList.front().code == parkAirportCode) {
            firstIsParkAirport = true;
            reserved = parkAirportList.front().stand;
        }
    }
    // A stand cleared in the file is not followed: the old one stays
    // reserved until the park airport is loaded again.
    if (resort && userOnGroundKnown.load() && !staticParkingActive.load() && firstIsParkAirport
        && gf_userStandName().empty() && !reserved.empty() && reserved != reservedStandId) {
        const std::string previous = reservedStandId;
        text = fmt::format("reserved stand changed from \"{}\" to \"{}\"", previous, reserved);
        if (!previous.empty()) {
            const StandIterator old = gf_findStandById(previous);
            if (old != standList.end())
                old->reserved = false;
        }
        gf_setReservedStandId(reserved);
        gf_clearReservedStand();
        const StandIterator now = gf_findStandById(reserved);
        if (now != standList.end())
            now->reserved = true;
        mainWindow.invalidateParking();
    }
    if (text.empty())
        text = "park airports and stands are okay";
    return true;
}

} // namespace twk
