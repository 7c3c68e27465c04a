// Who published the package of an airport's scenery file: the simulator's
// own airport packages by their folder names, the publisher table on the
// path, then the package's manifest.json (in the package folder below
// Community, else on the way down from the root), and what each step writes
// to the scan log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "airportfiles_fixture.h"
#include "airports/publisher.h"
#include "airports/scanlog.h"
#include "refdata/dbase.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using testing::AirportFilesTest;

// A manifest.json as the simulator's package tool writes it, with the two
// members given as JSON values (nothing written for an empty one).
std::string lf_manifest(const std::string& manufacturer, const std::string& creator)
{
    std::string text = "{\n  \"dependencies\": [],\n  \"content_type\": \"SCENERY\",\n"
                       "  \"title\": \"Airport scenery\",\n";
    if (!manufacturer.empty())
        text += "  \"manufacturer\": " + manufacturer + ",\n";
    if (!creator.empty())
        text += "  \"creator\": " + creator + ",\n";
    text += "  \"package_version\": \"1.2.0\",\n  \"minimum_game_version\": \"1.37.19\",\n"
            "  \"release_notes\": {\n    \"neutral\": {\n      \"LastUpdate\": \"\",\n      \"OlderHistory\": \"\"\n"
            "    }\n  },\n  \"total_package_size\": \"00000000000012345678\"\n}\n";
    return text;
}

class PublisherTest : public AirportFilesTest {
protected:
    void SetUp() override
    {
        AirportFilesTest::SetUp();
        savedTable_ = publisherTable;
        // Rows as dbase.xml gives them: the publisher's name first, then the
        // other spellings of its packages and of its manifests.
        publisherTable = {{"Aerosoft", "aerosoft-"},
                          {"FlyTampa", "flytampa"},
                          {"Orbx", "orbx-", "Orbx Simulation Systems"},
                          {"iniBuilds", "inibuilds-", "iniBuilds Ltd"}};
        gf_clearScanLog();
        sim = folders.root() / "sim";
        community = sim / "Community";
    }

    void TearDown() override
    {
        gf_clearScanLog();
        publisherTable = savedTable_;
        AirportFilesTest::TearDown();
    }

    // The path of a scenery file, its folders made.
    static std::string sceneryFile(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        writeFile(path, "BGL");
        return path.string();
    }

    std::vector<std::string> logLines() const { return gf_scanLogLines(); }

