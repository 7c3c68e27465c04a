/*
 * Sets up an airport the way the program would find it: parking files are composed as XML text and
 * written to the stock or learned folder, an airport is chosen from a three-entry list, and the
 * user aircraft is placed near it. The text helpers nest, with opt elements going into parkpos,
 * these into parkingFile, and the result into writeFile. Nearly everything touched is global, so
 * resetParkState must be extended whenever a test comes to depend on another variable.
 */
#pragma once
// The park airport's whole life in one fixture: a program folder with the
// airports folders, a small airports list, the user aircraft where a test
// puts it, parking files written as text, and every piece of the park
// airport's state (the tables, the flags, the parking band, the traffic
// receiver's gate, the message line) emptied before and after each test.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "airports/airportlist.h"
#include "airports/park_fixture.h"
#include "airports/parkairports.h"
#include "airports/services.h"
#include "foundation/messageline.h"
#include "foundation/text.h"
#include "simlink/userdata.h"
#include "simlink/userstand.h"
#include "traffic/manager.h"
#include "traffic/parser.h"

namespace twk::testing {

// A nautical mile of 1852 m divided by a foot of 0.3048 m.
inline constexpr double feetPerNm = 6076.115485564304;

class ParkAirportTest : public ParkTest {
protected:
    void SetUp() override
    {
        ParkTest::SetUp();
        // The assertion in the base SetUp returns from that function only; without this check the
        // set-up would go on with no program folder.
        if (HasFatalFailure())
            return;
        savedAirports = airportList;
        airportList = {
            {"EDDF", "FRA", 50.033333, 8.570556, 364.0f},
            {"EHAM", "AMS", 52.308601, 4.76389, -11.0f},
            {"EHLE", "LEY", 52.460278, 5.527222, -12.0f},
        };
        resetParkState();
        // Has to follow the reset, which clears the user aircraft and both ground flags. The point
        // lies about half a nautical mile south-west of EHAM's position in the list.
        placeUser({52.3013, 4.7572}, true);
    }

    void TearDown() override
    {
        resetParkState();
        airportList = savedAirports;
        ParkTest::TearDown();
    }

    static void resetParkState()
    {
        {
            // The guard has a block of its own, so the table lock is released before the setters
            // below are called.
            const auto tables = gf_lockParkTables();
            standList.clear();
            parkAirportList.clear();
        }
        gf_setParkAirportCode({}, {});
        gf_setReservedStandId({});
        parkAirportPosition = {};
        parkAirportElevation = 0.0;
        parkAirportLoadRequested = false;
        parkAirportName.clear();
        parkAirportPublisher.clear();
        parkAirportAltitude = 0;
        parkAirportFilePath.clear();
        handmade = false;
        learnSoftAllowed = true;
        qualityFactors = -1;
        staticParkingActive = false;
        parkAirportLoaded = false;
        parkingParametersChanged = false;
        learnedUpdates = 0;
        parkAirportsSortPosition = {};
        plannedStatics.clear();
        staticRemovals.clear();
        liveAircraft.clear();
        staticAircraft.clear();
        removalQueue.clear();
        liveCreateQueue.clear();
        staticCreateQueue.clear();
        trafficReceiver.clearParkAirport();
        trafficReceiver.collectCallsigns = false;
        trafficReceiver.clearSeenCallsigns();
        mainWindow.parkFileOk = false;
        mainWindow.parkAirportName.clear();
        mainWindow.parkFilePublisher.clear();
        mainWindow.parkQualityText.clear();
        mainWindow.parkFileHandmade = false;
        mainWindow.reservedStandFound = false;
        mainWindow.standCount = 0;
        mainWindow.learnedUpdatesShown = 0;
        AIRPORT_RANGE.value = AIRPORT_RANGE.defaultValue;
        AIRPORT_HEIGHT.value = AIRPORT_HEIGHT.defaultValue;
        // Taken from the default and not from MAX_LIVE's current value; at set-up the two agree,
        // as the base class has just reset MAX_LIVE.
        userMaxLive = MAX_LIVE.defaultValue;
        userOnGround = false;
        // With this false the ground state counts as not yet known, which differs from an aircraft
        // placed in the air: placeUser then leaves userOnGround false but sets this one true.
        userOnGroundKnown = false;
        userAircraft = UserAircraftData{};
        {
            std::lock_guard lock(userDataMutex);
            simUserAircraft = UserAircraftData{};
        }
        gf_resetMessageLine();
    }

    // The user aircraft there, on the ground or `aglFeet` above it.
    static void placeUser(const LatLon& position, bool onGround, double aglFeet = 0.0)
    {
        // The flag and the height are independent: placing the user off the ground without giving
        // aglFeet leaves the height at 0.
        userAircraft.latitude = position.lat;
        userAircraft.longitude = position.lon;
        userAircraft.altitudeAboveGround = aglFeet;
        userOnGround = onGround;
        userOnGroundKnown = true;
        // The mutex guards simUserAircraft only. The whole structure is copied, so other fields
        // that a test has set in userAircraft carry over too.
        std::lock_guard lock(userDataMutex);
        simUserAircraft = userAircraft;
    }

