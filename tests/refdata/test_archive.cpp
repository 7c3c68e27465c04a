// The airport archive update against the download-server stand-in: when it
// is fetched, how its entries are installed, which are refused, and that a
// failure anywhere keeps the installed archive and its version.
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download_fixture.h"
#include "refdata/archive.h"
#include "refdata/dbase.h"
#include "refdata/download.h"
#include "refdata/ziparchive.h"
#include "support/filelimit.h"

namespace {

namespace fs = std::filesystem;
using twk::ArchiveEntryPlace;
using twk::testing::makeZip;
using twk::testing::readFile;
using twk::testing::putFile;
using twk::testing::ZipItem;

// The entries of a plain new archive, version 2.0.0.
std::vector<ZipItem> lf_newArchive()
{
    // Four entries end in a lower-case .xml and count as parking files. Three of them get
    // installed: LOWW.xml belongs to a publisher that is not in the fixture's table, so no folder
    // is made for it.
    return {{"archive/", "", ZipItem::folder},
            {"archive/stock/", "", ZipItem::folder},
            {"archive/stock/EGLL.xml", "<new EGLL/>"},
            {"archive/stock/readme.txt", "not a parking file"},
            {"archive/stock/EDDF.XML", "<not lower case/>"},
            {"archive/simaddon/KSEA.xml", "<new KSEA/>"},
            {"archive/thirdparty/FlyTampa/EHAM.xml", "<new EHAM/>"},
            {"archive/thirdparty/Nobody/LOWW.xml", "<a publisher of no known name/>"}};
}

// Adds the publisher table and an installed archive to the download fixture. Tests of the whole
// update call installOldArchive() and serveArchive() and then gf_updateArchive(); tests of the
// unpacking alone use openMade() and hand `made` and `unpacked` to the lf_ functions.
class ArchiveUpdate : public twk::testing::DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the set-up would go on with no folder or server.
        if (HasFatalFailure())
            return;
        // The table is global and outlives a test, so it is emptied before filling here and again
        // in TearDown.
        twk::publisherTable.clear();
        twk::gf_fillPublisherTable({"FlyTampa,FLYTAMPA", "Aerosoft"});
        archive = program / "airports" / "archive";
        // Both documentation files are served in every test, so a request for them in a failed
        // update would show up in the server's list rather than be lost among refusals.
        server.serve("downloads/docs/MSFS_archive.txt", "the archive's airports\n");
        server.serve("downloads/docs/MSFS_archive.csv", "icao;publisher\n");
    }
    void TearDown() override
    {
        twk::publisherTable.clear();
        DownloadTest::TearDown();
    }

    // An installed archive of version 1.0.0 with two files.
    void installOldArchive()
    {
        // Set in memory alone, never saved: an ARCHIVE_VERSION found in parameters.xml afterwards
        // must come from the update itself.
        twk::ARCHIVE_VERSION.value = std::string("1.0.0");
        putFile(archive / "stock" / "EGLL.xml", "<old EGLL/>");
        putFile(archive / "stock" / "OLD.xml", "<only in the old archive/>");
        // All folders must stand, because a missing one is a reason to fetch of its own and would
        // blur the version cases.
        fs::create_directories(archive / "simaddon");
        fs::create_directories(archive / "thirdparty");
    }
    void serveArchive(const std::string& version, const std::string& bytes)
    {
        // The version is served with a line end, which the update has to drop: the tests compare
        // the resulting version with the bare number.
        server.serve("downloads/archive/msfs/version.json", version + "\n");
        server.serve("downloads/archive/msfs/archive.zip", bytes);
    }
    // The installed archive is the old one, whole, at its version.
    void expectOldArchiveKept()
    {
        EXPECT_EQ(readFile(archive / "stock" / "EGLL.xml"), "<old EGLL/>");
        EXPECT_EQ(readFile(archive / "stock" / "OLD.xml"), "<only in the old archive/>");
        EXPECT_FALSE(fs::exists(archive / "simaddon" / "KSEA.xml"));
        EXPECT_EQ(twk::ARCHIVE_VERSION.value.get(), "1.0.0");
        // installOldArchive() never saves the version, so a kept archive has no entry here; any
        // value would mean that a failed update had recorded one.
        EXPECT_EQ(stored("ARCHIVE_VERSION"), "(missing)");
        expectNothingLeftBehind();
    }
    void expectNothingLeftBehind()
    {
        EXPECT_FALSE(fs::exists(program / "airports" / "archive.new"));
        EXPECT_FALSE(fs::exists(program / "airports" / "archive.old"));
        // namesWith() looks at one folder without going deeper, hence one check for the program
        // folder and one for docs.
        EXPECT_EQ(namesWith(program, ".part"), std::vector<std::string>{});
        EXPECT_EQ(namesWith(program / "docs", ".part"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(program / "archive.zip"));
    }

    // The bytes as made.zip in the working folder, opened in `made`; the
    // unpacking goes to `unpacked`, with the three folders the archive fills.
    bool openMade(const std::string& bytes)
    {
        putFile(program / "made.zip", bytes);
        unpacked = program / "unpacked";
        // Tests using this skip gf_updateArchive(), so the folders that entries are written to are
        // made here; a file whose folder does not exist cannot be written.
        for (const char* sub : {"stock", "simaddon", "thirdparty"})
            fs::create_directories(unpacked / sub);
        return made.open(program / "made.zip");
    }

    fs::path archive;
    // A member, so that the zip stays open while the test reads its entries one after another.
    twk::ZipArchive made;
    fs::path unpacked;
};