    bool logHas(const std::string& line) const
    {
        const std::vector<std::string> lines = gf_scanLogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    fs::path sim;
    fs::path community;

private:
    std::vector<std::vector<std::string>> savedTable_;
};

TEST_F(PublisherTest, SimulatorAirportPackagesAreSimaddonWithoutAManifest)
{
    const std::string paths[] = {
        sceneryFile(sim / "Official" / "OneStore" / "microsoft-airport-egll-heathrow" / "scenery" / "microsoft"
                    / "EGLL" / "EGLL-airport.bgl"),
        sceneryFile(sim / "Official" / "Steam" / "ASOBO-AIRPORT-KSEA-SEATTLE" / "scenery" / "KSEA.bgl"),
        sceneryFile(community / "Asobo-Airport-LFPG-paris" / "scenery" / "LFPG.bgl"),
    };
    // A manifest that would name a publisher of the table is never read.
    for (const std::string& path : paths)
        writeFile(fs::path(path).parent_path().parent_path() / "manifest.json", lf_manifest("\"Aerosoft\"", ""));
    for (const std::string& path : paths) {
        gf_clearScanLog();
        EXPECT_EQ(gf_publisherOf(path), (PublisherInfo{"simaddon", "", ""})) << path;
        EXPECT_EQ(logLines(), (std::vector<std::string>{"\nTry find publisher in: " + path,
                                                        "from filename => publisher simaddon"}));
    }
}

TEST_F(PublisherTest, APublisherOfTheTableOnThePathIsTakenWithoutTheManifest)
{
    struct Case {
        fs::path file;
        const char* publisher;
    };
    const Case cases[] = {
        {community / "flytampa-eham-amsterdam" / "scenery" / "FlyTampa" / "EHAM" / "EHAM.bgl", "FlyTampa"},
        {community / "aerosoft-eddf-frankfurt" / "scenery" / "EDDF_Airport.bgl", "Aerosoft"},
        {community / "orbx-eglc-london-city" / "scenery" / "world" / "EGLC.bgl", "Orbx"},
        // Case-blind, as the names act as patterns without letter case.
        {community / "INIBUILDS-KJFK-airport" / "scenery" / "KJFK.bgl", "iniBuilds"},
    };
    for (const Case& c : cases) {
        const std::string path = sceneryFile(c.file);
        writeFile(c.file.parent_path() / "manifest.json", lf_manifest("\"Some Maker\"", "\"Some Creator\""));
        gf_clearScanLog();
        EXPECT_EQ(gf_publisherOf(path), (PublisherInfo{c.publisher, "", ""})) << path;
        EXPECT_EQ(logLines(), (std::vector<std::string>{"\nTry find publisher in: " + path,
                                                        std::string("publisher \"") + c.publisher + "\" found"}));
    }
}

TEST_F(PublisherTest, TheManifestInTheCommunityPackageNamesThePublisher)
{
    struct Case {
        const char* package;
        std::string manufacturer; // JSON values
        std::string creator;
        PublisherInfo expected;
        const char* line;
    };
    const Case cases[] = {
        {"lowlands-ehrd-rotterdam", "\"Orbx Simulation Systems\"", "\"Lowlands Team\"",
         {"Orbx", "Orbx Simulation Systems", "Lowlands Team"},
         "from manifest.json: manufacturer \"Orbx Simulation Systems\" => publisher \"Orbx\""},
        // Only the creator: it names the publisher, the manufacturer stays empty.
        {"someone-ehle-lelystad", "", "\"iniBuilds Ltd\"", {"iniBuilds", "", "iniBuilds Ltd"},
         "from manifest.json creator \"iniBuilds Ltd\" => publisher \"iniBuilds\""},
        // A manufacturer outside the table lets the creator tell.
        {"someone-ehgg-groningen", "\"Eelde Sceneries\"", "\"FlyTampa\"",
         {"FlyTampa", "Eelde Sceneries", "FlyTampa"},
         "from manifest.json creator \"FlyTampa\" => publisher \"FlyTampa\""},
    };
    for (const Case& c : cases) {
        const fs::path package = community / c.package;
        const std::string path = sceneryFile(package / "scenery" / "airport.bgl");
        writeFile(package / "manifest.json", lf_manifest(c.manufacturer, c.creator));
        gf_clearScanLog();
        EXPECT_EQ(gf_publisherOf(path), c.expected) << path;
        EXPECT_EQ(logLines(), (std::vector<std::string>{"\nTry find publisher in: " + path,
                                                        "Searching for the manifest file ... ",
                                                        (package / "manifest.json").string() + " found", c.line}));
    }
}

TEST_F(PublisherTest, AManifestThatNamesNoPublisherGivesUnknownWithItsNames)
{
    const fs::path package = community / "someone-ehtx-texel";
    const std::string path = sceneryFile(package / "scenery" / "EHTX.bgl");
    writeFile(package / "manifest.json", lf_manifest("", "\"Texel Scenery Works\""));
    EXPECT_EQ(gf_publisherOf(path), (PublisherInfo{"unknown", "", "Texel Scenery Works"}));
    // Two characters, a backslash and an n, and then the path on the same line.
    EXPECT_EQ(logLines().back(), "no valid info found in manifest about publisher, manufacturer:\"\", "
                                 "creator:\"Texel Scenery Works\"\\n  "
                                     + path);
    EXPECT_EQ(logLines().size(), 4u);
}

TEST_F(PublisherTest, APackageWithoutItsOwnManifestIsSearchedFromTheRootDown)
{
    // No manifest.json in the package folder below Community: the one in its
    // scenery folder is found on the walk.
    const fs::path package = community / "someone-ehbk-maastricht";
    const std::string path = sceneryFile(package / "scenery" / "world" / "EHBK.bgl");
    writeFile(package / "scenery" / "manifest.json", lf_manifest("\"iniBuilds Ltd\"", ""));
    EXPECT_EQ(gf_publisherOf(path), (PublisherInfo{"iniBuilds", "iniBuilds Ltd", ""}));
    EXPECT_TRUE(logHas((package / "scenery" / "manifest.json").string() + " found"));

    // Outside Community the manifest nearest to the root wins.
    const fs::path addons = folders.root() / "Addons";
    const std::string other = sceneryFile(addons / "MyPkg" / "scenery" / "x.bgl");
    writeFile(addons / "manifest.json", lf_manifest("\"Aerosoft\"", ""));
    writeFile(addons / "MyPkg" / "manifest.json", lf_manifest("\"Orbx\"", ""));
    EXPECT_EQ(gf_publisherOf(other).publisher, "Aerosoft");

    // One that does not read lets the walk go on to the next folder down.
    writeFile(addons / "manifest.json", "");
    gf_clearScanLog();
    EXPECT_EQ(gf_publisherOf(other), (PublisherInfo{"Orbx", "Orbx", ""}));
    EXPECT_TRUE(logHas((addons / "manifest.json").string() + " found"));
    EXPECT_TRUE(logHas((addons / "MyPkg" / "manifest.json").string() + " found"));
}

TEST_F(PublisherTest, AnEmptyManifestOfTheCommunityPackageEndsTheSearch)
{
    const fs::path package = community / "someone-ehkd-de-kooy";
    const std::string path = sceneryFile(package / "scenery" / "EHKD.bgl");
    writeFile(package / "manifest.json", "");
    // Higher up, and in the scenery folder below, lie manifests that would tell.
    writeFile(sim / "manifest.json", lf_manifest("\"Aerosoft\"", ""));
    writeFile(package / "scenery" / "manifest.json", lf_manifest("\"Aerosoft\"", ""));
    EXPECT_EQ(gf_publisherOf(path), (PublisherInfo{"unknown", "", ""}));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"\nTry find publisher in: " + path,
                                                    "Searching for the manifest file ... ",
                                                    (package / "manifest.json").string() + " found",
                                                    "===> No publisher found"}));
}

