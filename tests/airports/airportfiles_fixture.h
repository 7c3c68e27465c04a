#pragma once
// A program folder of the test's own for the airports list and the airport
// file places: the folder globals point into it, the log is captured, and
// the airports list starts unread.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "airports/airportlist.h"
#include "foundation/folders.h"
#include "support/programfolders.h"

namespace twk::testing {

class AirportFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders.open("airports"));
        std::filesystem::create_directories(inputFolder);
        gf_forgetAirports();
        airportNames.clear();
    }

    void TearDown() override
    {
        gf_forgetAirports();
        airportNames.clear();
        folders.close();
    }

    // The bytes as the file's whole content; its folder is made first.
    static void writeFile(const std::filesystem::path& path, std::string_view bytes)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }

    std::filesystem::path programFolder() const { return folders.root() / "program"; }
    std::string takeLog() { return folders.log().take(); }

    ProgramFolders folders;
};

} // namespace twk::testing
