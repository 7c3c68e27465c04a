// The download layer against the download-server stand-in over HTTPS: what
// counts as a download, the version files, and the limits that end a
// stalled transfer.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "download_fixture.h"
#include "foundation/text.h"
#include "refdata/download.h"
#include "refdata/updates.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using twk::testing::readFile;

class Downloads : public twk::testing::DownloadTest {
protected:
    bool download(const std::string& serverPath, const fs::path& file, bool binary = true,
                  std::uint64_t maxBytes = twk::archiveFileLimit)
    {
        const twk::CurlHandle handle = twk::gf_newCurlHandle();
        return twk::gf_download(handle.get(), twk::gf_serverUrl(serverPath), file, binary, maxBytes);
    }
    // The call on a thread of its own. One that has not returned after a
    // minute is made to (the downloads are abandoned, as at the end of the
    // program), so the thread always ends; `ended` says whether it did alone.
    template <typename Call>
    auto bounded(Call call, bool& ended)
    {
        auto result = std::async(std::launch::async, call);
        ended = result.wait_for(60s) == std::future_status::ready;
        if (!ended)
            twk::gf_abandonDownloads();
        auto value = result.get();
        twk::gf_allowDownloads();
        return value;
    }
    twk::Version remoteVersion(const std::string& serverPath)
    {
        const twk::CurlHandle handle = twk::gf_newCurlHandle();
        return twk::gf_remoteVersion(handle.get(), twk::gf_serverUrl(serverPath));
    }
};

TEST_F(Downloads, AFileComesWholeAndUnchanged)
{
    std::string bytes;
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>(i * 7 % 251); // zero bytes, line ends and all
    server.serve("downloads/archive/msfs/archive.zip", bytes);
    const fs::path file = program / "got.bin";
    ASSERT_TRUE(download("downloads/archive/msfs/archive.zip", file));
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_NE(server.requests().find("GET /downloads/archive/msfs/archive.zip 200 70000"), std::string::npos);
}

struct FailedCase {
    const char* name;
    nlohmann::json fault; // null: the file is not there at all
    const char* logged;   // the end of the download error line
};

class FailedDownloads : public Downloads, public ::testing::WithParamInterface<FailedCase> {};

// An error page, a cut body or a stalled server is a failed download: the
// error is logged, and no file is left, not even one that stood there before.
TEST_P(FailedDownloads, LeaveNoFileAndLogTheError)
{
    const FailedCase& c = GetParam();
    server.serve("downloads/dbase/dbase.xml", std::string(5000, 'd'));
    if (c.fault.is_null())
        server.unserve("downloads/dbase/dbase.xml");
    else
        server.fault("downloads/dbase/dbase.xml", c.fault);
    const fs::path file = program / "dbase.xml";
    std::ofstream(file) << "left from before";

    EXPECT_FALSE(download("downloads/dbase/dbase.xml", file, false));

    EXPECT_FALSE(fs::exists(file));
    const std::string url = server.url() + "downloads/dbase/dbase.xml";
    EXPECT_NE(log().find("\"" + url + "\" => \"" + file.string() + "\" download error: " + c.logged), std::string::npos)
        << log();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedDownloads,
    ::testing::Values(FailedCase{"notFound", nullptr, "HTTP status 404"},
                      FailedCase{"serverError", {{"status", 500}}, "HTTP status 500"},
                      FailedCase{"redirect", {{"status", 302}}, "HTTP status 302"},
                      FailedCase{"lastOfTheRedirects", {{"status", 399}}, "HTTP status 399"},
                      FailedCase{"truncatedBody", {{"truncate", 1000}}, "Transferred a partial file"},
                      FailedCase{"stalledBeforeTheAnswer", {{"stall", "headers"}}, "Timeout was reached"},
                      FailedCase{"stalledInTheBody", {{"stall", "body"}, {"after", 100}}, "Timeout was reached"}),
    [](const auto& info) { return std::string(info.param.name); });

struct OversizedCase {
    const char* name;
    nlohmann::json fault; // on a file of 5000 bytes
};

class OversizedDownloads : public Downloads, public ::testing::WithParamInterface<OversizedCase> {};