TEST_F(PublisherTest, ABrokenManifestIsLoggedAndGivesUnknown)
{
    struct Case {
        const char* package;
        std::string manifest;
        const char* error; // a part of the library's message
    };
    const Case cases[] = {
        {"someone-ehvk-volkel", lf_manifest("5", "\"Creator\""), "type must be string, but is number"},
        {"someone-ehwo-woensdrecht", lf_manifest("true", ""), "type must be string, but is boolean"},
        {"someone-ehlw-leeuwarden", lf_manifest("{\"name\": \"Orbx\"}", ""), "type must be string, but is object"},
        {"someone-ehgr-gilze-rijen", "[\"Orbx\"]", "actual type is array"},
        {"someone-ehdl-deelen", "{\"manufacturer\": \"Orbx\", // the maker\n}", "parse error"},
        {"someone-ehsb-soesterberg", "{\"manufacturer\": \"Orbx\"", "parse error"},
    };
    for (const Case& c : cases) {
        const fs::path package = community / c.package;
        const std::string path = sceneryFile(package / "scenery" / "airport.bgl");
        writeFile(package / "manifest.json", c.manifest);
        gf_clearScanLog();
        EXPECT_EQ(gf_publisherOf(path), (PublisherInfo{"unknown", "", ""})) << c.package;
        const std::vector<std::string> lines = logLines();
        ASSERT_EQ(lines.size(), 5u) << c.package;
        EXPECT_EQ(lines[3].rfind("exception in lf_searchManifest: ", 0), 0u) << lines[3];
        EXPECT_NE(lines[3].find(c.error), std::string::npos) << lines[3];
        EXPECT_EQ(lines[4], "===> No publisher found");
    }
}

