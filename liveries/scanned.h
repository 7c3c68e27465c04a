#pragma once
// The installed liveries as the last scan found them: one record per livery
// and airline code, and output\LiveriesScanned.xml, which keeps them from one
// run to the next so that a start-up without a scan can build its database.
#include <list>
#include <string>
#include <utility>

#include <pugixml.hpp>

namespace twk {

// One installed livery of one [fltsim.N] section, for one airline code.
struct LiveryData {
    LiveryData() = default;
    // The record of a scanned section. With checkUnique the title must be
    // new to this scan: it is entered in scannedTitles (under its mutex), and
    // a title entered before gives the empty record (no strings, folderNo 0,
    // not cargo). Without it the record holds the values as given.
    LiveryData(int folderNo, std::string airline, std::string type, bool cargo, std::string title,
               std::string atcid, bool checkUnique);
    // A record of known values, in the order of the fields.
    LiveryData(std::string airline, std::string type, std::string title, std::string atcid = {}, int folderNo = 0,
               bool cargo = false)
        : airline(std::move(airline)), type(std::move(type)), title(std::move(title)), atcid(std::move(atcid)),
          folderNo(folderNo), cargo(cargo)
    {
    }

    std::string airline; // ICAO airline code; "ZZZ" generic, "PVT" private or government
    std::string type;    // ICAO type designator
    std::string title;   // what the simulator creates the aircraft by
    std::string atcid;   // the section's registration; may be empty
    int folderNo = 0;    // 1..10 of the scanned folder, lower preferred; 0 when read from the file
    bool cargo = false;

    // Byte-wise by airline, type, atcid and title; folderNo and cargo do not
    // count. Within an airline and type the liveries without a registration
    // come first.
    bool operator<(const LiveryData& other) const;
    // A record that gives a livery: one with an airline code.
    bool valid() const { return !airline.empty(); }
};

// The records of one scan or one read; emptied once the database is built.
// Start-up thread only.
extern std::list<LiveryData> liveryList;

// Writes liveryList to output\LiveriesScanned.xml (nothing when it is empty).
void lf_writeLiveriesScanned();
// Appends one <liv> for the livery to the <liveries> element.
void lf_writeLiv(pugi::xml_node liveries, const LiveryData& livery);
// Replaces liveryList with the records of output\LiveriesScanned.xml.
// Throws UserErrorException 51 (cannot be loaded), 52 (no <liveries>) or 53
// (no <liv>); liveryList is empty after each of them.
void lf_readLiveriesScanned();

} // namespace twk
