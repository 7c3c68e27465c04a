// The start-up's update checks of the staged program, run as a real process
// against the download-server stand-in over HTTPS: the program trusts the
// stand-in's certificate through the test run's CA file.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/downloadstandin.h"
#include "support/programrun.h"
#include "support/testing.h"
#include "support/zipbuilder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using twk::testing::readFile;
using twk::testing::waitForText;

// Each test starts from the same installed state and the same server content. A test changes what
// it needs by serving a path again, then calls start, waits for a log line, calls stop and only
// then compares files.
class UpdatesEndToEnd : public twk::testing::ProgramRun {
protected:
    UpdatesEndToEnd() : ProgramRun("twk-updates-e2e") {}

    void SetUp() override
    {
        ProgramRun::SetUp();
        // A failed assertion in the base class only returns from its own SetUp, so this one has to
        // check before it goes on.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(server.start(root / "standin")) << readFile(root / "standin" / "standin.out");
        // The start-up scans these; without liveries it would stop with an error.
        installLiveries();
        // The first start of a day: every check runs.
        fs::create_directories(root / "config" / "Tarnwick");
        // The stored versions decide what is fetched: the release equals the server's 9.0.1, dbase
        // 1.0.0 is older than 1.1.0, and none is stored for AIG or the archive. SCAN_AIRPORTS
        // starts as false so that a change to true can be seen. The stream is a temporary, so the
        // file is closed when the statement ends.
        std::ofstream(root / "config" / "Tarnwick" / "parameters.xml")
            << "<?xml version=\"1.0\"?>\n<parameters>\n"
            << "\t<parameter name=\"PROGRAM_VERSION\" value=\"9.0.1\" />\n"
            << "\t<parameter name=\"MSFS_2020\" value=\"true\" />\n"
            << "\t<parameter name=\"PORT_NUMBER\" value=\"" << linkPort << "\" />\n"
            << "\t<parameter name=\"SCAN_AIRPORTS\" value=\"false\" />\n"
            << "\t<parameter name=\"DBASE_VERSION\" value=\"1.0.0\" />\n"
            << "</parameters>\n";
        // Read before the program has run, so it holds the installed content that later
        // comparisons need.
        dbase = readFile(program / "input" / "dbase.xml");
        server.serve("downloads/release/version.json", "9.0.1\n");
        server.serve("downloads/dbase/version.json", "1.1.0\n");
        server.serve("downloads/dbase/dbase.xml", dbase);
        server.serve("downloads/aig/version.json", "1.0.0\n");
        server.serve("downloads/aig/AIG-regcodes.xml", "<?xml version=\"1.0\"?>\n<AIG-regcodes />\n");
        server.serve("downloads/archive/msfs/version.json", "1.0.1\n");
        // One ordinary entry and one whose name leads out of the extraction folder. Just the first
        // may be written.
        server.serve("downloads/archive/msfs/archive.zip",
                     twk::testing::makeZip({{"archive/stock/EHAM.xml", "<parking EHAM/>"},
                                            {"../escaped.xml", "<x/>"}}));
        server.serve("downloads/docs/MSFS_archive.txt", "archive notes\n");
        server.serve("downloads/docs/MSFS_archive.csv", "icao\n");
    }
    void TearDown() override
    {
        server.stop();
        ProgramRun::TearDown();
    }

    void start()
    {
        startProgram(1, program,
                     {{"TWK_TEST_DOWNLOAD_SERVER", server.url()},
                      {"TWK_TEST_CA_FILE", server.caFile().string()},
                      {"TWK_TEST_LOW_SPEED_TIME", "2"}});
    }
    void stop()
    {
        // The program takes SIGTERM as a normal request to close and should end with status 0. An
        // empty status means that it was still running after 30 s.
        tarnwick->signal(SIGTERM);
        const auto status = tarnwick->wait(30s);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_EQ(*status, 0);
    }
    std::string parameters() const { return readFile(root / "config" / "Tarnwick" / "parameters.xml"); }
    // Builds the text as parameters.xml holds it: DBASE_VERSION and 1.1.0 give
    // name="DBASE_VERSION" value="1.1.0".
    static std::string entry(const char* name, const char* value)
    {
        return std::string("name=\"") + name + "\" value=\"" + value + "\"";
    }

    twk::testing::DownloadStandin server;
    std::string dbase;
};