TEST_F(PublisherTest, OnlyAFileNamedExactlyManifestJsonCounts)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows' file names ignore case: Manifest.json and manifest.json are one file there";
#endif
    const fs::path package = community / "someone-ehmz-midden-zeeland";
    const std::string path = sceneryFile(package / "scenery" / "EHMZ.bgl");
    writeFile(package / "Manifest.json", lf_manifest("\"Aerosoft\"", ""));
    writeFile(package / "manifest.JSON", lf_manifest("\"Aerosoft\"", ""));
    fs::create_directories(package / "scenery" / "manifest.json"); // a folder
    EXPECT_EQ(lf_findManifest(package), fs::path());
    EXPECT_EQ(lf_findManifest(package / "scenery"), fs::path());
    EXPECT_EQ(gf_publisherOf(path), (PublisherInfo{"unknown", "", ""}));
    EXPECT_EQ(logLines().back(), "===> No publisher found");

    EXPECT_EQ(lf_findManifest(package / "missing"), fs::path());
    EXPECT_EQ(lf_findManifest(package / "Manifest.json"), fs::path()); // a file, no folder
    writeFile(package / "manifest.json", "{}");
    EXPECT_EQ(lf_findManifest(package), package / "manifest.json");
}

TEST_F(PublisherTest, APathWithoutAPackageFolderBelowCommunityIsWalked)
{
    // "Community" with a file directly in it, and a folder whose name only
    // holds the word: the walk from the root finds what there is.
    const std::string direct = sceneryFile(community / "EHAL.bgl");
    writeFile(sim / "manifest.json", lf_manifest("\"Orbx\"", ""));
    EXPECT_EQ(gf_publisherOf(direct).publisher, "Orbx");

    const fs::path lookalike = folders.root() / "MyCommunityAddons" / "pkg" / "scenery";
    const std::string inside = sceneryFile(lookalike / "EHOW.bgl");
    writeFile(lookalike / "manifest.json", lf_manifest("\"Aerosoft\"", ""));
    EXPECT_EQ(gf_publisherOf(inside).publisher, "Aerosoft");
}

TEST_F(PublisherTest, ManifestMembersThatAreLeftOutAreEmpty)
{
    const fs::path file = folders.root() / "manifest.json";
    struct Case {
        std::string text;
        ManifestInfo expected;
    };
    const Case cases[] = {
        {lf_manifest("\"Orbx\"", "\"Lowlands Team\""), {"Orbx", "Lowlands Team"}},
        {lf_manifest("null", "{}"), {"", ""}},
        {lf_manifest("[]", "\"\""), {"", ""}},
        {"{}", {"", ""}},
        // The lines are joined without separators; a mark at the start is
        // skipped by the parser.
        {"\xEF\xBB\xBF{\"creator\":\r\n\"Lowlands\"}\r\n", {"", "Lowlands"}},
        {"{\"manufacturer\": \"Caf\xC3\xA9 Sceneries\"}", {"Caf\xC3\xA9 Sceneries", ""}},
    };
    for (const Case& c : cases) {
        writeFile(file, c.text);
        const std::optional<ManifestInfo> info = lf_readManifest(file);
        ASSERT_TRUE(info) << c.text;
        EXPECT_EQ(*info, c.expected) << c.text;
    }
    writeFile(file, "");
    EXPECT_FALSE(lf_readManifest(file));
    EXPECT_FALSE(lf_readManifest(folders.root() / "missing.json"));
    writeFile(file, "{\"manufacturer\": 5}");
    EXPECT_THROW(lf_readManifest(file), std::exception);
}

} // namespace
} // namespace twk
