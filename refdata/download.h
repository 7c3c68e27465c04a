#pragma once
// Downloads from the maker's download server over HTTPS (libcurl's easy
// interface) and the small version.json that stands beside every item there.
// Every download blocks its thread until it ends; the connect timeout and the
// low-speed limit make sure it does end when the server stalls.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "foundation/version.h"

namespace twk {

// The HTTPS base address of the download server, a setting of the build
// (TWK_DOWNLOAD_SERVER); the server paths are appended to it.
extern const std::string_view downloadServer;

// How downloads reach the server.
struct DownloadSettings {
    std::string server;        // base address, ending in '/'
    std::string caFile;        // certificates trusted besides the system's; empty: the system's alone
    // The window's "Check version" waits for four fetches: a server that
    // cannot be reached or stalls must not hold it for minutes.
    long connectTimeoutSeconds = 20;
    long lowSpeedBytesPerSecond = 100;
    long lowSpeedSeconds = 30; // a transfer slower than the limit for this long is given up
};

// The settings in force: the build's server and limits. Under TWK_TEST=1
// (the test runs and the demo) the build's server is never asked: the
// environment gives the server (TWK_TEST_DOWNLOAD_SERVER, else a loopback
// port that nobody serves), an extra trusted CA file (TWK_TEST_CA_FILE) and
// shorter limits (TWK_TEST_CONNECT_TIMEOUT, TWK_TEST_LOW_SPEED_TIME, in
// seconds). Certificate checks stay on in every case.
DownloadSettings gf_downloadSettings();
// In-process tests set the settings directly; reset goes back to the above.
void gf_setDownloadSettings(const DownloadSettings& settings);
void gf_resetDownloadSettings();

// The program is ending: every transfer under way gives up within about a
// second and every later one fails at once, so a thread that waits on a
// slow server can be joined. gf_allowDownloads undoes it (for tests).
void gf_abandonDownloads();
void gf_allowDownloads();
bool gf_downloadsAbandoned();

// The server's address of a server path ("downloads/dbase/dbase.xml").
std::string gf_serverUrl(std::string_view serverPath);

// One easy handle per download, released on every path (lf_curlCleanup).
struct lf_curlCleanup {
    void operator()(CURL* handle) const;
};
using CurlHandle = std::unique_ptr<CURL, lf_curlCleanup>;
// A new handle; empty when libcurl cannot make one.
CurlHandle gf_newCurlHandle();

// The most bytes each download may bring, far above what the server holds:
// only a broken or hostile answer meets them. Beyond its limit a download
// fails ("Maximum file size exceeded"), whether the answer announced its
// length or not, and no more of it reaches the disk.
inline constexpr std::uint64_t versionFileLimit = 4096;                        // version.json: its first line
inline constexpr std::uint64_t referenceFileLimit = std::uint64_t{256} << 20;  // dbase.xml, AIG-regcodes.xml
inline constexpr std::uint64_t documentFileLimit = std::uint64_t{64} << 20;    // MSFS_archive.txt and .csv
inline constexpr std::uint64_t archiveFileLimit = std::uint64_t{512} << 20;    // archive.zip
inline constexpr std::uint64_t installerFileLimit = std::uint64_t{1} << 30;    // setup_Tarnwick_v{}.zip

// libcurl's write callback: the received bytes go to the transfer's file
// unchanged, up to its limit; a version file's transfer ends after the
// first line end.
std::size_t lf_writeData(char* data, std::size_t size, std::size_t count, void* sink);

// Fetches the URL into the file (binary or text mode), replacing what it
// held. True when the transfer ended well with a 2xx status and at most
// maxBytes; otherwise the failure is logged, and the file is removed: an
// error page or a partial body never stays behind as a file. A null handle:
// false, nothing touched.
bool gf_download(CURL* handle, const std::string& url, const std::filesystem::path& file, bool binary,
                 std::uint64_t maxBytes);

// The version that the first line of a version.json names; 0.0.0 for an
// empty file, one that does not open, or a first line of more than
// versionFileLimit bytes. Nothing after the first line is read.
Version gf_readVersionFile(const std::filesystem::path& file);
// Fetches one version.json into a temporary file of its own and reads it;
// 0.0.0 when the fetch fails. Only its first line is fetched: the transfer
// ends at its line end, and fails when none comes within versionFileLimit
// bytes. Holds gf_versionCheckMutex while it runs.
Version gf_remoteVersion(CURL* handle, const std::string& url);
Version lf_remoteReleaseVersion();
Version lf_remoteAigVersion();
Version lf_remoteDbaseVersion();
Version gf_remoteArchiveVersion();

// Serialises the version checks of the start-up and of the window's "Check
// version" command. Recursive, so that the command holds it over its four
// fetches.
std::recursive_mutex& gf_versionCheckMutex();

// A file name of its own beside `target`: "<target>.<pid>-<n>.part"
// (gf_temporaryBeside, which also clears away those a crash left), made
// empty at once so that no other download takes it. When no file can be
// made there (its folder is missing), path() still names one and writing to
// it fails. The destructor removes the file when it is still there.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Moves the file over `target` in one step (a copy beside the target
    // first when the two lie on different volumes); false when that fails,
    // and the file is still this object's.
    bool moveTo(const std::filesystem::path& target);
    // Removes the file when it exists; a failure throws the file-system error.
    void remove();

private:
    std::filesystem::path path_;
    bool owned_ = true;
};

} // namespace twk
