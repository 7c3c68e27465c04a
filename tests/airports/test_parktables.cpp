// The stands and the park airports list shared with the simulator link's
// thread: its walks and its rewrite of my_park_airports.txt fall between the
// main loop's changes, never into one.
#include "parkairports_fixture.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace twk::testing {
namespace {

constexpr int parkAirportCount = 5;
constexpr int standCount = 40;

// The stands of EHAM as the loading fills them, S1 and S2 among them.
void fillStands()
{
    const auto tables = gf_lockParkTables();
    for (int i = 1; i <= standCount; ++i) {
        const double lat = 52.30 + 0.001 * (i - 1);
        standList.emplace_back("S" + std::to_string(i), std::vector<StandOption>{}, lat, 4.76, 0.0, 20.0, false,
                               false, false);
        standList.back().number = i;
    }
}

TEST_F(ParkAirportsTest, SimulatorLinkWalksNeverSeeATableBeingChanged)
{
    writeList("EDDF\nEDDM\nEGLL\nEHAM,S1\nLIRF\n");
    ASSERT_TRUE(gf_readParkAirports(false));
    gf_setParkAirportCode("EHAM", "AMS");
    fillStands();
    userOnGroundKnown = true;
    userOnGround = true;

    std::atomic<bool> stop{false};
    std::atomic<int> walks{0};
    std::atomic<int> partialLists{0};
    std::atomic<int> partialStands{0};
    std::atomic<int> strangeStands{0};
    // The simulator link: it looks at the tables as the stand services do,
    // finds the stand under the user aircraft, which rolls between S1 and S2,
    // and records it in the list and the file.
    std::thread link([&] {
        const LatLon at[2] = {{52.30, 4.7601}, {52.301, 4.7601}};
        for (int i = 0; !stop.load(); ++i) {
            {
                const auto tables = gf_lockParkTables();
                if (!parkAirportList.empty() && parkAirportList.size() != parkAirportCount)
                    ++partialLists;
                if (!standList.empty() && standList.size() != standCount)
                    ++partialStands;
            }
            const LatLon user = at[i % 2];
            const std::string stand = gf_nearestStandName(user);
            if (!stand.empty() && stand != "S1" && stand != "S2")
                ++strangeStands;
            {
                std::lock_guard lock(userDataMutex);
                simUserAircraft.latitude = user.lat;
                simUserAircraft.longitude = user.lon;
            }
            lf_refreshUserStand();
            ++walks;
        }
    });

    // The main loop: re-reads the list, clears the park airport and loads
    // its stands again, until both sides have had their turns many times.
    for (int round = 0; round < 200 || walks.load() < 200; ++round) {
        gf_readParkAirports(true);
        lf_removeAllParked();
        gf_setParkAirportCode("EHAM", "AMS");
        fillStands();
        gf_sortParkAirports(true);
    }
    stop = true;
    link.join();

    EXPECT_GE(walks.load(), 200);
    EXPECT_EQ(partialLists.load(), 0);
    EXPECT_EQ(partialStands.load(), 0);
    EXPECT_EQ(strangeStands.load(), 0);
    // The last rewrite is whole: one line for the user's stand.
    const std::string file = listFile();
    EXPECT_TRUE(file == "EDDF\nEDDM\nEGLL\nEHAM,S1\nLIRF\n" || file == "EDDF\nEDDM\nEGLL\nEHAM,S2\nLIRF\n") << file;
}

} // namespace
} // namespace twk::testing
