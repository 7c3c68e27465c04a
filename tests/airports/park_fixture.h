/*
 * Builds the starting state that parking tests share: a scratch program folder, then the emptied
 * globals, then a few known registrations and half spans. The stand list, the tables and the
 * settings are program-wide variables, so a value left by one test would reach the next; the same
 * reset therefore runs on the way in and on the way out. Derived fixtures call this SetUp before
 * their own and this TearDown after it, and so lay their state on top of a clean base.
 */
#pragma once
// A program folder of the test's own with its airports folders, an empty
// stand list, a small registration and wing-span table, and the parking
// settings at their defaults (RANDOM off, so that picks are repeatable);
// everything is given back afterwards.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/settings.h"
#include "foundation/status.h"
#include "foundation/timeutil.h"
#include "refdata/dbase.h"
#include "support/programfolders.h"
#include "support/testing.h"
#include "traffic/parkstate.h"

namespace twk::testing {

// A nautical mile is exactly 1852 m, so the B738's 17.9 m below is stored as about 0.00967 nm.
inline constexpr double metresToNm = 1.0 / 1852.0;

class ParkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion leaves only this function. A derived SetUp carries on after it unless
        // it asks HasFatalFailure itself.
        ASSERT_TRUE(folders.open("park"));
        for (const auto* folder : {&learnedStockFolder, &learnedSimaddonFolder, &learnedThirdpartyFolder,
                                   &archiveStockFolder, &mySimaddonFolder, &myThirdpartyFolder})
            fs::create_directories(*folder);
        // Must come before the entries below, because it empties both dbaseRecords and halfSpans.
        resetState();
        // Registrations of the table: one with an operator, one without.
        dbaseRecords["PH-BXA"] = DbaseRecord{"KLM", "B738", "", false};
        dbaseRecords["D-AIBA"] = DbaseRecord{"DLH", "A319", "CLH", false};
        // Half wing spans, in metres.
        for (const auto& [type, metres] : std::vector<std::pair<std::string, double>>{
                 {"B77W", 32.4}, {"B738", 17.9}, {"A320", 17.95}, {"B739", 17.9}, {"BCS3", 17.5},
                 {"B78X", 30.0}, {"E75L", 13.0}, {"B737", 17.2}, {"A21N", 17.95},
                 {"C208", 7.9},  {"B752", 19.0}, {"B763", 23.9}, {"A306", 22.4}, {"EC35", 5.1},
                 {"C172", 5.5},  {"C206", 5.5},  {"P28A", 5.4},  {"PC12", 8.1},  {"C550", 7.9},
                 {"TBM9", 6.4},  {"LJ25", 5.4},  {"GLF6", 15.6}, {"FA6X", 12.9}, {"FA8X", 13.0},
                 {"GLF4", 11.8}, {"GLF5", 14.2}, {"LJ60", 6.8},  {"DHC7", 14.2}, {"DH8A", 12.9},
                 {"DH8C", 13.7}, {"E550", 10.0}, {"CL30", 9.7},  {"GA6C", 7.6},  {"A333", 30.2},
                 {"A321", 17.95}, {"A20N", 17.95}, {"A35K", 32.3}, {"B789", 30.0}, {"B38M", 17.9},
                 {"CRJ9", 12.4}})
            halfSpans[type] = metres * metresToNm;
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp failed, so this may also meet tables that were
        // never filled.
        resetState();
        folders.close();
    }

    // A stand of the given radius (metres) at a given place.
    static Stand stand(const std::string& id, double radiusMetres, double lat = 52.3, double lon = 4.76)
    {
        return Stand(id, {}, lat, lon, 0.0, radiusMetres, false, false, false);
    }

    // The defaults, day 3 and half-hour 20, stand for Wednesday 10:00, as 20 half-hours are ten
    // hours after midnight.
    static StandOption option(std::int32_t id, const std::string& registration = "PH-ABC", std::int32_t day = 3,
                              std::initializer_list<std::size_t> halfHours = {20}, bool learned = true,
                              bool soft = false)
    {
        StandOption o;
        o.airline = "KLM";
        o.type = "B738";
        o.registration = registration;
        o.csBefore = "KLM1";
        for (const std::size_t h : halfHours)
            o.hours.set(h);
        o.id = id;
        o.day = day;
        o.learned = learned;
        o.soft = soft;
        return o;
    }

    std::string takeLog() { return folders.log().take(); }

    ProgramFolders folders;

private:
    static void resetState()
    {
        standList.clear();
        dbaseRecords.clear();
        halfSpans.clear();
        categoryAverageHalfSpans = {};
        handmade = false;
        RANDOM.value = false;
        // Each setting goes back to its own defaultValue, so a changed default reaches the tests
        // by itself; RANDOM above is forced off whatever its default is.
        for (CheckBoxParameter* box : {&LEARN_SOFT, &AUTO_RANGE, &WEEK, &PARK_FAKE, &PARK_SOFT, &INITIAL_LOAD_ONLY})
            box->value = box->defaultValue;
        for (IntParameter* number : std::initializer_list<IntParameter*>{
                 &MAX_LIVE, &LATERAL_RANGE, &MAX_FIT, &parking_percentage, &CUSTOM_PARKING_PERCENTAGE})
            number->value = number->defaultValue;
        gf_setLateralRange(LATERAL_RANGE.defaultValue);
        MAX_FIT_FL.value = MAX_FIT_FL.defaultValue;
        manualLateralRange = LATERAL_RANGE.defaultValue;
        gf_setClockSource({});
    }
};

} // namespace twk::testing