// A body beyond the download's limit ends the transfer there, whether the
// answer announced its length or not, or has no end at all; nothing of it
// stays on the disk.
TEST_P(OversizedDownloads, EndAtTheLimitAndLeaveNoFile)
{
    const OversizedCase& c = GetParam();
    server.serve("downloads/dbase/dbase.xml", std::string(5000, 'd'));
    server.fault("downloads/dbase/dbase.xml", c.fault);
    const fs::path file = program / "dbase.xml";

    bool ended = false;
    EXPECT_FALSE(bounded([&] { return download("downloads/dbase/dbase.xml", file, false, 100000); }, ended));

    EXPECT_TRUE(ended) << "the transfer went on beyond its limit";
    EXPECT_FALSE(fs::exists(file));
    EXPECT_NE(log().find("\" download error: Maximum file size exceeded, more than 100000 bytes"), std::string::npos)
        << log();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OversizedDownloads,
    ::testing::Values(OversizedCase{"announced", {{"grow", 1000000}}},
                      OversizedCase{"unannounced", {{"grow", 1000000}, {"announce", false}}},
                      OversizedCase{"endless", {{"grow", "endless"}}},
                      OversizedCase{"oneByteTooManyUnannounced", {{"grow", 95001}, {"announce", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Downloads, ABodyOfExactlyTheLimitComesWhole)
{
    server.serve("downloads/dbase/dbase.xml", std::string(5000, 'd'));
    for (const nlohmann::json& fault : {nlohmann::json{{"grow", 95000}}, nlohmann::json{{"grow", 95000}, {"announce", false}}}) {
        server.fault("downloads/dbase/dbase.xml", fault);
        const fs::path file = program / "dbase.xml";
        EXPECT_TRUE(download("downloads/dbase/dbase.xml", file, true, 100000)) << fault.dump() << log();
        EXPECT_EQ(fs::file_size(file), 100000u) << fault.dump();
    }
}

// Only a version file's first line counts: its transfer ends there, however
// long the body (a 300 MB one was once read into memory whole), and a first
// line that does not end within the limit is no version.
TEST_F(Downloads, AVersionFileIsFetchedUpToItsFirstLineAlone)
{
    server.serve("downloads/release/version.json", "1.4.2\n");
    for (const nlohmann::json& fault : {nlohmann::json{{"grow", 300000000}}, nlohmann::json{{"grow", "endless"}}}) {
        server.fault("downloads/release/version.json", fault);
        bool ended = false;
        EXPECT_EQ(bounded([] { return twk::lf_remoteReleaseVersion(); }, ended), twk::Version(1, 4, 2)) << fault.dump();
        EXPECT_TRUE(ended) << fault.dump();
    }
    EXPECT_TRUE(twk::testing::waitForText(root / "standin" / "requests.log", "GET /downloads/release/version.json hung-up",
                                          30s))
        << server.requests();
    EXPECT_EQ(server.requests().find("grown"), std::string::npos) << server.requests();

    server.serve("downloads/release/version.json", "1.4.2"); // then zero bytes, and no line end
    bool ended = false;
    EXPECT_EQ(bounded([] { return twk::lf_remoteReleaseVersion(); }, ended), twk::Version());
    EXPECT_TRUE(ended);
    EXPECT_NE(log().find("download error: Maximum file size exceeded, more than 4096 bytes"), std::string::npos) << log();
    EXPECT_EQ(namesWith(program, "version"), std::vector<std::string>{});
}

// An error page is reported by its status, however long it is.
TEST_F(Downloads, ALongErrorPageIsReportedByItsStatus)
{
    server.serve("downloads/release/version.json", "1.4.2\n");
    for (const nlohmann::json& fault :
         {nlohmann::json{{"grow", 1000000}, {"status", 404}}, nlohmann::json{{"grow", "endless"}, {"status", 503}}}) {
        server.fault("downloads/release/version.json", fault);
        bool ended = false;
        EXPECT_EQ(bounded([] { return twk::lf_remoteReleaseVersion(); }, ended), twk::Version()) << fault.dump();
        EXPECT_TRUE(ended);
        server.fault("downloads/dbase/dbase.xml", fault);
        const fs::path file = program / "dbase.xml";
        EXPECT_FALSE(bounded([&] { return download("downloads/dbase/dbase.xml", file, false, 100000); }, ended));
        EXPECT_TRUE(ended);
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_EQ(log().find("Maximum file size exceeded"), std::string::npos) << log();
    for (const char* status : {"404", "503"}) {
        std::size_t count = 0;
        for (std::size_t at = log().find(std::string("download error: HTTP status ") + status); at != std::string::npos;
             at = log().find(std::string("download error: HTTP status ") + status, at + 1))
            ++count;
        EXPECT_EQ(count, 2u) << status << "\n" << log();
    }
}

TEST_F(Downloads, AServerWithACertificateOfNoTrustedAuthorityIsRefused)
{
    server.serve("downloads/release/version.json", "9.9.9\n");
    twk::DownloadSettings settings = twk::gf_downloadSettings();
    settings.caFile.clear(); // the system's authorities alone, which never signed the stand-in's
    twk::gf_setDownloadSettings(settings);
    const fs::path file = program / "version.json";

    EXPECT_FALSE(download("downloads/release/version.json", file, false));

    EXPECT_FALSE(fs::exists(file));
    EXPECT_NE(log().find("download error: SSL peer certificate or SSH remote key was not OK"), std::string::npos) << log();
    EXPECT_EQ(server.requests().find("GET "), std::string::npos) << "nothing was asked of an untrusted server";
}

TEST_F(Downloads, PlainHttpIsNoDownloadProtocol)
{
    const fs::path file = program / "version.json";
    const twk::CurlHandle handle = twk::gf_newCurlHandle();
    EXPECT_FALSE(twk::gf_download(handle.get(), "http://127.0.0.1:" + std::to_string(server.port()) + "/x", file, false,
                                  twk::versionFileLimit));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_NE(log().find("download error: Unsupported protocol"), std::string::npos) << log();
}

TEST_F(Downloads, AFileInAMissingFolderIsNeitherOpenedNorFetched)
{
    server.serve("downloads/dbase/dbase.xml", "<x/>");
    const fs::path file = program / "missing" / "dbase.xml";
    EXPECT_FALSE(download("downloads/dbase/dbase.xml", file));
    EXPECT_NE(log().find("could not open file: " + file.string()), std::string::npos) << log();
    EXPECT_EQ(server.requests(), "");
}

TEST_F(Downloads, ANullHandleTouchesNothing)
{
    const fs::path file = program / "kept.txt";
    std::ofstream(file) << "kept";
    EXPECT_FALSE(twk::gf_download(nullptr, server.url() + "x", file, false, twk::versionFileLimit));
    EXPECT_EQ(readFile(file), "kept");
    EXPECT_EQ(log(), "");
}

TEST_F(Downloads, AnUnreachableServerGivesNoVersion)
{
    twk::DownloadSettings settings = twk::gf_downloadSettings();
    const int port = server.port();
    server.stop(); // nobody listens there any more
    settings.server = "https://127.0.0.1:" + std::to_string(port) + "/";
    twk::gf_setDownloadSettings(settings);

    EXPECT_EQ(twk::lf_remoteAigVersion(), twk::Version());

    const std::string url = settings.server + "downloads/aig/version.json";
    EXPECT_NE(log().find("download error: Couldn't connect to server"), std::string::npos) << log();
    EXPECT_NE(log().find("===> downloading \"" + url + "\" failed"), std::string::npos) << log();
}

struct VersionCase {
    const char* name;
    const char* text;
    twk::Version expected;
};

class VersionFiles : public Downloads, public ::testing::WithParamInterface<VersionCase> {};

// Only the first line counts; the temporary file is gone afterwards.
TEST_P(VersionFiles, TheFirstLineGivesTheVersion)
{
    const VersionCase& c = GetParam();
    server.serve("downloads/release/version.json", c.text);
    EXPECT_EQ(twk::lf_remoteReleaseVersion(), c.expected);
    EXPECT_EQ(namesWith(program, "version"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionFiles,
    ::testing::Values(VersionCase{"text", "1.4.2\n", {1, 4, 2}},
                      VersionCase{"textWithoutLineEnd", "1.4.2", {1, 4, 2}},
                      VersionCase{"jsonOnOneLine", R"({"major": 1, "minor": 4, "patch": 2})" "\n", {1, 4, 2}},
                      VersionCase{"jsonOverSeveralLines", "{\n  \"major\": 1,\n  \"minor\": 4,\n  \"patch\": 2\n}\n", {}},
                      VersionCase{"carriageReturns", "1.4.2\r\n2.0.0\r\n", {1, 4, 2}},
                      VersionCase{"secondLineIgnored", "\n1.4.2\n", {}},
                      VersionCase{"empty", "", {}},
                      VersionCase{"errorPageText", "<html>Not here</html>\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Downloads, ErrorPagesGiveNoVersion)
{
    server.fault("downloads/dbase/version.json", {{"status", 500}});
    EXPECT_EQ(twk::lf_remoteDbaseVersion(), twk::Version());
    EXPECT_EQ(twk::gf_remoteArchiveVersion(), twk::Version()); // not there: 404
    EXPECT_NE(log().find("HTTP status 500"), std::string::npos);
    EXPECT_NE(log().find("HTTP status 404"), std::string::npos);
    EXPECT_EQ(namesWith(program, "version"), std::vector<std::string>{});
}

TEST_F(Downloads, TemporaryFilesAreEachDownloadsOwn)
{
    const fs::path target = program / "version.json";
    fs::path first, second;
    {
        const twk::TemporaryFile a(target);
        const twk::TemporaryFile b(target);
        first = a.path();
        second = b.path();
        EXPECT_NE(first, second);
        EXPECT_TRUE(fs::exists(first));
        EXPECT_TRUE(fs::exists(second));
        EXPECT_EQ(first.parent_path(), program);
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
}

// A download cut off by a crash leaves its part behind; the next process's
// first download into that folder clears it away.
TEST_F(Downloads, PartsThatACrashLeftAreRemoved)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string gone = std::to_string(child);
    std::ofstream(program / ("archive.zip." + gone + "-4.part")) << "cut off";
    std::ofstream(program / ("dbase.xml." + gone + "-5.part")) << "cut off";
    const std::string running = program / ("dbase.xml." + std::to_string(getpid()) + "-999999.part");
    std::ofstream(running) << "a download under way";

    const twk::TemporaryFile temporary(program / "dbase.xml");

    EXPECT_FALSE(fs::exists(program / ("archive.zip." + gone + "-4.part")));
    EXPECT_FALSE(fs::exists(program / ("dbase.xml." + gone + "-5.part")));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(temporary.path()));
}

TEST_F(Downloads, ATemporaryFileMovesOverItsTargetInOneStep)
{
    const fs::path target = program / "input" / "dbase.xml";
    std::ofstream(target) << "old";
    twk::TemporaryFile temporary(program / "dbase.xml");
    std::ofstream(temporary.path()) << "new";
    ASSERT_TRUE(temporary.moveTo(target));
    EXPECT_EQ(readFile(target), "new");
    EXPECT_FALSE(fs::exists(temporary.path()));
    EXPECT_FALSE(twk::TemporaryFile(program / "x").moveTo(program / "missing" / "x")) << "no folder to go to";
}

// The "Check version" command holds the version checks' lock over its
// fetches, so the start-up's checks wait for it (and it for them).
TEST_F(Downloads, TheVersionChecksNeverRunAtOnce)
{
    server.fault("downloads/release/version.json", {{"stall", "headers"}});
    auto notice = std::async(std::launch::async, [] { return twk::gf_newVersionsText(); });
    ASSERT_TRUE(twk::testing::waitForText(root / "standin" / "requests.log",
                                          "GET /downloads/release/version.json stall-headers", 30s));
    std::unique_lock lock(twk::gf_versionCheckMutex(), std::try_to_lock);
    EXPECT_FALSE(lock.owns_lock()) << "taken while the command's fetch runs";
    if (lock.owns_lock())
        lock.unlock();
    EXPECT_EQ(notice.get(), "");
    EXPECT_TRUE(std::unique_lock(twk::gf_versionCheckMutex(), std::try_to_lock).owns_lock()) << "free again";
}

// At the end of the program a fetch that waits on a stalled server gives up
// at once, so its thread can be joined; later ones fail without asking.
TEST_F(Downloads, AbandonedDownloadsGiveUpAtOnce)
{
    twk::DownloadSettings patient = twk::gf_downloadSettings();
    patient.lowSpeedSeconds = 300; // the stall alone would hold the fetch for minutes
    twk::gf_setDownloadSettings(patient);
    struct Allowed {
        ~Allowed() { twk::gf_allowDownloads(); }
    } allowedAgain;
    server.fault("downloads/release/version.json", {{"stall", "headers"}});
    auto notice = std::async(std::launch::async, [] { return twk::gf_newVersionsText(); });
    ASSERT_TRUE(twk::testing::waitForText(root / "standin" / "requests.log",
                                          "GET /downloads/release/version.json stall-headers", 30s));
    twk::gf_abandonDownloads();
    const bool ended = notice.wait_for(10s) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the stalled fetch went on";
    const fs::path file = program / "after.bin";
    server.serve("downloads/archive/msfs/archive.zip", "zip");
    EXPECT_FALSE(download("downloads/archive/msfs/archive.zip", file)) << "a later download is not made";
    EXPECT_EQ(server.requests().find("GET /downloads/archive/msfs/archive.zip"), std::string::npos);
    twk::gf_allowDownloads();
    EXPECT_TRUE(download("downloads/archive/msfs/archive.zip", file));
    EXPECT_EQ(notice.get(), "");
}

// version.json of the working folder: every version download has a file of
// its own and leaves none behind; the reading itself.
TEST_F(Downloads, ReadVersionFileReadsTheFirstLine)
{
    const fs::path file = program / "v.json";
    std::ofstream(file, std::ios::binary) << "2.3.4\r\nrest";
    EXPECT_EQ(twk::gf_readVersionFile(file), twk::Version(2, 3, 4));
    EXPECT_EQ(twk::gf_readVersionFile(program / "none.json"), twk::Version());
    // A version object that would read well whole, were it not far longer than any version.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << R"({"major": 2, "minor": 3,)" << std::string(twk::versionFileLimit, ' ') << R"("patch": 4})" << "\n";
    EXPECT_EQ(twk::gf_readVersionFile(file), twk::Version());
}

// The environment a test run gives, set for the test and put back after it.
class DownloadEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        twk::gf_resetDownloadSettings();
        for (const char* name : names)
            if (const char* value = std::getenv(name))
                saved.emplace_back(name, value);
        for (const char* name : names)
            ::unsetenv(name);
    }
    void TearDown() override
    {
        for (const char* name : names)
            ::unsetenv(name);
        for (const auto& [name, value] : saved)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    static constexpr const char* names[] = {"TWK_TEST", "TWK_TEST_DOWNLOAD_SERVER", "TWK_TEST_CA_FILE",
                                            "TWK_TEST_CONNECT_TIMEOUT", "TWK_TEST_LOW_SPEED_TIME"};
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(DownloadEnvironment, TestRunsNeverAskTheBuildsServer)
{
    const twk::DownloadSettings plain = twk::gf_downloadSettings();
    EXPECT_EQ(plain.server, std::string(twk::downloadServer)) << "outside a test run: the build's server";
    EXPECT_EQ(plain.server.rfind("https://", 0), 0u);
    EXPECT_EQ(plain.caFile, "");

    ::setenv("TWK_TEST_DOWNLOAD_SERVER", "https://127.0.0.1:4443/", 1);
    ::setenv("TWK_TEST_CA_FILE", "/tmp/ca.pem", 1);
    EXPECT_EQ(twk::gf_downloadSettings().server, std::string(twk::downloadServer)) << "read in test runs alone";
    EXPECT_EQ(twk::gf_downloadSettings().caFile, "");

    ::setenv("TWK_TEST", "1", 1);
    ::setenv("TWK_TEST_LOW_SPEED_TIME", "2", 1);
    ::setenv("TWK_TEST_CONNECT_TIMEOUT", "none", 1);
    const twk::DownloadSettings test = twk::gf_downloadSettings();
    EXPECT_EQ(test.server, "https://127.0.0.1:4443/");
    EXPECT_EQ(test.caFile, "/tmp/ca.pem");
    EXPECT_EQ(test.lowSpeedSeconds, 2);
    EXPECT_EQ(test.connectTimeoutSeconds, plain.connectTimeoutSeconds) << "a value that is no number is not taken";
    EXPECT_EQ(twk::gf_serverUrl("downloads/aig/version.json"), "https://127.0.0.1:4443/downloads/aig/version.json");

    ::unsetenv("TWK_TEST_DOWNLOAD_SERVER");
    EXPECT_EQ(twk::gf_downloadSettings().server.rfind("https://127.0.0.1:", 0), 0u) << "no server named: loopback";
}

} // namespace
