#pragma once
// BGL scenery files for the tests, each built by the BGL writer from a JSON
// description written in the test, in a program folder of the test's own;
// the scan log starts empty, and a test may give the add-on files its own
// publisher of the packages.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "airportfiles_fixture.h"
#include "airports/addonfiles.h"
#include "airports/bglreader.h"
#include "airports/scanlog.h"
#include "bglwriter.h"
#include "foundation/random.h"

namespace twk::testing {

using nlohmann::json;
namespace fs = std::filesystem;

// Real places the fixtures use: Schiphol's gates D4 and D8, Frankfurt's A14.
inline constexpr double d4Lat = 52.307967, d4Lon = 4.767067;
inline constexpr double d8Lat = 52.307933, d8Lon = 4.767917;
inline constexpr double a14Lat = 50.047833, a14Lon = 8.567750;

// A file with one airport section whose one subsection holds the records.
inline json bglWith(json records)
{
    return {{"sections",
             json::array({{{"type", "airport"}, {"subsections", json::array({{{"records", std::move(records)}}})}}})}};
}

inline json airportRecord(const std::string& ident, json subrecords, double altitudeMetres = 0.0)
{
    return {{"kind", "airport"}, {"ident", ident}, {"altitude", altitudeMetres}, {"records", std::move(subrecords)}};
}

inline json helipadRecord(double lat, double lon, double size)
{
    return {{"kind", "helipad"}, {"latitude", lat}, {"longitude", lon}, {"size", size}};
}

inline json parkingRecord(json spots)
{
    return {{"kind", "parking"}, {"spots", std::move(spots)}};
}

// A gate ("GATE", name code 10) of type GATE_MEDIUM unless told otherwise.
inline json spot(int number, double lat, double lon, double radius = 20.0, double heading = 90.0,
                 const std::string& name = "GATE", const std::string& type = "GATE_MEDIUM")
{
    return {{"name", name},       {"number", number}, {"type", type},    {"radius", radius},
            {"heading", heading}, {"latitude", lat},  {"longitude", lon}};
}

// n gates numbered 1..n a few metres apart, north of Schiphol's D4.
inline json gates(int n, double radius = 20.0)
{
    json spots = json::array();
    for (int i = 1; i <= n; ++i)
        spots.push_back(spot(i, d4Lat + 0.0001 * i, d4Lon, radius));
    return spots;
}

// The ids of the stands, in their order.
inline std::vector<std::string> standIds(const std::vector<Stand>& stands)
{
    std::vector<std::string> ids;
    for (const Stand& stand : stands)
        ids.push_back(stand.id);
    return ids;
}

class BglTest : public AirportFilesTest {
protected:
    void SetUp() override
    {
        AirportFilesTest::SetUp();
        gf_clearScanLog();
        savedLookup_ = publisherLookup;
    }

    void TearDown() override
    {
        publisherLookup = savedLookup_;
        gf_clearScanLog();
        AirportFilesTest::TearDown();
    }

    fs::path sceneryFolder() const { return folders.root() / "scenery"; }

    // The file built from the description, as scenery/<name>.
    fs::path writeBgl(const std::string& name, const json& description)
    {
        return writeBytes(name, bglwriter::build(description).bytes);
    }

    fs::path writeBytes(const std::string& name, const std::string& bytes)
    {
        const fs::path path = sceneryFolder() / name;
        writeFile(path, bytes);
        return path;
    }

    // What the reader makes of every airport record of the bytes, without
    // linking or generating anything: code, altitude and stands (ids as the
    // reader gives them, duplicates not yet resolved).
    static std::vector<AirportFileData> readAirports(const std::string& bytes)
    {
        std::vector<AirportFileData> airports;
        for (const AirportRecordRef& record : lf_findAirportRecords(bytes)) {
            AirportFileData& data = airports.emplace_back();
            data.code = record.code;
            data.altitude = lf_readAirportAltitude(record.record);
            AirportRecordState state;
            (void)lf_readAirportSubrecords(record.record, data, state, "test.bgl");
        }
        return airports;
    }
    static std::vector<AirportFileData> readAirports(const json& description)
    {
        return readAirports(bglwriter::build(description).bytes);
    }

    // The codes of the airports read, in the order read.
    static std::vector<std::string> codes(const std::vector<AirportFileData>& airports)
    {
        std::vector<std::string> codes;
        for (const AirportFileData& airport : airports)
            codes.push_back(airport.code);
        return codes;
    }

    // One scan task on the file, as the walk runs it: its slot counted in
    // first. The task gives the slot back however it ends.
    static void runTask(const fs::path& bgl)
    {
        TaskThrottle::activeTasks.fetch_add(1);
        lf_toParkingPositions(bgl);
    }

    static std::vector<std::string> scanLines() { return gf_scanLogLines(); }
    static bool scanLogHas(const std::string& line)
    {
        const std::vector<std::string> lines = gf_scanLogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

private:
    PublisherLookup savedLookup_ = nullptr;
};

} // namespace twk::testing
