// The update checks against the download-server stand-in: what is fetched
// for which versions, what a bad download leaves (the installed file and its
// version), and the program installer.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download_fixture.h"
#include "foundation/exceptions.h"
#include "refdata/dbase.h"
#include "refdata/updates.h"

namespace {

namespace fs = std::filesystem;
using twk::testing::makeZip;
using twk::testing::putFile;
using twk::testing::readFile;
using twk::testing::ZipItem;

// The smallest content these tests need: well-formed XML with the root element AIG-regcodes, which
// the check of a download asks for.
constexpr const char* aigFile = R"(<?xml version="1.0"?>
<AIG-regcodes>
  <livery title="AIG Airbus A320 KLM" reg="PH-ABC" />
</AIG-regcodes>
)";

// The real dbase.xml from the build. The update reads a downloaded dbase before installing it, so
// a made-up snippet would be refused.
std::string stagedDbase()
{
    return readFile(fs::path(TWK_PROGRAM_DIR) / "input" / "dbase.xml");
}

class Updates : public twk::testing::DownloadTest {
protected:
    fs::path aigTarget() const { return program / "input" / "regcodesAIG" / "AIG-regcodes.xml"; }
    fs::path dbaseTarget() const { return program / "input" / "dbase.xml"; }
    // No download's file is left in the working folder or beside a target.
    void expectNoTemporaryFiles()
    {
        // Looks for leftover .part files in each folder a download may touch. The two checks after
        // the loop cover a finished file left under its plain name in the program folder.
        for (const fs::path& folder : {program, program / "input", program / "input" / "regcodesAIG", program / "docs"})
            EXPECT_EQ(namesWith(folder, ".part"), std::vector<std::string>{}) << folder;
        EXPECT_FALSE(fs::exists(program / "dbase.xml"));
        EXPECT_FALSE(fs::exists(program / "AIG-regcodes.xml"));
    }
};

// ---- AIG-regcodes.xml ----------------------------------------------------------------------

struct FetchCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and has to be unique within the suite.
    const char* name;
    const char* local;     // the stored version
    bool installed;        // the installed file is there
    const char* remote;    // version.json on the server
    // The expected outcome, which selects the set of checks in the test.
    bool fetched;
};

class AigVersions : public Updates, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(AigVersions, FetchedWhenNewerOrMissing)
{
    const FetchCase& c = GetParam();
    // Sets the version in memory only. As nothing is written to the settings store here, a stored
    // value found later can only come from the update itself.
    twk::AIG_VERSION.value = std::string(c.local);
    // Differs from the file on the server, so the content shows afterwards whether it was
    // replaced.
    if (c.installed)
        putFile(aigTarget(), "<AIG-regcodes/>");
    // The newline is part of the served text but must not end up in the version, which is compared
    // below without it.
    server.serve("downloads/aig/version.json", std::string(c.remote) + "\n");
    server.serve("downloads/aig/AIG-regcodes.xml", aigFile);

    twk::gf_updateAigRegcodes();

