#pragma once
// A program folder of the test's own with a small reference table: the
// categories and similar-type groups of the types the livery tests use, the
// livery catalogue registered as the similar-type builder's source, and
// matching made repeatable (RANDOM off, full depth, LOG on).
#include <filesystem>
#include <list>
#include <string>

#include <gtest/gtest.h>

#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "liveries/database.h"
#include "liveries/regcodes.h"
#include "liveries/scanned.h"
#include "refdata/dbase.h"
#include "refdata/similar.h"
#include "support/programfolders.h"
#include "traffic/liveries_refused.h"
#include "traffic/manager.h"

namespace twk::testing {

class LiveriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders.open("liveries"));
        std::filesystem::create_directories(outputFolder);
        categoryTypes = {};
        categoryTypes[static_cast<int>(AircraftCategory::Large)] = {"A320", "A20N", "B738", "B38M", "E190"};
        categoryTypes[static_cast<int>(AircraftCategory::Heavy)] = {"B77W", "B744"};
        categoryTypes[static_cast<int>(AircraftCategory::Buzjets)] = {"C56X"};
        categoryTypes[static_cast<int>(AircraftCategory::Rotorcraft)] = {"EC35"};
        categoryTypes[static_cast<int>(AircraftCategory::HighPerf)] = {"F16"};
        similarTypeGroups = {{"A20N", "A320"}, {"B38M", "B738"}, {"C152", "C172"}};
        dbaseRecords.clear();
        gf_setSimilarLiverySource({gf_typeHasLivery, gf_liveryExists, gf_liveryAirlines, gf_liveryTypesOf});
        RANDOM.value = false;
        MATCHING_DEPTH.value = 4;
        LOG.value = true;
        for (CheckBoxParameter* option : {&LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT})
            option->value = true;
        uncreatableTitles.clear();
        uncreatableLiveries.clear();
    }

    void TearDown() override
    {
        liveryList.clear();
        build({});
        categoryTypes = {};
        similarTypeGroups.clear();
        dbaseRecords.clear();
        uncreatableTitles.clear();
        uncreatableLiveries.clear();
        RANDOM.value = true;
        gf_setSimilarLiverySource({});
        folders.close();
    }

    // Builds the database from these records, in this order.
    void build(std::list<LiveryData> records)
    {
        liveryList = std::move(records);
        lf_buildLiveryDatabase();
        liveryList.clear();
    }

    std::string takeLog() { return folders.log().take(); }

    ProgramFolders folders;
};

} // namespace twk::testing
