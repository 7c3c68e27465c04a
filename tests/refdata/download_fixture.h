#pragma once
// The download tests: a program folder and an application-data folder of
// the test's own, Log.txt captured, and the download-server stand-in over
// HTTPS.
#include <gtest/gtest.h>

#include <win32_testing.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/messageline.h"
#include "refdata/download.h"
#include "support/downloadstandin.h"
#include "refdata_fixtures.h"
#include "support/testing.h"
#include "support/zipbuilder.h"

namespace twk::testing {

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeTempFolder("twk-download");
        ASSERT_FALSE(root.empty());
        program = root / "program";
        fs::create_directories(program / "input");
        fs::create_directories(program / "docs");
        fs::create_directories(root / "appdata");
        win32test::setKnownFolderOverride(CSIDL_APPDATA, (root / "appdata").string());
        gf_initFolders(program);
        fs::create_directories(appDataFolder);
        logCapture.emplace();
        ASSERT_TRUE(server.start(root / "standin")) << readFile(root / "standin" / "standin.out");
        DownloadSettings settings;
        settings.server = server.url();
        settings.caFile = server.caFile().string();
        settings.connectTimeoutSeconds = 10;
        settings.lowSpeedSeconds = 1; // a stalled answer is given up after a second
        gf_setDownloadSettings(settings);
        for (StringParameter* version : {&AIG_VERSION, &DBASE_VERSION, &ARCHIVE_VERSION})
            version->value = std::string();
        gf_resetMessageLine();
    }
    void TearDown() override
    {
        gf_resetDownloadSettings();
        server.stop();
        for (StringParameter* version : {&AIG_VERSION, &DBASE_VERSION, &ARCHIVE_VERSION})
            version->value = std::string();
        gf_resetMessageLine();
        logCapture.reset();
        win32test::setKnownFolderOverride(CSIDL_APPDATA, "");
        gf_initFolders(); // the working folder's own paths again
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }

    // Log.txt so far, from the start of the test.
    std::string log() { return logCapture ? logCapture->text() : std::string(); }
    // The value parameters.xml holds for the key, "(missing)" when none.
    static std::string stored(const char* key)
    {
        pugi::xml_document doc;
        if (!doc.load_file(parametersFile.c_str()))
            return "(missing)";
        const pugi::xml_node entry = doc.child("parameters").find_child_by_attribute("parameter", "name", key);
        return entry ? entry.attribute("value").as_string() : "(missing)";
    }
    // Names in the folder (not below it) that hold `part`.
    static std::vector<std::string> namesWith(const fs::path& folder, const std::string& part)
    {
        std::vector<std::string> names;
        if (fs::is_directory(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().find(part) != std::string::npos)
                    names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path root;    // the test's folder: program, appdata, standin
    fs::path program; // the working folder
    std::optional<ReferenceLogCapture> logCapture;
    DownloadStandin server;
};

} // namespace twk::testing