// ---- entry names ---------------------------------------------------------------------------

struct PlaceCase {
    const char* name;
    ArchiveEntryPlace place;
    const char* relative; // inside: the path below airports\archive; else the reason
};

// Works on names alone and touches no disk, so it needs no fixture. Three outcomes are told apart:
// inside gives the path below the archive, outside is a harmless name elsewhere, and escaping
// comes with the reason that later appears in the log.
TEST(ArchiveEntryNames, PlaceEachEntryOrSayHowItCouldEscape)
{
    // Some names break several rules, and the table fixes which reason is given:
    // "archive\..\..\EGLL.xml" is reported for its backslash, not for "..", and "/etc/EGLL.xml" as
    // absolute, not for the empty part before its slash. Three dots are no ".." part and fall
    // under the rule on trailing dots.
    const PlaceCase cases[] = {
        {"archive/stock/EGLL.xml", ArchiveEntryPlace::inside, "stock/EGLL.xml"},
        {"archive/thirdparty/FlyTampa/EHAM.xml", ArchiveEntryPlace::inside, "thirdparty/FlyTampa/EHAM.xml"},
        {"archive/stock/", ArchiveEntryPlace::inside, "stock"},
        {"archive/", ArchiveEntryPlace::inside, ""},
        {"learned/stock/EGLL.xml", ArchiveEntryPlace::outside, ""},
        {"EGLL.xml", ArchiveEntryPlace::outside, ""},
        {"../EGLL.xml", ArchiveEntryPlace::escaping, "a \"..\" part"},
        {"archive/stock/../../../EGLL.xml", ArchiveEntryPlace::escaping, "a \"..\" part"},
        {"archive/./stock/EGLL.xml", ArchiveEntryPlace::escaping, "a \".\" part"},
        {"/etc/EGLL.xml", ArchiveEntryPlace::escaping, "an absolute path"},
        {"C:/Windows/EGLL.xml", ArchiveEntryPlace::escaping, "a drive or stream name"},
        {"archive/stock/EGLL.xml:stream", ArchiveEntryPlace::escaping, "a drive or stream name"},
        {"archive\\..\\..\\EGLL.xml", ArchiveEntryPlace::escaping, "a backslash"},
        {"archive/stock/..\\..\\EGLL.xml", ArchiveEntryPlace::escaping, "a backslash"},
        {"\\\\server\\share\\EGLL.xml", ArchiveEntryPlace::escaping, "a backslash"},
        {"archive//EGLL.xml", ArchiveEntryPlace::escaping, "an empty part"},
        {"archive/.../EGLL.xml", ArchiveEntryPlace::escaping, "a part ending in a dot or a blank"},
        {"archive/stock /EGLL.xml", ArchiveEntryPlace::escaping, "a part ending in a dot or a blank"},
        {"archive/stock/NUL.xml", ArchiveEntryPlace::escaping, "a device name"},
        {"archive/stock/com1.xml", ArchiveEntryPlace::escaping, "a device name"},
        {"archive/stock/EG\nLL.xml", ArchiveEntryPlace::escaping, "a control character"},
        {"", ArchiveEntryPlace::escaping, "an empty name"},
    };
    for (const PlaceCase& c : cases) {
        fs::path relative;
        std::string reason;
        EXPECT_EQ(twk::lf_archiveEntryPlace(c.name, relative, reason), c.place) << c.name;
        if (c.place == ArchiveEntryPlace::escaping)
            EXPECT_EQ(reason, c.relative) << c.name;
        else
            EXPECT_EQ(relative, fs::path(c.relative)) << c.name;
    }
}

// ---- when the archive is fetched ------------------------------------------------------------

struct FetchCase {
    const char* name;
    const char* local;
    const char* remote;
    // Removes simaddon after the old archive is installed, which leaves the archive incomplete at
    // an otherwise valid version.
    bool simaddonMissing;
    bool fetched;
};

class ArchiveVersions : public ArchiveUpdate, public ::testing::WithParamInterface<FetchCase> {};

