// The stand under the user aircraft: the nearest stand within 55 m, the
// answer kept for an unchanged position and stand list, and the user's stand
// recorded by the simulator link's refresh only while it is still the stand
// under the user, also while the main loop changes the park airport.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "airports/parkairports_fixture.h"
#include "airports/standlearning.h"

namespace twk::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr double feetPerMetre = 1.0 / 0.3048;
const LatLon ehamS1{52.30, 4.76};
const LatLon eddfS1{50.03, 8.56};

LatLon metresEast(const LatLon& from, double metres)
{
    return gf_destinationPoint(from, 90.0 * 0.017453292519943295, metres * feetPerMetre);
}

class UserStandTest : public ParkAirportsTest {
protected:
    void SetUp() override
    {
        ParkAirportsTest::SetUp();
        userOnGround = true;
        userOnGroundKnown = true;
    }

    // The park airport's stands S1..Sn, 100 m apart to the north from base.
    static void loadStands(const LatLon& base, int count, const std::string& prefix = "S")
    {
        const auto tables = gf_lockParkTables();
        standList.clear();
        for (int i = 1; i <= count; ++i) {
            const LatLon at = gf_destinationPoint(base, 0.0, 100.0 * (i - 1) * feetPerMetre);
            standList.emplace_back(prefix + std::to_string(i), std::vector<StandOption>{}, at.lat, at.lon, 0.0, 20.0,
                                   false, false, false);
            standList.back().number = i;
        }
    }

    // The controller clears the park airport and chooses another, which the
    // loader then fills: the code goes before the stands, the new code comes
    // after the old stands are gone, and the new airport heads the list.
    static void switchParkAirport(const std::string& code, const std::string& iata, const LatLon& base)
    {
        gf_setParkAirportCode({}, {});
        {
            const auto tables = gf_lockParkTables();
            standList.clear();
            const auto entry = std::find_if(parkAirportList.begin(), parkAirportList.end(),
                                            [&](const ParkAirport& a) { return a.code == code; });
            if (entry != parkAirportList.end())
                parkAirportList.splice(parkAirportList.begin(), parkAirportList, entry);
        }
        gf_setParkAirportCode(code, iata);
        loadStands(base, 40);
    }
};

TEST_F(UserStandTest, NearestStandWithin55mOfAUserOnTheGround)
{
    struct Case {
        const char* name;
        std::vector<double> metres; // of the stands from the user, to the east
        bool onGround;
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"the nearer of two", {50.0, 30.0}, true, "EHAM", "S2"},
        {"the first of two as near", {30.0, 30.0}, true, "EHAM", "S1"},
        {"one at 54 m", {54.0}, true, "EHAM", "S1"},
        {"none at 56 m", {56.0}, true, "EHAM", ""},
        {"none while the user flies", {5.0}, false, "EHAM", ""},
        {"none without a park airport", {5.0}, true, "", ""},
        {"none without stands", {}, true, "EHAM", ""},
    };
    for (const Case& c : cases) {
        {
            const auto tables = gf_lockParkTables();
            standList.clear();
            for (std::size_t i = 0; i < c.metres.size(); ++i) {
                const LatLon at = metresEast(ehamS1, c.metres[i]);
                standList.emplace_back("S" + std::to_string(i + 1), std::vector<StandOption>{}, at.lat, at.lon, 0.0,
                                       20.0, false, false, false);
            }
        }
        userOnGround = c.onGround;
        gf_setParkAirportCode(c.code, "");
        EXPECT_EQ(gf_nearestStandName(ehamS1), c.expected) << c.name;
    }
}

TEST_F(UserStandTest, AnswerIsKeptUntilThePositionOrTheStandsChange)
{
    gf_setParkAirportCode("EHAM", "AMS");
    loadStands(ehamS1, 3);
    const LatLon user = metresEast(ehamS1, 10.0);
    ASSERT_EQ(gf_nearestStandName(user), "S1");
    {
        const auto tables = gf_lockParkTables();
        EXPECT_EQ(nearestStandCache.position, user);
        EXPECT_EQ(nearestStandCache.answer, "S1");
    }

    // Moved in place, S2 would now be nearer; the same position is not
    // looked at again.
    standList[1].latitude = user.lat;
    standList[1].longitude = user.lon;
    EXPECT_EQ(gf_nearestStandName(user), "S1");
    // A step of the user is.
    const LatLon step = metresEast(user, 1.0);
    EXPECT_EQ(gf_nearestStandName(step), "S2");

    // The stands of another load, of the same number, are looked at for the
    // same position: a stand under it, where before there was none ...
    const LatLon apron = metresEast(ehamS1, 500.0);
    EXPECT_EQ(gf_nearestStandName(apron), "");
    loadStands(apron, 3, "T");
    EXPECT_EQ(gf_nearestStandName(apron), "T1");
    // ... and another stand where the answer's was.
    loadStands(apron, 3, "U");
    EXPECT_EQ(gf_nearestStandName(apron), "U1");
    // The answer's stand renamed or moved in place is seen too.
    standList[0].id = "U1a";
    EXPECT_EQ(gf_nearestStandName(apron), "U1a");
    {
        const auto tables = gf_lockParkTables();
        standList[0].latitude += 0.01;
    }
    EXPECT_EQ(gf_nearestStandName(apron), "");
    // A stand fewer: the list is looked at again.
    {
        const auto tables = gf_lockParkTables();
        standList.pop_back();
    }
    standList[0].latitude = apron.lat;
    EXPECT_EQ(gf_nearestStandName(apron), "U1a");
}