    const std::string message = std::string("Downloading AIG-regcodes.xml version ") + c.remote + " ...";
    if (c.fetched) {
        EXPECT_EQ(readFile(aigTarget()), aigFile);
        EXPECT_EQ(twk::AIG_VERSION.value.get(), c.remote);
        // The new version has to be stored as well as set in memory, otherwise the next start
        // would download the same file again.
        EXPECT_EQ(stored("AIG_VERSION"), c.remote);
        EXPECT_NE(log().find(message), std::string::npos) << log();
    } else {
        EXPECT_EQ(readFile(aigTarget()), "<AIG-regcodes/>");
        EXPECT_EQ(twk::AIG_VERSION.value.get(), c.local);
        // Without a download the store is not touched, not even to write the unchanged version.
        EXPECT_EQ(stored("AIG_VERSION"), "(missing)");
        // The version is still requested each time; only the file itself must not be asked for.
        EXPECT_EQ(server.requests().find("AIG-regcodes.xml"), std::string::npos);
        EXPECT_EQ(log(), "");
    }
    expectNoTemporaryFiles();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AigVersions,
    ::testing::Values(FetchCase{"firstStart", "", false, "1.0.0", true},
                      FetchCase{"newerByItsNumbersNotItsText", "1.9.9", true, "1.10.0", true},
                      FetchCase{"equal", "1.2.0", true, "1.2.0", false},
                      FetchCase{"equalButTheFileIsMissing", "1.2.0", false, "1.2.0", true},
                      FetchCase{"older", "1.3.0", true, "1.2.0", false},
                      FetchCase{"olderButTheFileIsMissing", "1.3.0", false, "1.2.0", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Updates, NoAigVersionAtTheServerFetchesNothing)
{
    // The server offers nothing in this test, so the version request fails. The update stops
    // there, before it creates the target folder.
    twk::gf_updateAigRegcodes();
    EXPECT_NE(log().find("===> No AIG regcodes version info found at the TRWK server?"), std::string::npos) << log();
    EXPECT_FALSE(fs::exists(program / "input" / "regcodesAIG"));
    EXPECT_EQ(server.requests().find("AIG-regcodes.xml"), std::string::npos);
}

struct BadFileCase {
    // The cases of both the AIG and the dbase tests use this struct. The name ends up in the
    // test's name and follows the same rules as in FetchCase.
    const char* name;
    nlohmann::json fault; // on the file itself; null: served with `content`
    // Null is allowed in the dbase cases only, where it stands for the staged dbase.xml; the AIG
    // test passes the pointer on as it is.
    const char* content;
    // A part of the log that has to appear, so that each case fails for its own reason and not for
    // some other one.
    const char* logged;
};

class BadAigFiles : public Updates, public ::testing::WithParamInterface<BadFileCase> {};

// A download that fails or is no registration file keeps the installed file
// and its version, so the next start-up tries again.
TEST_P(BadAigFiles, KeepTheInstalledFileAndItsVersion)
{
    const BadFileCase& c = GetParam();
    twk::AIG_VERSION.value = std::string("1.0.0");
    putFile(aigTarget(), aigFile);
    server.serve("downloads/aig/version.json", "1.1.0\n");
    server.serve("downloads/aig/AIG-regcodes.xml", c.content);
    // A case written with nullptr holds a null json value, and its content is then served without
    // any fault.
    if (!c.fault.is_null())
        server.fault("downloads/aig/AIG-regcodes.xml", c.fault);

    twk::gf_updateAigRegcodes();

    EXPECT_EQ(readFile(aigTarget()), aigFile);
    EXPECT_EQ(twk::AIG_VERSION.value.get(), "1.0.0");
    // The store stays without a version, so the offered 1.1.0 still counts as newer than the
    // installed 1.0.0 at the next start.
    EXPECT_EQ(stored("AIG_VERSION"), "(missing)");
    EXPECT_NE(log().find(c.logged), std::string::npos) << log();
    expectNoTemporaryFiles();
}

// The first three fail in the transfer. notXml arrives whole but breaks off inside a tag, and
// anotherFile is well formed with the wrong root element, so both are refused only after the
// download. The last one passes the size limit of 268435456 bytes, which is 256 times 1024 times
// 1024.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadAigFiles,
    ::testing::Values(
        BadFileCase{"notFound", {{"status", 404}}, "", "/input/regcodesAIG/AIG-regcodes.xml failed?"},
        BadFileCase{"serverError", {{"status", 500}}, "", "HTTP status 500"},
        BadFileCase{"truncated", {{"truncate", 20}}, aigFile, "Transferred a partial file"},
        BadFileCase{"notXml", nullptr, "<AIG-regcodes><livery title=", "refused, "},
        BadFileCase{"anotherFile", nullptr, "<html><body>moved</body></html>",
                    "its root element is <html>, not <AIG-regcodes>"},
        BadFileCase{"largerThanAllowed", {{"grow", twk::referenceFileLimit}}, aigFile,
                    "download error: Maximum file size exceeded, more than 268435456 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// The check of a downloaded registration file can be replaced by a fuller one.
TEST_F(Updates, TheRegcodesCheckCanBeReplaced)
{
    server.serve("downloads/aig/version.json", "1.1.0\n");
    server.serve("downloads/aig/AIG-regcodes.xml", aigFile);
    // The replacement returns false to refuse the file and puts its explanation in reason, which
    // appears at the end of the log line.
    twk::gf_setRegcodesFileCheck([](const fs::path&, std::string& reason) {
        reason = "no bindings";
        return false;
    });
    twk::gf_updateAigRegcodes();
    // Null brings the built-in check back. The replacement is global, so it has to go before the
    // checks and before any later test.
    twk::gf_setRegcodesFileCheck(nullptr);
    EXPECT_FALSE(fs::exists(aigTarget()));
    EXPECT_NE(log().find("===> downloaded AIG-regcodes.xml version 1.1.0 refused, " + aigTarget().string()
                         + " stays at version 0.0.0: no bindings"),
              std::string::npos)
        << log();

    // The refused download left the version at 0.0.0, so 1.1.0 is still newer and the same file is
    // fetched again, this time accepted.
    twk::gf_updateAigRegcodes(); // the plain check again
    EXPECT_EQ(readFile(aigTarget()), aigFile);
}

// ---- dbase.xml -----------------------------------------------------------------------------

TEST_F(Updates, ANewerDbaseIsReadBeforeItReplacesTheInstalledOne)
{
    twk::DBASE_VERSION.value = std::string("2.0.0");
    putFile(dbaseTarget(), "old");
    server.serve("downloads/dbase/version.json", "2.1.0\n");
    server.serve("downloads/dbase/dbase.xml", stagedDbase());
    // A marker that no real table contains. Reading the download for its check must not put the
    // new records in place of those the running program uses.
    twk::knownTypes = {"IN USE"};

    twk::gf_updateDbase();

    EXPECT_EQ(readFile(dbaseTarget()), stagedDbase());
    EXPECT_EQ(stored("DBASE_VERSION"), "2.1.0");
    EXPECT_EQ(twk::knownTypes, std::set<std::string>{"IN USE"}) << "the tables in use are kept";
    EXPECT_NE(log().find("Downloading dbase.xml version 2.1.0 ..."), std::string::npos) << log();
    // This log line comes from reading the records, so it proves that the file was examined and
    // not merely copied.
    EXPECT_NE(log().find(" dbase records from "), std::string::npos) << "the download was read";
    expectNoTemporaryFiles();
}

class BadDbaseFiles : public Updates, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadDbaseFiles, KeepTheInstalledFileAndItsVersion)
{
    const BadFileCase& c = GetParam();
    twk::DBASE_VERSION.value = std::string("2.0.0");
    putFile(dbaseTarget(), "installed");
    server.serve("downloads/dbase/version.json", "2.1.0\n");
    // Cases about the transfer alone use the real file, so nothing in its content could be the
    // reason for the refusal.
    server.serve("downloads/dbase/dbase.xml", c.content != nullptr ? std::string(c.content) : stagedDbase());
    if (!c.fault.is_null())
        server.fault("downloads/dbase/dbase.xml", c.fault);
    twk::knownTypes = {"IN USE"};

    twk::gf_updateDbase();

    // The installed file is only a word and would not parse. It has to survive untouched, because
    // the update judges the download and not what is already there.
    EXPECT_EQ(readFile(dbaseTarget()), "installed");
    EXPECT_EQ(twk::DBASE_VERSION.value.get(), "2.0.0");
    EXPECT_EQ(stored("DBASE_VERSION"), "(missing)");
    EXPECT_EQ(twk::knownTypes, std::set<std::string>{"IN USE"});
    EXPECT_NE(log().find(c.logged), std::string::npos) << log();
    expectNoTemporaryFiles();
}

// The reader's two refusals differ in their number: 60 for the text that ends inside heavy, 61 for
// a complete document without the sections. The stalled case stops after 10 of the 11 bytes of its
// content, so only the timeout can end it. Truncating at 5000 bytes works because the staged file
// is much longer.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDbaseFiles,
    ::testing::Values(BadFileCase{"notFound", {{"status", 404}}, "", "/input/dbase.xml failed?"},
                      BadFileCase{"serverError", {{"status", 500}}, "", "HTTP status 500"},
                      BadFileCase{"stalled", {{"stall", "body"}, {"after", 10}}, "<aircrafts>", "Timeout was reached"},
                      BadFileCase{"truncated", {{"truncate", 5000}}, nullptr, "Transferred a partial file"},
                      BadFileCase{"doesNotParse", nullptr, "<aircrafts><aircraft types=\"A320\"/>\n<heavy>",
                                  "dbase.xml stays at version 2.0.0: 60: "},
                      BadFileCase{"aSectionMissing", nullptr, "<aircrafts/>", "stays at version 2.0.0: 61: "},
                      BadFileCase{"largerThanAllowed", {{"grow", twk::referenceFileLimit}}, nullptr,
                                  "download error: Maximum file size exceeded, more than 268435456 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// No file is put in place, and that alone makes the update fetch, since 2.1.0 is on both sides.
TEST_F(Updates, AMissingDbaseIsFetchedEvenAtAnEqualVersion)
{
    twk::DBASE_VERSION.value = std::string("2.1.0");
    server.serve("downloads/dbase/version.json", "2.1.0\n");
    server.serve("downloads/dbase/dbase.xml", stagedDbase());
    twk::gf_updateDbase();
    EXPECT_EQ(readFile(dbaseTarget()), stagedDbase());
    EXPECT_EQ(stored("DBASE_VERSION"), "2.1.0");
}

TEST_F(Updates, AnOlderOrEqualDbaseIsNotFetched)
{
    putFile(dbaseTarget(), "installed");
    server.serve("downloads/dbase/dbase.xml", stagedDbase());
    // One equal and one older version. The local version is set anew in each round, so the second
    // does not depend on the first.
    for (const char* remote : {"3.0.0", "2.9.9"}) {
        twk::DBASE_VERSION.value = std::string("3.0.0");
        server.serve("downloads/dbase/version.json", std::string(remote) + "\n");
        twk::gf_updateDbase();
        EXPECT_EQ(readFile(dbaseTarget()), "installed") << remote;
    }
    // The requests for the version contain downloads/dbase/ too, so the search is for the full
    // file name.
    EXPECT_EQ(server.requests().find("dbase.xml"), std::string::npos);
    EXPECT_EQ(log(), "");
}

TEST_F(Updates, NoDbaseVersionAtTheServerFetchesNothing)
{
    // An answer that is no version number is treated like no answer at all: it is logged and
    // nothing is fetched, although the file is missing here.
    server.serve("downloads/dbase/version.json", "not a version\n");
    twk::gf_updateDbase();
    EXPECT_NE(log().find("===> No dbase version info found at the TRWK server?"), std::string::npos) << log();
    EXPECT_FALSE(fs::exists(dbaseTarget()));
}

// ---- the program installer -----------------------------------------------------------------

class Installer : public Updates {
protected:
    // The archive's name contains the version, so the tests that serve it have to offer exactly
    // 9.1.0 in version.json.
    static constexpr const char* archivePath = "downloads/release/setup_Tarnwick_v9.1.0.zip";
    // A shell script, so that running it would leave a mark.
    std::string installerBytes() const { return "#!/bin/sh\ntouch '" + (program / "ran").string() + "'\n"; }
    // The fixed name that the unpacked program gets, whatever the entry in the archive is called.
    fs::path installer() const { return program / "install_new_version.exe"; }

    // The text of the UserErrorException that the check threw, "" when none.
    std::string check()
    {
        try {
            // An empty result means that the start-up would go on. Exceptions of another type are
            // not caught and make the test fail.
            twk::gf_checkProgramVersion(program);
        } catch (const twk::UserErrorException& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(Installer, ANewerReleaseIsUnpackedButNeverRun)
{
    server.serve("downloads/release/version.json", "9.1.0\n");
    server.serve(archivePath, makeZip({{"setup.exe", installerBytes()}}));

    // Success is reported as an exception, since the user has to leave the program and start the
    // installer by hand. The path is in quotes so that it can be pasted even with spaces in it.
    EXPECT_EQ(check(), "New version 9.1.0 available. Exit here, and run as administrator:   \""
                           + (program / "install_new_version.exe").string() + "\"");

    // The entry was called setup.exe, so this checks the renaming together with the content.
    EXPECT_EQ(readFile(installer()), installerBytes());
    EXPECT_FALSE(fs::exists(program / "ran"));
    // Masks out the owner's execute bit, so the other permissions do not matter.
    EXPECT_EQ(fs::status(installer()).permissions() & fs::perms::owner_exec, fs::perms::none) << "not even executable";
    EXPECT_NE(log().find("downloaded setup_Tarnwick_v9.1.0.zip"), std::string::npos) << log();
    EXPECT_NE(log().find("setup_Tarnwick_v9.1.0.zip extracted to install_new_version.exe"), std::string::npos);
    // The archive is removed once its entry has been unpacked.
    EXPECT_FALSE(fs::exists(program / "setup_Tarnwick_v9.1.0.zip"));
    expectNoTemporaryFiles();
}

TEST_F(Installer, NoNewerReleaseFetchesNothing)
{
    // The installed program is 9.0.1, so these are an equal version, an older one, and one whose
    // large later numbers must not outweigh the smaller first number.
    for (const char* remote : {"9.0.1", "9.0.0", "8.99.99"}) {
        server.serve("downloads/release/version.json", std::string(remote) + "\n");
        EXPECT_EQ(check(), "") << remote;
    }
    // Has to come before the version is withdrawn, because the missing version writes a log line
    // of its own.
    EXPECT_EQ(log(), "");
    EXPECT_EQ(server.requests().find(".zip"), std::string::npos);
    server.unserve("downloads/release/version.json");
    EXPECT_EQ(check(), "");
    EXPECT_NE(log().find("===> Program Version file not found?"), std::string::npos);
}

struct InstallerCase {
    const char* name;
    // The entries of the archive to serve; an empty list gives an archive without entries, which
    // is a case of its own.
    std::vector<ZipItem> items;
    const char* logged;
};

class RefusedInstallers : public Installer, public ::testing::WithParamInterface<InstallerCase> {};

// Anything but one installer file is refused; the start-up goes on.
TEST_P(RefusedInstallers, WriteNoInstaller)
{
    const InstallerCase& c = GetParam();
    server.serve("downloads/release/version.json", "9.1.0\n");
    server.serve(archivePath, makeZip(c.items));

    // A refused archive must not stop the program, so no exception is expected, unlike for a good
    // one.
    EXPECT_EQ(check(), "");

    EXPECT_FALSE(fs::exists(installer()));
    EXPECT_NE(log().find(c.logged), std::string::npos) << log();
    EXPECT_NE(log().find("download/extract of the new version failed? Try manually via my website"), std::string::npos);
    // The user sees the failure on the message line too, not only in the log.
    EXPECT_EQ(twk::gf_messageLineState().messageText,
              "download/extract of the new version failed? Try manually via my website");
    expectNoTemporaryFiles();
}

// The number of entries is checked first: 2 and 0 are both refused. A single entry has to be a
// plain file, which rules out folders and links. Its name must have no folder part, neither with a
// slash nor with a backslash, so that nothing is written elsewhere, and .bat does not count as an
// installer. The contents play no part in these refusals.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedInstallers,
    ::testing::Values(
        InstallerCase{"twoFiles",
                      {{"setup.exe", "MZ"}, {"readme.txt", "x"}},
                      "===> setup_Tarnwick_v9.1.0.zip refused: it must hold the installer alone, it holds 2 entries"},
        InstallerCase{"empty", {}, "it holds 0 entries"},
        InstallerCase{"aFolder", {{"setup.exe/", "", ZipItem::folder}}, "\"setup.exe/\" is no plain file"},
        InstallerCase{"aLink", {{"setup.exe", "/bin/sh", ZipItem::link}}, "\"setup.exe\" is no plain file"},
        InstallerCase{"inAFolder", {{"bin/setup.exe", "MZ"}}, "\"bin/setup.exe\" is no installer"},
        InstallerCase{"escaping", {{"../setup.exe", "MZ"}}, "\"../setup.exe\" is no installer"},
        InstallerCase{"backslashes", {{"..\\setup.exe", "MZ"}}, "\"..\\setup.exe\" is no installer"},
        InstallerCase{"noProgram", {{"setup.bat", "MZ"}}, "\"setup.bat\" is no installer"}),
    [](const auto& info) { return std::string(info.param.name); });

// The archive opens and its only entry is acceptable, so the damage shows up only during
// extraction. Even then no partly written installer may remain.
TEST_F(Installer, AnInstallerThatFailsItsChecksumIsNotWritten)
{
    server.serve("downloads/release/version.json", "9.1.0\n");
    server.serve(archivePath, twk::testing::spoil(makeZip({{"setup.exe", installerBytes(), ZipItem::file, true}}), "touch"));
    EXPECT_EQ(check(), "");
    EXPECT_FALSE(fs::exists(installer()));
    EXPECT_NE(log().find("===> extracting error code : 7"), std::string::npos) << log();
    expectNoTemporaryFiles();
}

// Three failures in a row on one fixture, each looked for by a message of its own.
TEST_F(Installer, AnArchiveThatCannotBeOpenedOrFetchedGivesTheFailureMessage)
{
    server.serve("downloads/release/version.json", "9.1.0\n");
    // A zip archive keeps its directory at the end, so the first 40 bytes alone cannot be opened.
    server.serve(archivePath, makeZip({{"setup.exe", installerBytes()}}).substr(0, 40));
    EXPECT_EQ(check(), "");
    EXPECT_NE(log().find("===> could not open setup_Tarnwick_v9.1.0.zip"), std::string::npos) << log();
    EXPECT_NE(log().find("download/extract of the new version failed?"), std::string::npos);

    // Now the archive is missing while the version is still offered, so the download itself fails.
    server.unserve(archivePath);
    EXPECT_EQ(check(), "");
    EXPECT_NE(log().find("Downloading program installer file version 9.1.0 failed"), std::string::npos) << log();
    EXPECT_FALSE(fs::exists(installer()));
    expectNoTemporaryFiles();

    server.serve(archivePath, makeZip({{"setup.exe", installerBytes()}}));
    // The installer has its own, larger limit: 1073741824 bytes are 1024 times 1024 times 1024,
    // four times the limit for the reference files.
    server.fault(archivePath, {{"grow", twk::installerFileLimit}});
    EXPECT_EQ(check(), "");
    EXPECT_NE(log().find("download error: Maximum file size exceeded, more than 1073741824 bytes"), std::string::npos)
        << log();
    EXPECT_FALSE(fs::exists(installer()));
    expectNoTemporaryFiles();
}

// ---- the notice of newer versions ----------------------------------------------------------

struct NoticeCase {
    const char* name;
    // A null pointer in this or one of the next three fields means that the server does not offer
    // that version.
    const char* release;
    const char* dbase;
    const char* archive;
    const char* aig;
    // The whole text expected, empty when there is nothing to announce.
    const char* notice;
};

class Notices : public Updates, public ::testing::WithParamInterface<NoticeCase> {};

// Installed: the program 9.0.1, dbase.xml 2.0.0, the archive 3.0.0 and
// AIG-regcodes.xml 1.0.0. A version the server does not give is never newer.
TEST_P(Notices, NameTheNewerItemsInOrder)
{
    const NoticeCase& c = GetParam();
    twk::DBASE_VERSION.value = std::string("2.0.0");
    twk::ARCHIVE_VERSION.value = std::string("3.0.0");
    twk::AIG_VERSION.value = std::string("1.0.0");
    const std::pair<const char*, const char*> offered[] = {{"downloads/release/version.json", c.release},
                                                           {"downloads/dbase/version.json", c.dbase},
                                                           {"downloads/archive/msfs/version.json", c.archive},
                                                           {"downloads/aig/version.json", c.aig}};
    // Versions that are null are simply not served, so the request for them fails as it would on a
    // server without the file.
    for (const auto& [path, version] : offered)
        if (version != nullptr)
            server.serve(path, std::string(version) + "\n");

    EXPECT_EQ(twk::gf_newVersionsText(), c.notice);
    // The notice only informs, so it must not start any of the downloads it mentions.
    EXPECT_EQ(server.requests().find(".xml"), std::string::npos) << "nothing but versions is fetched";
    // The fetched version files must not stay behind in the program folder either.
    EXPECT_EQ(namesWith(program, "version"), std::vector<std::string>{});
}

// One item gives "New version for", several give "New versions for", always in the order program,
// dbase, archive, AIG file. An older archive such as 2.9.9 against 3.0.0 is not named. In the last
// case 10.0.0 beats 2.0.0 only when compared as numbers, since as text it would sort first.
INSTANTIATE_TEST_SUITE_P(
    Cases, Notices,
    ::testing::Values(NoticeCase{"nothingNewer", "9.0.1", "2.0.0", "2.9.9", "1.0.0", ""},
                      NoticeCase{"nothingAtTheServer", nullptr, nullptr, nullptr, nullptr, ""},
                      NoticeCase{"oneItem", "9.0.1", "2.0.0", "3.0.0", "1.0.1", "==> New version for: AIG-regcodes.xml"},
                      NoticeCase{"dbaseAndArchive", nullptr, "2.1.0", "3.1.0", "1.0.0",
                                 "==> New versions for: dbase.xml, archive"},
                      NoticeCase{"everything", "9.0.2", "10.0.0", "3.0.1", "2.0.0",
                                 "==> New versions for: Tarnwick, dbase.xml, archive, AIG-regcodes.xml"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