TEST_F(UpdatesEndToEnd, TheFirstStartOfADayFetchesWhatIsNewer)
{
    // SetUp serves the same bytes as are installed, which would hide whether the file was
    // replaced. The trailing comment makes the copy different and leaves the XML readable.
    server.serve("downloads/dbase/dbase.xml", dbase + "<!-- the server's copy -->\n");
    start();
    const fs::path log = program / "Log.txt";
    ASSERT_TRUE(waitForText(log, "RealTraffic not detected at this PC", 90s)) << readFile(log);
    // The program is ended before the log and the files are checked, so nothing is still being
    // written.
    stop();

    const std::string text = readFile(log);
    // The archive's count is 1 although the zip has two entries, because the refused one is not
    // counted.
    for (const char* line : {"Downloading dbase.xml version 1.1.0 ...", "Downloading AIG-regcodes.xml version 1.0.0 ...",
                             "Downloading archive files version 1.0.1 ...",
                             "===> archive entry \"../escaped.xml\" refused: a \"..\" part in its name",
                             "archive.zip extracted 1 files", "Archive has been updated to version 1.0.1",
                             "MSFS_archive.txt downloaded", "MSFS_archive.csv downloaded"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    EXPECT_EQ(readFile(program / "input" / "dbase.xml"), dbase + "<!-- the server's copy -->\n");
    EXPECT_EQ(readFile(program / "input" / "regcodesAIG" / "AIG-regcodes.xml"),
              "<?xml version=\"1.0\"?>\n<AIG-regcodes />\n");
    // The entry was zipped without a line end; the extracted file is expected to have one.
    EXPECT_EQ(readFile(program / "airports" / "archive" / "stock" / "EHAM.xml"), "<parking EHAM/>\n");
    // Archive entries land below airports, so "../escaped.xml" would end up in the program folder,
    // or in airports if just the dots were dropped. Both places are checked.
    EXPECT_FALSE(fs::exists(program / "escaped.xml"));
    EXPECT_FALSE(fs::exists(program / "airports" / "escaped.xml"));
    EXPECT_EQ(readFile(program / "docs" / "MSFS_archive.txt"), "archive notes\n");
    // SCAN_AIRPORTS was written as false, so finding true shows that this run switched it on.
    const std::string stored = parameters();
    for (const std::string& e : {entry("DBASE_VERSION", "1.1.0"), entry("AIG_VERSION", "1.0.0"),
                                 entry("ARCHIVE_VERSION", "1.0.1"), entry("SCAN_AIRPORTS", "true")})
        EXPECT_NE(stored.find(e), std::string::npos) << e << "\n" << stored;
    // The server's release equals the installed 9.0.1, so no installer may appear.
    EXPECT_FALSE(fs::exists(program / "install_new_version.exe"));
}

// A dbase.xml from the server that does not read keeps the installed one:
// the start-up reads that and goes on.
TEST_F(UpdatesEndToEnd, ABrokenDbaseDownloadKeepsTheInstalledOne)
{
    // The heavy and aircrafts elements are never closed, so the text is not well-formed XML. The
    // server still announces 1.1.0, which makes the program fetch it.
    server.serve("downloads/dbase/dbase.xml", "<aircrafts><aircraft types=\"A320\"/>\n<heavy>");
    start();
    const fs::path log = program / "Log.txt";
    ASSERT_TRUE(waitForText(log, "RealTraffic not detected at this PC", 90s)) << readFile(log);
    stop();

    const std::string text = readFile(log);
    EXPECT_NE(text.find("===> downloaded dbase.xml version 1.1.0 refused"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    EXPECT_EQ(readFile(program / "input" / "dbase.xml"), dbase);
    // The old version has to stay stored along with the old file; a stored 1.1.0 would claim an
    // update that was refused.
    EXPECT_NE(parameters().find(entry("DBASE_VERSION", "1.0.0")), std::string::npos) << parameters();
}

// A newer release: its installer is unpacked beside the program, which
// stops its start-up with the notice and never runs the installer.
TEST_F(UpdatesEndToEnd, ANewerReleaseStopsTheStartUpWithTheNotice)
{
    server.serve("downloads/release/version.json", "9.1.0\n");
    // The installer is a script that would create the file "ran" when executed, so the absence of
    // that file shows that it was not started.
    const std::string installer = "#!/bin/sh\ntouch '" + (root / "ran").string() + "'\n";
    server.serve("downloads/release/setup_Tarnwick_v9.1.0.zip", twk::testing::makeZip({{"setup.exe", installer}}));
    start();
    const fs::path log = program / "Log.txt";
    const std::string notice = "Error New version 9.1.0 available. Exit here, and run as administrator:   \""
        + (program / "install_new_version.exe").string() + "\"";
    ASSERT_TRUE(waitForText(log, notice, 90s)) << readFile(log);
    // The notice does not end the process: it is still there to take SIGTERM and to finish with
    // status 0.
    stop();

    // The zip's setup.exe is stored under another name, with its content unchanged.
    EXPECT_EQ(readFile(program / "install_new_version.exe"), installer);
    EXPECT_FALSE(fs::exists(root / "ran"));
    EXPECT_EQ(readFile(log).find("RealTraffic not detected at this PC"), std::string::npos)
        << "the start-up went no further";
}

} // namespace