    // A point `nm` away from `from` towards `bearingDeg`.
    static LatLon away(const LatLon& from, double bearingDeg, double nm)
    {
        // The bearing is turned into radians and the distance into feet: 90 degrees and 2 nm are
        // passed as about 1.5708 and 12152.2.
        return gf_destinationPoint(from, bearingDeg * 0.017453292519943295, nm * feetPerNm);
    }

    static std::string parameter(const std::string& name, const std::string& value)
    {
        // Name and value go in as they are, so callers must pass text already escaped for XML.
        return fmt::format("<parameter name=\"{}\" value=\"{}\"/>", name, value);
    }
    static std::string metaHeader()
    {
        return "<meta><info name=\"author\" value=\"a\"/><info name=\"date\" value=\"d\"/>"
               "<info name=\"version\" value=\"v\"/></meta>\n";
    }
    // A parking file of the parameters (an altitude of -11 ft and the name
    // Schiphol unless they give their own) and the parkpos elements.
    static std::string parkingFile(std::string parameters, const std::string& parkpositions)
    {
        // The search includes the quotes, so a longer name that merely ends in altitude does not
        // count as giving one. With empty parameters the file gets airport_name first and altitude
        // last.
        if (parameters.find("\"altitude\"") == std::string::npos)
            parameters += parameter("altitude", "-11");
        if (parameters.find("airport_name") == std::string::npos)
            parameters = parameter("airport_name", "Schiphol") + parameters;
        return "<?xml version=\"1.0\"?>\n" + metaHeader() + "<parameters>" + parameters + "</parameters>\n"
            + "<parkpositions>" + parkpositions + "</parkpositions>\n";
    }
    // A parkpos of the full form; `inner` holds its opt elements.
    static std::string parkpos(const std::string& id, double lat, double lon, double radiusMetres = 20.0,
                               const std::string& inner = {}, const std::string& extra = {})
    {
        // Positions keep six decimals (about 0.1 m) and the radius one, so 20.04 is written as
        // 20.0; tests comparing what was read must allow for it. `extra` follows the last
        // attribute directly and must start with a space.
        return fmt::format("<parkpos id=\"{}\" latitude=\"{:.6f}\" longitude=\"{:.6f}\" heading=\"90.0\" "
                           "radius=\"{:.1f}\" cargo=\"false\" ramp=\"false\"{}>{}</parkpos>",
                           id, lat, lon, radiusMetres, extra, inner);
    }
    static std::string opt(const std::string& registration, int day, const std::string& halfHours,
                           bool soft = false)
    {
        // The soft attribute is left out when false, so a reader has to cope with its absence.
        return fmt::format("<opt reg=\"{}\" airl=\"KLM\" type=\"B738\"{} day=\"{}\" hh=\"{}\" cs=\"KLM1\"/>",
                           registration, soft ? " soft=\"true\"" : "", day, halfHours);
    }
    // `count` stands in a row from (52.30, 4.75), 100 m apart.
    static std::string standRow(int count, const std::string& inner = {})
    {
        std::string text;
        // 0.0009 degrees of latitude are about 100 m, which puts S3 at 52.3018. Every stand gets
        // the same `inner`, and a count of 0 gives an empty text.
        for (int i = 0; i < count; ++i)
            text += parkpos(fmt::format("S{}", i + 1), 52.30 + i * 0.0009, 4.75, 20.0, inner);
        return text;
    }

    static void writeFile(const std::filesystem::path& path, const std::string& bytes)
    {
        // An output stream does not create missing folders. Binary mode then keeps line ends
        // exactly as given, and an older file is replaced.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::filesystem::path stockFile(const std::string& code = "EHAM")
    {
        return archiveStockFolder / (code + ".xml");
    }
    // Has the same file name as the stock file; the folder alone tells the two apart.
    static std::filesystem::path learnedFile(const std::string& code = "EHAM")
    {
        return learnedStockFolder / (code + ".xml");
    }
    // The park airport chosen as the controller chooses it.
    static void choose(const std::string& code = "EHAM")
    {
        // Code, position and elevation come from one list entry, so they agree. An unknown code
        // fails before any of them is changed.
        const std::optional<Airport> airport = gf_findAirport(code);
        ASSERT_TRUE(airport.has_value()) << code;
        gf_setParkAirportCode(airport->code, airport->iata);
        parkAirportPosition = {airport->lat, airport->lon};
        parkAirportElevation = airport->alt;
    }

    static std::string message() { return gf_messageLineState().messageText; }
    static std::vector<std::string> standIds()
    {
        // Keeps the order of standList, so a comparison checks the order as well as the ids.
        std::vector<std::string> ids;
        for (const Stand& stand : standList)
            ids.push_back(stand.id);
        return ids;
    }

    std::vector<Airport> savedAirports;
};

} // namespace twk::testing