// The refresh found S1 of EHAM under the user; before it records the stand,
// the main loop clears EHAM and makes EDDF the park airport, which has an S1
// of its own far from the user.
TEST_F(UserStandTest, StandFoundBeforeTheParkAirportChangedIsNotRecordedForTheNextOne)
{
    writeList("EDDF\nEHAM\n");
    ASSERT_TRUE(gf_readParkAirports(false));
    placeUser(ehamS1);
    switchParkAirport("EHAM", "AMS", ehamS1);
    const std::string found = gf_nearestStandName(ehamS1);
    ASSERT_EQ(found, "S1");

    switchParkAirport("EDDF", "FRA", eddfS1);
    gf_keepStandUnderUser(found);
    EXPECT_EQ(listed(), (Lines{"EDDF:", "EHAM:"}));
    EXPECT_EQ(listFile(), "EDDF\nEHAM\n");
    // Taken as it came, the stand would have gone to EDDF.
    gf_keepUserStand(found);
    EXPECT_EQ(listFile(), "EDDF,S1\nEHAM\n");

    // While EHAM is still the park airport it is recorded.
    writeList("EDDF\nEHAM\n");
    ASSERT_TRUE(gf_readParkAirports(false));
    switchParkAirport("EHAM", "AMS", ehamS1);
    gf_keepStandUnderUser(found);
    EXPECT_EQ(listFile(), "EDDF\nEHAM,S1\n");
    // Not when the user has rolled on meanwhile.
    placeUser(metresEast(ehamS1, 200.0));
    gf_keepStandUnderUser("S2");
    EXPECT_EQ(listFile(), "EDDF\nEHAM,S1\n");
}

// The simulator link refreshes the user's stand over and over while the main
// loop switches the park airport between EHAM, where the user stands at S2,
// and EDDF, and asks for the stand under a position of its own: every
// answer belongs to the stands of its moment, and EDDF never gets the user's
// EHAM stand.
TEST_F(UserStandTest, RefreshWhileTheParkAirportChangesSavesWholeOrNothing)
{
    writeList("EDDF\nEHAM\n");
    ASSERT_TRUE(gf_readParkAirports(false));
    gf_setUserStandServices({&gf_nearestStandName, &gf_keepStandUnderUser});
    const LatLon ehamS2 = gf_destinationPoint(ehamS1, 0.0, 100.0 * feetPerMetre);
    placeUser(ehamS2);
    switchParkAirport("EHAM", "AMS", ehamS1);

    std::atomic<bool> stop{false};
    std::atomic<int> refreshes{0};
    std::atomic<int> strangeAnswers{0};
    std::thread link([&] {
        while (!stop.load()) {
            const std::string stand = gf_nearestStandName(ehamS2);
            if (!stand.empty() && stand != "S2")
                ++strangeAnswers;
            lf_refreshUserStand();
            ++refreshes;
        }
    });

    int wrongAnswers = 0;
    for (int round = 0; round < 200 || refreshes.load() < 200; ++round) {
        const bool eddf = round % 2 == 0;
        if (eddf)
            switchParkAirport("EDDF", "FRA", eddfS1);
        else
            switchParkAirport("EHAM", "AMS", ehamS1);
        // The main loop's own question, about EDDF's S1.
        if (gf_nearestStandName(eddfS1) != (eddf ? "S1" : ""))
            ++wrongAnswers;
    }
    stop = true;
    link.join();

    EXPECT_GE(refreshes.load(), 200);
    EXPECT_EQ(strangeAnswers.load(), 0);
    EXPECT_EQ(wrongAnswers, 0);
    // EDDF never got the user's stand; EHAM may have, when a refresh fell
    // into a time it was loaded.
    const std::string file = listFile();
    EXPECT_TRUE(file == "EDDF\nEHAM\n" || file == "EDDF\nEHAM,S2\n") << file;
    for (const std::string& entry : listed())
        EXPECT_TRUE(entry == "EDDF:" || entry == "EHAM:" || entry == "EHAM:S2") << entry;
    // With EHAM loaded the next refresh records it.
    switchParkAirport("EHAM", "AMS", ehamS1);
    lf_refreshUserStand();
    EXPECT_EQ(listFile(), "EDDF\nEHAM,S2\n");
}

} // namespace
} // namespace twk::testing