// Each case checks the decision from four sides that must agree: the return value, the request
// seen by the server, the version in memory and the content of a file both archives hold.
TEST_P(ArchiveVersions, DecideTheFetch)
{
    const FetchCase& c = GetParam();
    installOldArchive();
    // Replaces the 1.0.0 set by installOldArchive(); the files on disk stay the same in every
    // case.
    twk::ARCHIVE_VERSION.value = std::string(c.local);
    if (c.simaddonMissing)
        fs::remove_all(archive / "simaddon");
    serveArchive(c.remote, makeZip(lf_newArchive()));

    EXPECT_EQ(twk::gf_updateArchive(), c.fetched);

    EXPECT_EQ(server.requests().find("archive.zip") != std::string::npos, c.fetched);
    EXPECT_EQ(twk::ARCHIVE_VERSION.value.get(), c.fetched ? c.remote : c.local);
    // A parking file written by the update gains a line end, while the old file was put there
    // without one.
    EXPECT_EQ(readFile(archive / "stock" / "EGLL.xml"), c.fetched ? "<new EGLL/>\n" : "<old EGLL/>");
}

// Server versions 1.0.0 and 0.1.0 are fetched although 2.3.1 is higher, but not when 1.0.0 is
// already installed. A major number of 0 is fetched even when equal, as 0.4.0 shows. Otherwise a
// lower version such as 2.9.0 against 3.0.0 is left alone, unless a folder is missing. In
// firstStart all folders exist, so the empty local version alone brings the fetch.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveVersions,
    ::testing::Values(FetchCase{"newer", "1.0.0", "1.0.1", false, true},
                      FetchCase{"resetBelowTheInstalledOne", "2.3.1", "1.0.0", false, true},
                      FetchCase{"otherResetBelowTheInstalledOne", "2.3.1", "0.1.0", false, true},
                      FetchCase{"equal", "1.0.0", "1.0.0", false, false},
                      FetchCase{"majorZeroAtEveryCheck", "0.4.0", "0.4.0", false, true},
                      FetchCase{"firstStart", "", "2.0.0", false, true},
                      FetchCase{"older", "3.0.0", "2.9.0", false, false},
                      FetchCase{"olderWithAFolderMissing", "3.0.0", "2.9.0", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// serveArchive() is not called, so the server has no version.json to give.
TEST_F(ArchiveUpdate, NoVersionAtTheServerFetchesNothing)
{
    installOldArchive();
    EXPECT_FALSE(twk::gf_updateArchive());
    EXPECT_NE(log().find("===> No archive version info found at the TRWK server?"), std::string::npos) << log();
    expectOldArchiveKept();
}

TEST_F(ArchiveUpdate, FoldersMissingWhenAnyOfTheFourIsMissing)
{
    // No archive was installed in this test, so even the archive folder itself, the fourth one,
    // does not exist yet.
    EXPECT_TRUE(twk::gf_archiveFoldersMissing());
    for (const char* sub : {"stock", "simaddon", "thirdparty"})
        fs::create_directories(archive / sub);
    EXPECT_FALSE(twk::gf_archiveFoldersMissing());
    for (const char* sub : {"stock", "simaddon", "thirdparty"}) {
        // remove() suffices as the folders are empty. Each is made again at the end of its round,
        // so that the next round lacks exactly one.
        fs::remove(archive / sub);
        EXPECT_TRUE(twk::gf_archiveFoldersMissing()) << sub;
        fs::create_directories(archive / sub);
    }
}

// ---- installing ----------------------------------------------------------------------------

TEST_F(ArchiveUpdate, InstallsTheParkingFilesAndKeepsThoseItNoLongerHolds)
{
    installOldArchive();
    serveArchive("2.0.0", makeZip(lf_newArchive()));

    EXPECT_TRUE(twk::gf_updateArchive());

    // Each parking file is written as one text with its line end.
    EXPECT_EQ(readFile(archive / "stock" / "EGLL.xml"), "<new EGLL/>\n");
    // The new archive has no OLD.xml, so finding it here shows that the old files are carried over
    // and not replaced as a whole folder.
    EXPECT_EQ(readFile(archive / "stock" / "OLD.xml"), "<only in the old archive/>");
    EXPECT_EQ(readFile(archive / "simaddon" / "KSEA.xml"), "<new KSEA/>\n");
    EXPECT_EQ(readFile(archive / "thirdparty" / "FlyTampa" / "EHAM.xml"), "<new EHAM/>\n");
    // readme.txt and EDDF.XML are passed over for their endings: the test for .xml minds the case.
    EXPECT_FALSE(fs::exists(archive / "stock" / "readme.txt"));
    EXPECT_FALSE(fs::exists(archive / "stock" / "EDDF.XML"));
    // The unknown publisher is logged and gets no folder, which keeps its file out, yet the update
    // succeeds.
    EXPECT_FALSE(fs::exists(archive / "thirdparty" / "Nobody"));
    EXPECT_EQ(stored("ARCHIVE_VERSION"), "2.0.0");
    EXPECT_EQ(readFile(program / "docs" / "MSFS_archive.txt"), "the archive's airports\n");
    EXPECT_EQ(readFile(program / "docs" / "MSFS_archive.csv"), "icao;publisher\n");

    const std::string text = log();
    for (const std::string& line :
         std::initializer_list<std::string>{"Downloading archive files version 2.0.0 ...",
          "===> pub archive/thirdparty/Nobody/LOWW.xml not found",
          "archive.zip extracted 4 files", // the four .xml entries, the one of no known publisher too
          "Archive has been updated to version 2.0.0", "MSFS_archive.txt downloaded", "MSFS_archive.csv downloaded"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(twk::gf_messageLineState().messageText, "Archive has been updated to version 2.0.0");
    expectNothingLeftBehind();
}

// Nothing is installed, so there is no old folder to move aside, and the zip holds a stock file
// alone. The update must still make simaddon and thirdparty, or the next check would find folders
// missing and fetch again.
TEST_F(ArchiveUpdate, AFirstArchiveMakesItsFolders)
{
    serveArchive("2.0.0", makeZip({{"archive/stock/EGLL.xml", "<EGLL/>"}}));
    EXPECT_TRUE(twk::gf_updateArchive());
    EXPECT_FALSE(twk::gf_archiveFoldersMissing());
    EXPECT_EQ(readFile(archive / "stock" / "EGLL.xml"), "<EGLL/>\n");
    expectNothingLeftBehind();
}

// Entries whose names could reach outside airports\archive, and links, are
// refused and named; the rest of the archive is installed.
TEST_F(ArchiveUpdate, EscapingEntriesAndLinksAreRefusedAndNamed)
{
    installOldArchive();
    const fs::path outside = root / "outside";
    // The first five names try to climb out by "..", an absolute path, a drive and backslashes.
    // Then come a link to a file, and a link to a folder followed by a file that would pass
    // through it. The last entry is a good one that must survive its neighbours.
    const std::vector<ZipItem> items = {
        {"../../escaped.xml", "<x/>"},
        {"archive/stock/../../../escaped.xml", "<x/>"},
        {(root / "absolute.xml").string(), "<x/>"},
        {"C:/escaped.xml", "<x/>"},
        {"archive\\..\\..\\escaped.xml", "<x/>"},
        {"archive/stock/LINK.xml", (root / "linked.xml").string(), ZipItem::link},
        {"archive/stock/out", outside.string(), ZipItem::link}, // a link to a folder, then a file through it
        {"archive/stock/out/through.xml", "<x/>"},
        {"learned/stock/EGLL.xml", "<x/>"},
        {"archive/stock/EGLL.xml", "<new EGLL/>"},
    };
    // The link's target must exist: without it through.xml could not be written even if the link
    // were followed, and the check below would prove nothing.
    fs::create_directories(outside);
    serveArchive("2.0.0", makeZip(items));

    EXPECT_TRUE(twk::gf_updateArchive());

    EXPECT_EQ(readFile(archive / "stock" / "EGLL.xml"), "<new EGLL/>\n");
    EXPECT_EQ(stored("ARCHIVE_VERSION"), "2.0.0");
    // The places where the refused names would have landed, depending on which folder they were
    // resolved against.
    for (const fs::path& p : {root / "escaped.xml", program / "escaped.xml", program / "airports" / "escaped.xml",
                              root / "absolute.xml", root / "linked.xml", outside / "through.xml",
                              program / "airports" / "learned" / "stock" / "EGLL.xml"})
        EXPECT_FALSE(fs::exists(p)) << p;
    // Plain exists() follows links and reports false for one whose target is absent, so a LINK.xml
    // left on disk would go unnoticed. symlink_status looks at the link itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(archive / "stock" / "LINK.xml")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(archive / "stock" / "out")));
    const std::string text = log();
    // With the link refused there is no folder "out", so writing through.xml fails, which is
    // logged with the path in the installed archive and does not fail the update. That entry still
    // counts, so the 2 files extracted are EGLL.xml and through.xml.
    for (const std::string& line : {
             std::string("===> archive entry \"../../escaped.xml\" refused: a \"..\" part in its name"),
             std::string("===> archive entry \"archive/stock/../../../escaped.xml\" refused: a \"..\" part in its name"),
             "===> archive entry \"" + (root / "absolute.xml").string()
                 + "\" refused: an absolute path in its name",
             std::string("===> archive entry \"C:/escaped.xml\" refused: a drive or stream name in its name"),
             std::string("===> archive entry \"archive\\..\\..\\escaped.xml\" refused: a backslash in its name"),
             std::string("===> archive entry \"archive/stock/LINK.xml\" refused: it is a link"),
             std::string("===> archive entry \"learned/stock/EGLL.xml\" refused: it lies outside archive/"),
             "===> writing " + (archive / "stock" / "out" / "through.xml").string() + " failed?",
             std::string("archive.zip extracted 2 files")})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    expectNothingLeftBehind();
}

struct BrokenCase {
    const char* name;
    // A null value sets no fault on the server.
    nlohmann::json fault; // on archive.zip
    bool cut;             // served cut to half its bytes, whole as far as the transfer goes
    const char* logged;
};

class BrokenArchives : public ArchiveUpdate, public ::testing::WithParamInterface<BrokenCase> {};

// Whatever goes wrong between the request and the opening of the zip, the update must return
// false, leave the installed files and version as they were, and clear away what it had begun.
TEST_P(BrokenArchives, KeepTheInstalledArchiveAndItsVersion)
{
    const BrokenCase& c = GetParam();
    installOldArchive();
    std::vector<ZipItem> items = lf_newArchive();
    // Fifty more entries make the zip long enough for the faults set at 300 bytes to strike in the
    // middle of the transfer. Names and headers alone take up far more than that, however well the
    // contents pack.
    for (int i = 0; i < 50; ++i)
        items.push_back({"archive/stock/X" + std::to_string(i) + ".xml", std::string(2000, static_cast<char>('a' + i % 26))});
    const std::string bytes = makeZip(items);
    // A zip keeps its directory at the end, so half the bytes arrive as a complete download that
    // cannot be opened.
    serveArchive("2.0.0", c.cut ? bytes.substr(0, bytes.size() / 2) : bytes);
    if (!c.fault.is_null())
        server.fault("downloads/archive/msfs/archive.zip", c.fault);

    EXPECT_FALSE(twk::gf_updateArchive());

    expectOldArchiveKept();
    EXPECT_NE(log().find(c.logged), std::string::npos) << log();
    // The documentation describes the archive, so it must not be asked for when the archive was
    // not installed.
    EXPECT_EQ(server.requests().find("MSFS_archive"), std::string::npos) << "no documentation without its archive";
}

// The stalled case ends in a timeout because the fixture sets lowSpeedSeconds to 1. The last case
// grows the file by archiveFileLimit, 536870912 bytes or 512 MiB, so that with its own bytes it
// passes the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenArchives,
    ::testing::Values(BrokenCase{"notFound", {{"status", 404}}, false, "Downloading archive files version 2.0.0 failed"},
                      BrokenCase{"serverError", {{"status", 500}}, false, "HTTP status 500"},
                      BrokenCase{"truncatedTransfer", {{"truncate", 300}}, false, "Transferred a partial file"},
                      BrokenCase{"stalled", {{"stall", "body"}, {"after", 300}}, false, "Timeout was reached"},
                      BrokenCase{"cutShort", nullptr, true, "===> coud not open archive.zip"},
                      BrokenCase{"largerThanAllowed", {{"grow", twk::archiveFileLimit}}, false,
                                 "download error: Maximum file size exceeded, more than 536870912 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// An entry that fails its checksum fails the whole update: nothing of the
// new archive is installed, not even the entries read before it.
TEST_F(ArchiveUpdate, AnEntryThatCannotBeReadFailsTheUpdate)
{
    installOldArchive();
    std::vector<ZipItem> items = lf_newArchive();
    // Put last, so that all good entries have been unpacked by the time the checksum fails.
    items.push_back({"archive/stock/SPOILT.xml", "<spoilt entry content/>", ZipItem::file, true});
    serveArchive("2.0.0", twk::testing::spoil(makeZip(items), "spoilt entry content"));

    EXPECT_FALSE(twk::gf_updateArchive());

    expectOldArchiveKept();
    // FlyTampa exists in the new archive alone, so its folder would betray a partial installation.
    EXPECT_FALSE(fs::exists(archive / "thirdparty" / "FlyTampa"));
    EXPECT_NE(log().find("===> extracting \"archive/stock/SPOILT.xml\" from archive.zip failed: CRC error"),
              std::string::npos)
        << log();
    EXPECT_EQ(twk::gf_messageLineState().messageText,
              "Installing archive files version 2.0.0 failed, the archive stays at version 1.0.0");
}

// A full disk while the entries are written: the update fails and the
// installed archive stays.
// Cut short by POSIX's file size limit (RLIMIT_FSIZE, SIGXFSZ): Linux only.
#ifndef _WIN32
TEST_F(ArchiveUpdate, AWriteFailureFailsTheUpdate)
{
    installOldArchive();
    std::vector<ZipItem> items = lf_newArchive();
    // Packed it stays below the 50000 byte limit set in the child, so the download succeeds and
    // the limit strikes when the 200000 bytes are written out.
    items.push_back({"archive/stock/BIG.xml", std::string(200000, 'b')}); // far smaller packed
    serveArchive("2.0.0", makeZip(items));
    // Called for its flush: EXPECT_EXIT forks, and lines still buffered in logFile would be copied
    // into the child and could be written twice.
    log();
    EXPECT_EXIT(
        {
            twk::testing::limitFileSize(50000, false);
            _exit(twk::gf_updateArchive() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    // Changes the child made in memory are lost with it; the parent judges the files, the saved
    // parameters and the log on disk.
    expectOldArchiveKept();
    EXPECT_NE(log().find("===> writing " + (archive / "stock" / "BIG.xml").string() + " failed?"), std::string::npos)
        << log();
}
#endif

// The progress shows every 300 installable entries, without a log line:
// the message changes at the 300th and at the 600th, and at no other.
TEST_F(ArchiveUpdate, ProgressEvery300Entries)
{
    std::vector<ZipItem> items;
    // This folder entry and the upper-case A.XML are not counted, so index and count drift apart:
    // the 300th counted file is at index 301. Progress tied to the index would show up at the
    // wrong count.
    items.push_back({"archive/stock/", "", ZipItem::folder});
    items.push_back({"archive/stock/A.XML", "<a/>"});
    for (int i = 0; i < 650; ++i)
        items.push_back({"archive/stock/A" + std::to_string(i) + ".xml", "<a/>"});
    ASSERT_TRUE(openMade(makeZip(items)));

    twk::ArchiveUnpack unpack;
    std::vector<int> shownAt;
    std::string shown = twk::gf_messageLineState().messageText;
    for (std::uint64_t index = 0; index < made.entryCount(); ++index) {
        // Called entry by entry, in place of lf_unpackArchive, so that the message line can be
        // looked at between two entries.
        twk::lf_extractArchiveEntry(unpack, made, index, unpacked);
        if (const std::string now = twk::gf_messageLineState().messageText; now != shown) {
            // Records the count at the moment of the change, which ends as {300, 600}; entries 601
            // to 650 change nothing more.
            shownAt.push_back(unpack.count);
            shown = now;
        }
    }

    EXPECT_TRUE(unpack.complete);
    EXPECT_EQ(unpack.count, 650);
    // Passing over A.XML for its ending is not a refusal.
    EXPECT_EQ(unpack.refused, 0);
    EXPECT_EQ(shownAt, (std::vector<int>{300, 600}));
    EXPECT_EQ(shown, "Extracting archive.zip ...  600 files");
    EXPECT_EQ(log().find("Extracting archive.zip"), std::string::npos);
    // A599.xml is the 600th counted file, so the entry that triggers a message is itself written
    // too.
    EXPECT_EQ(readFile(unpacked / "stock" / "A599.xml"), "<a/>\n");
}

// "thirdparty" anywhere in an entry's name, its file name too, makes it a
// publisher entry: its publisher's folder is made, or its publisher is
// named as unknown.
TEST_F(ArchiveUpdate, ThirdpartyInTheFileNameAloneMakesAPublisherEntry)
{
    // Neither file lies in the thirdparty folder. The first names a known publisher and the second
    // none, which gives the two outcomes.
    ASSERT_TRUE(openMade(makeZip({{"archive/stock/EGLL_thirdparty_FlyTampa.xml", "<a/>"},
                                  {"archive/simaddon/KSEA-thirdparty.xml", "<b/>"}})));

    const twk::ArchiveUnpack unpack = twk::lf_unpackArchive(made, unpacked);

    EXPECT_TRUE(unpack.complete);
    EXPECT_EQ(unpack.count, 2);
    EXPECT_TRUE(fs::is_directory(unpacked / "thirdparty" / "FlyTampa"));
    // The publisher changes nothing about where a file goes: both land in the folder of their
    // entry name. The second is written although its publisher is unknown, since simaddon exists.
    EXPECT_EQ(readFile(unpacked / "stock" / "EGLL_thirdparty_FlyTampa.xml"), "<a/>\n");
    EXPECT_EQ(readFile(unpacked / "simaddon" / "KSEA-thirdparty.xml"), "<b/>\n");
    EXPECT_NE(log().find("===> pub archive/simaddon/KSEA-thirdparty.xml not found"), std::string::npos) << log();
}

// ---- limits --------------------------------------------------------------------------------

// The archive's bytes with the unpacked size of the entry `name` written as
// `size` in its local header and in the directory: an entry that holds more
// than it says.
std::string lf_understated(std::string bytes, const std::string& name, std::uint32_t size)
{
    // Writes the value with its lowest byte first, as zip headers store numbers: 10 becomes 0a 00
    // 00 00.
    auto put = [&bytes](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    const std::string local("PK\x03\x04", 4);
    const std::string central("PK\x01\x02", 4);
    // A local header has 30 fixed bytes before the name and holds the unpacked size at offset 22.
    for (std::size_t at = bytes.find(local); at != std::string::npos; at = bytes.find(local, at + 4))
        if (bytes.compare(at + 30, name.size(), name) == 0)
            put(at + 22, size);
    // The directory repeats the size at offset 24, with the name after 46 fixed bytes. Both copies
    // must tell the same lie, or the mismatch could be noticed instead of the excess.
    for (std::size_t at = bytes.find(central); at != std::string::npos; at = bytes.find(central, at + 4))
        if (bytes.compare(at + 46, name.size(), name) == 0)
            put(at + 24, size);
    return bytes;
}

// Items of one archive that goes beyond a single limit, so that the logged line shows which limit
// stopped it.
struct LimitCase {
    const char* name;
    std::vector<ZipItem> items;
    const char* understated; // an entry whose size is written as 10, or null
    const char* logged;
};

class ArchivesOverALimit : public ArchiveUpdate, public ::testing::WithParamInterface<LimitCase> {};

// Beyond a limit the unpacking stops, and the update fails; an archive
// whose directory goes beyond one is refused before anything is written.
TEST_P(ArchivesOverALimit, StopTheUnpacking)
{
    const LimitCase& c = GetParam();
    const std::string bytes = makeZip(c.items);
    ASSERT_TRUE(openMade(c.understated ? lf_understated(bytes, c.understated, 10) : bytes));
    // At most 4 entries, 3000 bytes in all and 2000 bytes for one entry: small enough to be passed
    // with tiny archives.
    constexpr twk::ArchiveLimits limits{4, 3000, 2000};

    const twk::ArchiveUnpack unpack = twk::lf_unpackArchive(made, unpacked, limits);

    EXPECT_FALSE(unpack.complete);
    // Even when the stop comes in the middle of the work, the bytes counted must not go past the
    // total.
    EXPECT_LE(unpack.bytes, limits.totalBytes);
    EXPECT_NE(log().find(c.logged), std::string::npos) << log();
    // An understated archive passes the check of its directory and is stopped later, with A.xml
    // already unpacked, so an empty folder can be asked of the other cases alone.
    if (c.understated == nullptr) {
        EXPECT_TRUE(fs::is_empty(unpacked / "stock")) << "refused before anything is written";
    }
}

// Folders and the readme count as entries, which makes 5. The three files of the second case add
// up to 3001 bytes, each below 2000. In the third the directory announces 1900 + 10 = 1910 bytes,
// within the limit, while the contents come to 3800. The last exceeds the limit for one entry by a
// byte and stays below the total.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchivesOverALimit,
    ::testing::Values(
        LimitCase{"tooManyEntries",
                  {{"archive/", "", ZipItem::folder}, {"archive/stock/", "", ZipItem::folder},
                   {"archive/stock/A.xml", "<a/>"}, {"archive/stock/B.xml", "<b/>"}, {"archive/stock/readme.txt", "-"}},
                  nullptr, "===> archive.zip refused: it holds 5 entries, more than the 4 allowed"},
        LimitCase{"tooManyBytesInAll",
                  {{"archive/stock/A.xml", std::string(1000, 'a')}, {"archive/stock/B.xml", std::string(1000, 'b')},
                   {"archive/stock/C.xml", std::string(1001, 'c')}},
                  nullptr, "===> archive.zip refused: its files unpack to more than the 3000 bytes allowed"},
        LimitCase{"moreThanTheyAnnounce",
                  {{"archive/stock/A.xml", std::string(1900, 'a')}, {"archive/stock/B.xml", std::string(1900, 'b')}},
                  "archive/stock/B.xml", "===> archive.zip refused: its files unpack to more than the 3000 bytes allowed"},
        LimitCase{"oneEntryTooLarge", {{"archive/stock/A.xml", std::string(2001, 'a')}}, nullptr,
                  "===> extracting \"archive/stock/A.xml\" from archive.zip failed: entry larger than allowed"}),
    [](const auto& info) { return std::string(info.param.name); });

// The archive that was seen: 32 entries of 64 MiB of zeros, 2 GiB unpacked
// from about 2 MB. The zeros are packed once; every entry takes a copy of
// the packed bytes.
std::string lf_zeroBomb(int entries, std::size_t entrySize)
{
    const fs::path folder = twk::testing::makeTempFolder("twk-bomb");
    putFile(folder / "one.zip", makeZip({{"zeros", std::string(entrySize, '\0')}}));
    int error = 0;
    zip_t* one = zip_open((folder / "one.zip").c_str(), ZIP_RDONLY, &error);
    zip_t* archive = zip_open((folder / "bomb.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // An empty result makes the caller's checks on the opened zip fail, so a broken build of the
    // archive is not taken for a refusal.
    if (one == nullptr || archive == nullptr)
        return {};
    for (int i = 0; i < entries; ++i) {
        // ZIP_FL_COMPRESSED hands over the packed bytes as they are, which spares unpacking and
        // packing 64 MiB again for every entry. Index 0 is the one entry of one.zip.
        zip_source_t* packed = zip_source_zip(archive, one, 0, ZIP_FL_COMPRESSED, 0, 0);
        const std::string name = "archive/stock/Z" + std::to_string(i) + ".xml";
        zip_file_add(archive, name.c_str(), packed, ZIP_FL_ENC_UTF_8);
    }
    // libzip reads the sources when the archive is closed, so `one` has to stay open until this is
    // done.
    zip_close(archive);
    zip_discard(one);
    std::string bytes = readFile(folder / "bomb.zip");
    fs::remove_all(folder);
    return bytes;
}

TEST_F(ArchiveUpdate, AnArchiveThatUnpacksToGigabytesIsRefusedWhole)
{
    installOldArchive();
    // 32 entries of 67108864 bytes make 2147483648, twice the 1073741824 bytes that the update
    // allows.
    const std::string bomb = lf_zeroBomb(32, std::size_t{64} << 20);
    // The packed file stays far below the download limit of 512 MiB, so the refusal must come from
    // the unpacked size.
    ASSERT_LT(bomb.size(), std::size_t{4} << 20);
    serveArchive("2.0.0", bomb);
    {
        // Checks the archive itself first: if it were unreadable or had small entries, the update
        // would fail for another reason and the test would say nothing about the limit.
        putFile(program / "bomb.zip", bomb);
        twk::ZipArchive zip;
        ASSERT_TRUE(zip.open(program / "bomb.zip"));
        ASSERT_EQ(zip.entryCount(), 32u);
        twk::ZipEntryInfo info;
        ASSERT_TRUE(zip.entryInfo(31, info));
        ASSERT_EQ(info.size, std::uint64_t{64} << 20) << "each entry unpacks to 64 MiB";
        fs::remove(program / "bomb.zip");
    }

    EXPECT_FALSE(twk::gf_updateArchive());

    expectOldArchiveKept();
    EXPECT_NE(log().find("===> archive.zip refused: its files unpack to more than the 1073741824 bytes allowed"),
              std::string::npos)
        << log();
    // The message comes from installing, not from downloading, so the transfer had succeeded.
    EXPECT_EQ(twk::gf_messageLineState().messageText,
              "Installing archive files version 2.0.0 failed, the archive stays at version 1.0.0");
}

// When the new archive cannot be moved into place, the installed one,
// already moved aside, comes back.
TEST_F(ArchiveUpdate, AFailedSwapPutsTheInstalledArchiveBack)
{
    installOldArchive();
    const fs::path previous = program / "airports" / "archive.old";

    // archive.missing does not exist, so the installed archive is moved to archive.old first and
    // the second move then fails, which is the moment the way back is needed.
    EXPECT_FALSE(twk::lf_swapIn(program / "airports" / "archive.missing", previous));

    EXPECT_EQ(readFile(archive / "stock" / "EGLL.xml"), "<old EGLL/>");
    EXPECT_EQ(readFile(archive / "stock" / "OLD.xml"), "<only in the old archive/>");
    // Moved back, not copied: nothing may remain under the name used for setting the archive
    // aside.
    EXPECT_FALSE(fs::exists(previous));
    EXPECT_NE(log().find("===> moving " + (program / "airports" / "archive.missing").string() + " in place failed"),
              std::string::npos)
        << log();
}

TEST_F(ArchiveUpdate, DocumentationThatCannotBeFetchedKeepsTheInstalledOne)
{
    putFile(program / "docs" / "MSFS_archive.txt", "installed");
    server.fault("downloads/docs/MSFS_archive.txt", {{"status", 500}});
    // Called directly, without an archive update around it, so the failure of one documentation
    // file can be seen by itself.
    twk::lf_downloadArchiveDocs("MSFS_archive.txt");
    // The error answer must not replace or empty the installed file, and the check for .part names
    // below covers what the download may have begun in docs.
    EXPECT_EQ(readFile(program / "docs" / "MSFS_archive.txt"), "installed");
    EXPECT_NE(log().find("===> downloading " + (program / "docs" / "MSFS_archive.txt").string() + " failed?"),
              std::string::npos)
        << log();
    expectNothingLeftBehind();
}

} // namespace
