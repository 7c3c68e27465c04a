#include "refdata/download.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/text.h"

#ifndef TWK_DOWNLOAD_SERVER
#error "TWK_DOWNLOAD_SERVER names the download server; the build sets it"
#endif

namespace twk {

namespace fs = std::filesystem;

const std::string_view downloadServer = TWK_DOWNLOAD_SERVER;

namespace {

// Where a test run's downloads go when it names no server of its own: a
// loopback port that nobody serves, so the build's server is never asked.
constexpr const char* lf_testNowhere = "https://127.0.0.1:1/";

// Where one transfer's body goes and how much of it may come.
struct DownloadSink {
    std::FILE* file = nullptr;
    std::uint64_t maxBytes = 0;
    bool firstLineOnly = false; // a version file: the transfer ends after its first line end
    std::uint64_t written = 0;
    bool tooLarge = false;
    bool lineEnded = false;
};

std::mutex settingsMutex;
std::optional<DownloadSettings> settingsOverride;
std::atomic<bool> downloadsAbandoned{false};

const char* lf_environment(const char* name)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? text : nullptr;
}

void lf_readSeconds(const char* name, long& into)
{
    const char* text = lf_environment(name);
    if (text == nullptr)
        return;
    long value = 0;
    const char* end = text + std::strlen(text);
    const auto [rest, error] = std::from_chars(text, end, value);
    if (error == std::errc() && rest == end && value > 0)
        into = value;
}

DownloadSettings lf_settingsOfTheBuild()
{
    DownloadSettings settings;
    settings.server = std::string(downloadServer);
    const char* test = lf_environment("TWK_TEST");
    if (test == nullptr || std::string_view(test) != "1")
        return settings;
    const char* server = lf_environment("TWK_TEST_DOWNLOAD_SERVER");
    settings.server = server != nullptr ? server : lf_testNowhere;
    if (const char* caFile = lf_environment("TWK_TEST_CA_FILE"))
        settings.caFile = caFile;
    lf_readSeconds("TWK_TEST_CONNECT_TIMEOUT", settings.connectTimeoutSeconds);
    lf_readSeconds("TWK_TEST_LOW_SPEED_TIME", settings.lowSpeedSeconds);
    return settings;
}

void lf_globalInit()
{
    // Once, before any handle, so that no two threads race through it.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

std::string lf_pathText(const fs::path& path)
{
    return path.string();
}

// libcurl asks about once a second, also while it connects or waits for an
// answer; a non-zero answer ends the transfer.
int lf_abandonedCheck(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return downloadsAbandoned.load() ? 1 : 0;
}

// The options of every transfer: the URL and where its body goes, HTTPS
// alone with the certificate checks on, and the limits that end a stalled
// transfer. An answer that announces more than the sink takes is refused at
// once; the write callback holds the limit for one that does not.
void lf_setOptions(CURL* handle, const std::string& url, DownloadSink& sink, const DownloadSettings& settings)
{
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &lf_writeData);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    // A version file's first line counts, whatever length its body announces.
    if (!sink.firstLineOnly)
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(std::min<std::uint64_t>(sink.maxBytes, std::numeric_limits<curl_off_t>::max())));
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caFile.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L); // timeouts without signals: downloads run on several threads
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, settings.lowSpeedBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, settings.lowSpeedSeconds);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &lf_abandonedCheck);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

void lf_logDownloadError(const std::string& url, const fs::path& file, std::string_view what)
{
    gf_logLine(fmt::format("\"{}\" => \"{}\" download error: {}", url, lf_pathText(file), what));
}

Version lf_remoteVersionAt(std::string_view serverPath)
{
    const CurlHandle handle = gf_newCurlHandle();
    return gf_remoteVersion(handle.get(), gf_serverUrl(serverPath));
}

} // namespace

void gf_abandonDownloads()
{
    downloadsAbandoned = true;
}

void gf_allowDownloads()
{
    downloadsAbandoned = false;
}

bool gf_downloadsAbandoned()
{
    return downloadsAbandoned.load();
}

DownloadSettings gf_downloadSettings()
{
    std::lock_guard lock(settingsMutex);
    if (settingsOverride)
        return *settingsOverride;
    return lf_settingsOfTheBuild();
}

void gf_setDownloadSettings(const DownloadSettings& settings)
{
    std::lock_guard lock(settingsMutex);
    settingsOverride = settings;
}

void gf_resetDownloadSettings()
{
    std::lock_guard lock(settingsMutex);
    settingsOverride.reset();
}

std::string gf_serverUrl(std::string_view serverPath)
{
    std::string url = gf_downloadSettings().server;
    if (!url.empty() && url.back() != '/')
        url += '/';
    url += serverPath;
    return url;
}

void lf_curlCleanup::operator()(CURL* handle) const
{
    curl_easy_cleanup(handle);
}

CurlHandle gf_newCurlHandle()
{
    lf_globalInit();
    return CurlHandle(curl_easy_init());
}

std::size_t lf_writeData(char* data, std::size_t size, std::size_t count, void* userData)
{
    DownloadSink& sink = *static_cast<DownloadSink*>(userData);
    const std::size_t received = size * count; // libcurl's size is always 1
    std::size_t kept = received;
    if (sink.firstLineOnly)
        if (const void* end = std::memchr(data, '\n', received)) {
            kept = static_cast<std::size_t>(static_cast<const char*>(end) - data) + 1;
            sink.lineEnded = true;
        }
    if (kept > sink.maxBytes - sink.written) {
        sink.tooLarge = true;
        return 0; // any count but the one received ends the transfer
    }
    if (std::fwrite(data, 1, kept, sink.file) != kept)
        return 0;
    sink.written += kept;
    return sink.lineEnded ? 0 : received;
}

namespace {

bool lf_transfer(CURL* handle, const std::string& url, const fs::path& file, bool binary, std::uint64_t maxBytes,
                 bool firstLineOnly)
{
    if (handle == nullptr)
        return false;
    std::FILE* out = std::fopen(lf_pathText(file).c_str(), binary ? "wb" : "w");
    if (out == nullptr) {
        gf_logLine(fmt::format("could not open file: {}", lf_pathText(file)));
        return false;
    }
    DownloadSink sink{out, maxBytes, firstLineOnly};
    const DownloadSettings settings = gf_downloadSettings();
    lf_setOptions(handle, url, sink, settings);
    CURLcode result = curl_easy_perform(handle);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    const bool closed = std::fclose(out) == 0;
    long status = 0; // known once the headers came, before any of the body
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const bool answered = status >= 200 && status < 300;
    // Ended on purpose: beyond the limit (an error page is reported by its
    // status, however long), or by lf_writeData after the first line.
    if (result == CURLE_FILESIZE_EXCEEDED || (result == CURLE_WRITE_ERROR && sink.tooLarge))
        result = answered ? CURLE_FILESIZE_EXCEEDED : CURLE_OK;
    else if (result == CURLE_WRITE_ERROR && sink.lineEnded)
        result = CURLE_OK;

    bool good = false;
    if (result == CURLE_FILESIZE_EXCEEDED) {
        lf_logDownloadError(url, file, fmt::format("{}, more than {} bytes", curl_easy_strerror(result), maxBytes));
    } else if (result != CURLE_OK) {
        lf_logDownloadError(url, file, curl_easy_strerror(result));
    } else if (!closed) {
        lf_logDownloadError(url, file, curl_easy_strerror(CURLE_WRITE_ERROR));
    } else if (!answered) {
        lf_logDownloadError(url, file, fmt::format("HTTP status {}", status)); // a long error page too
    } else {
        good = true;
    }
    if (!good) {
        std::error_code ignored; // what is left of an error page or a cut transfer
        fs::remove(file, ignored);
    }
    return good;
}

} // namespace

bool gf_download(CURL* handle, const std::string& url, const fs::path& file, bool binary, std::uint64_t maxBytes)
{
    return lf_transfer(handle, url, file, binary, maxBytes, false);
}

Version gf_readVersionFile(const fs::path& file)
{
    std::ifstream in(file);
    if (!in)
        return Version();
    std::string line;
    char c = 0;
    while (in.get(c) && c != '\n') {
        if (line.size() == versionFileLimit)
            return Version(); // no version is that long
        line += c;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return Version(line);
}

Version gf_remoteVersion(CURL* handle, const std::string& url)
{
    std::lock_guard lock(gf_versionCheckMutex());
    TemporaryFile temporary(downloadedVersionPath);
    if (!lf_transfer(handle, url, temporary.path(), false, versionFileLimit, true)) {
        gf_logWarning(fmt::format("downloading \"{}\" failed", url));
        return Version();
    }
    const Version version = gf_readVersionFile(temporary.path());
    temporary.remove();
    return version;
}

Version lf_remoteReleaseVersion()
{
    return lf_remoteVersionAt("downloads/release/version.json");
}

Version lf_remoteAigVersion()
{
    return lf_remoteVersionAt("downloads/aig/version.json");
}

Version lf_remoteDbaseVersion()
{
    return lf_remoteVersionAt("downloads/dbase/version.json");
}

Version gf_remoteArchiveVersion()
{
    return lf_remoteVersionAt("downloads/archive/msfs/version.json");
}

std::recursive_mutex& gf_versionCheckMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

TemporaryFile::TemporaryFile(const fs::path& target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = gf_temporaryBeside(target, ".part");
        // "x": a new file of its own, never one that someone made before.
        if (std::FILE* file = std::fopen(lf_pathText(path_).c_str(), "wbx")) {
            std::fclose(file);
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

TemporaryFile::~TemporaryFile()
{
    if (!owned_)
        return;
    std::error_code ignored;
    fs::remove(path_, ignored);
}

bool TemporaryFile::moveTo(const fs::path& target)
{
    std::error_code error;
    fs::rename(path_, target, error);
    if (!error) {
        owned_ = false;
        return true;
    }
    if (error != std::errc::cross_device_link)
        return false;
    TemporaryFile beside(target);
    fs::copy_file(path_, beside.path(), fs::copy_options::overwrite_existing, error);
    if (error || !beside.moveTo(target))
        return false;
    remove();
    return true;
}

void TemporaryFile::remove()
{
    if (owned_ && fs::exists(path_))
        fs::remove(path_);
    owned_ = false;
}

} // namespace twk
