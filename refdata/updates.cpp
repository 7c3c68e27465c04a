/*
 * Compares the versions offered by the server with the installed ones and fetches what is newer.
 * The two data files share lf_fetchAndInstall, driven by an UpdatedFile record: download to a
 * temporary file, check, move into place, then store the version. gf_checkProgramVersion takes
 * another path, through lf_downloadInstaller and lf_extractInstaller, and throws when an installer
 * is ready. gf_newVersionsText only compares and installs nothing. In the update functions a
 * remote version equal to Version() counts as not found.
 */
#include "refdata/updates.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>
#include <zip.h>

#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "refdata/dbase.h"
#include "refdata/download.h"
#include "refdata/ziparchive.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t lf_installerChunk = 524288; // 512 KiB
// No installer comes near this; a bigger entry is no installer of ours.
constexpr std::uint64_t lf_largestInstaller = std::uint64_t{1} << 30;

// Atomic, so that gf_setRegcodesFileCheck can swap the pointer while another thread loads it;
// starts with the root element test.
std::atomic<RegcodesFileCheck> regcodesFileCheck{&lf_regcodesFileIsXml};

// The reference tables in use stand aside while a downloaded dbase.xml is
// read for its check, and come back afterwards whatever the check found.
class KeptDbaseTables {
public:
    // Moves the tables out and copies maxHalfSpan and the category averages. Until the destructor
    // runs, the globals hold whatever the checking read puts there, so nothing else may use them.
    KeptDbaseTables()
        : knownTypes_(std::move(knownTypes)), categoryTypes_(std::move(categoryTypes)),
          similarTypeGroups_(std::move(similarTypeGroups)), icaoAirlines_(std::move(icaoAirlines)),
          publisherTable_(std::move(publisherTable)), halfSpans_(std::move(halfSpans)), maxHalfSpan_(maxHalfSpan),
          categoryAverageHalfSpans_(categoryAverageHalfSpans), dbaseRecords_(std::move(dbaseRecords))
    {
    }
    // Drops what the checking read filled in, so an accepted dbase.xml is not in use until it is
    // read again from its place.
    ~KeptDbaseTables()
    {
        knownTypes = std::move(knownTypes_);
        categoryTypes = std::move(categoryTypes_);
        similarTypeGroups = std::move(similarTypeGroups_);
        icaoAirlines = std::move(icaoAirlines_);
        publisherTable = std::move(publisherTable_);
        halfSpans = std::move(halfSpans_);
        maxHalfSpan = maxHalfSpan_;
        categoryAverageHalfSpans = categoryAverageHalfSpans_;
        dbaseRecords = std::move(dbaseRecords_);
    }
    KeptDbaseTables(const KeptDbaseTables&) = delete;
    KeptDbaseTables& operator=(const KeptDbaseTables&) = delete;

private:
    decltype(twk::knownTypes) knownTypes_;
    decltype(twk::categoryTypes) categoryTypes_;
    decltype(twk::similarTypeGroups) similarTypeGroups_;
    decltype(twk::icaoAirlines) icaoAirlines_;
    decltype(twk::publisherTable) publisherTable_;
    decltype(twk::halfSpans) halfSpans_;
    double maxHalfSpan_;
    decltype(twk::categoryAverageHalfSpans) categoryAverageHalfSpans_;
    decltype(twk::dbaseRecords) dbaseRecords_;
};

// A downloaded dbase.xml passes when the reader takes it whole.
bool lf_dbaseFileReads(const fs::path& file, std::string& reason)
{
    // Must exist before gf_readDbase overwrites the tables; its destructor restores them on either
    // return.
    const KeptDbaseTables kept;
    try {
        gf_readDbase(file);
        return true;
    } catch (const std::exception& e) {
        reason = e.what();
        return false;
    }
}

bool lf_regcodesFileReads(const fs::path& file, std::string& reason)
{
    // Loads the pointer at each call, so the record in gf_updateAigRegcodes can name this function
    // and still get the check set last.
    return regcodesFileCheck.load()(file, reason);
}

// One file that the server keeps up to date.
struct UpdatedFile {
    std::string_view name;           // "AIG-regcodes.xml"
    std::string_view serverPath;     // "downloads/aig/AIG-regcodes.xml"
    const fs::path& temporaryBase;   // the download goes beside it, under a name of its own
    const fs::path& target;          // the installed file
    const fs::path* folder;          // created for the target when missing, or null
    StringParameter& setting;        // its installed version
    bool (*check)(const fs::path&, std::string&);
};

void lf_fetchAndInstall(const UpdatedFile& file, const Version& remote)
{
    gf_showMessage(fmt::format("Downloading {} version {} ...", file.name, remote.toString()), true);
    TemporaryFile temporary(file.temporaryBase);
    const CurlHandle handle = gf_newCurlHandle();
    const std::string targetText = file.target.string();
    if (gf_download(handle.get(), gf_serverUrl(file.serverPath), temporary.path(), false, referenceFileLimit)) {
        // create_directory makes one level only; a missing parent makes it throw.
        if (file.folder != nullptr && !fs::exists(*file.folder))
            fs::create_directory(*file.folder);
        std::string reason;
        if (!file.check(temporary.path(), reason)) {
            gf_logWarning(fmt::format("downloaded {} version {} refused, {} stays at version {}: {}", file.name,
                                      remote.toString(), targetText, Version(file.setting.value.get()).toString(),
                                      reason));
        } else if (temporary.moveTo(file.target)) {
            // Comes after the move: were version 8 stored while the file of version 7 stayed in
            // place, the next check would find remote > local false and leave the old file there.
            file.setting.value = remote.toString();
            file.setting.save();
        } else {
            gf_logLine(fmt::format("writing {} failed?", targetText));
        }
    } else {
        gf_logLine(fmt::format("downloading {} failed?", targetText));
    }
    temporary.remove();
}

// Why the installer archive is not one installer file alone; empty when it is.
std::string lf_installerArchiveProblem(const ZipArchive& archive)
{
    const std::uint64_t count = archive.entryCount();
    if (count != 1)
        return fmt::format("it holds {} entries", count);
    ZipEntryInfo info;
    if (!archive.entryInfo(0, info))
        return "its entry cannot be read";
    if (info.folder || info.link || info.special)
        return fmt::format("\"{}\" is no plain file", info.name);
    const std::string& name = info.name;
    // A slash, backslash or colon could make the name a path, a drive or a file stream on Windows.
    const bool plainName = !name.empty() && name.find_first_of("/\\:") == std::string::npos && name != "."
        && name != "..";
    std::string ending = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
    // Lowers ASCII letters only, independent of the locale, so "Setup.EXE" passes as well.
    for (char& c : ending)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // ".exe" alone has four characters and is refused; "a.exe" with five has the shortest length
    // that passes.
    if (!plainName || name.size() < 5 || ending != ".exe")
        return fmt::format("\"{}\" is no installer", name);
    return {};
}

} // namespace

bool lf_regcodesFileIsXml(const fs::path& file, std::string& reason)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(file.c_str());
    if (!parsed) {
        reason = fmt::format("no XML ({} at offset {})", parsed.description(), parsed.offset);
        return false;
    }
    // A document without an element gives an empty name, which is refused below. The view points
    // into doc and must not outlive it.
    const std::string_view root = doc.document_element().name();
    if (root != "AIG-regcodes") {
        reason = fmt::format("its root element is <{}>, not <AIG-regcodes>", root);
        return false;
    }
    return true;
}

void gf_setRegcodesFileCheck(RegcodesFileCheck check)
{
    // A null pointer brings back the root element test, so lf_regcodesFileReads always has a
    // function to call.
    regcodesFileCheck = check != nullptr ? check : &lf_regcodesFileIsXml;
}

void gf_updateAigRegcodes()
{
    const Version remote = lf_remoteAigVersion();
    if (remote == Version()) {
        gf_logWarning("No AIG regcodes version info found at the TRWK server?");
        return;
    }
    const Version local(AIG_VERSION.value.get());
    // A missing folder or file is reason enough even when the versions match: with 8 stored and 8
    // offered, a deleted file is fetched again.
    if (!(remote > local || !fs::exists(regcodesAigFolder) || !fs::exists(aigRegcodesPath)))
        return;
    lf_fetchAndInstall({"AIG-regcodes.xml", "downloads/aig/AIG-regcodes.xml", downloadedAigRegcodesPath,
                        aigRegcodesPath, &regcodesAigFolder, AIG_VERSION, &lf_regcodesFileReads},
                       remote);
}

void gf_updateDbase()
{
    const Version remote = lf_remoteDbaseVersion();
    if (remote == Version()) {
        gf_logWarning("No dbase version info found at the TRWK server?");
        return;
    }
    const Version local(DBASE_VERSION.value.get());
    if (!(remote > local || !fs::exists(dbasePath)))
        return;
    // The null folder means that none is created, so the one holding dbasePath must exist already.
    lf_fetchAndInstall({"dbase.xml", "downloads/dbase/dbase.xml", downloadedDbasePath, dbasePath, nullptr,
                        DBASE_VERSION, &lf_dbaseFileReads},
                       remote);
}

void gf_checkProgramVersion(const fs::path& installPath)
{
    const Version remote = lf_remoteReleaseVersion();
    if (remote == Version()) {
        gf_logWarning("Program Version file not found?");
        return;
    }
    // An equal or older release on the server ends the check here, so a newer running program is
    // not offered an older one.
    if (!(remote > programVersion))
        return;
    // A false result falls through to the message below, and the function returns normally with
    // the present program still in use.
    if (lf_downloadInstaller(remote))
        throw UserErrorException(99, fmt::format("New version {} available. Exit here, and run as administrator:   \"{}\"",
                                                 remote.toString(),
                                                 (installPath / newInstallerPath.filename()).string()));
    gf_showMessage("download/extract of the new version failed? Try manually via my website", true);
}

bool lf_downloadInstaller(const Version& version)
{
    const std::string archiveName = fmt::format("setup_{}_v{}.zip", programName, version.toString());
    TemporaryFile temporary(newInstallerPath.parent_path() / archiveName);
    bool downloaded = false;
    {
        // The block ends the life of the curl handle before the archive is opened.
        const CurlHandle handle = gf_newCurlHandle();
        downloaded = gf_download(handle.get(), gf_serverUrl("downloads/release/" + archiveName), temporary.path(), true,
                                 installerFileLimit);
    }
    if (!downloaded) {
        gf_showMessage(fmt::format("Downloading program installer file version {} failed", version.toString()), true);
        return false;
    }
    gf_logLine(fmt::format("downloaded {}", archiveName));
    bool written = false;
    ZipArchive archive;
    if (!archive.open(temporary.path())) {
        gf_logWarning(fmt::format("could not open {}", archiveName));
    } else {
        const std::string problem = lf_installerArchiveProblem(archive);
        if (!problem.empty())
            gf_logWarning(fmt::format("{} refused: it must hold the installer alone, {}", archiveName, problem));
        else
            lf_extractInstaller(written, archive, 0, archiveName);
        // Closed before the temporary file is removed, because Windows normally refuses to delete
        // a file that is still open.
        archive.close();
    }
    temporary.remove();
    return written;
}

void lf_extractInstaller(bool& written, const ZipArchive& archive, std::uint64_t index, const std::string& archiveName)
{
    // An installer left from an earlier run goes first, so after a failed extraction the user does
    // not find an outdated one.
    if (fs::exists(newInstallerPath))
        fs::remove(newInstallerPath);
    // Written beside its place and moved there whole: a cut entry never
    // leaves half an installer for the user to run.
    TemporaryFile temporary(newInstallerPath);
    // Starts as an error, so a file that cannot be opened for writing counts as a failed
    // extraction.
    int code = ZIP_ER_WRITE;
    if (std::FILE* out = std::fopen(temporary.path().string().c_str(), "wb")) {
        code = archive.read(index, lf_largestInstaller, lf_installerChunk, [out](const char* data, std::size_t size) {
            return std::fwrite(data, 1, size, out) == size;
        });
        // fclose flushes the last buffered bytes, so a full disk may show only here. An earlier
        // error code is kept.
        if (std::fclose(out) != 0 && code == 0)
            code = ZIP_ER_WRITE;
    }
    // The move waits for fclose, since an open file generally cannot be renamed on Windows.
    if (code == 0 && !temporary.moveTo(newInstallerPath))
        code = ZIP_ER_WRITE;
    if (code != 0) {
        gf_logWarning(fmt::format("extracting error code : {}", code));
        return;
    }
    gf_logLine(fmt::format("{} extracted to {}", archiveName, newInstallerPath.filename().string()));
    written = true;
}

std::string gf_newVersionsText()
{
    // Held through all the remote lookups, so callers that take the same mutex run one after
    // another.
    std::lock_guard lock(gf_versionCheckMutex());
    std::vector<std::string> items;
    if (lf_remoteReleaseVersion() > programVersion)
        items.emplace_back(programName);
    if (lf_remoteDbaseVersion() > Version(DBASE_VERSION.value.get()))
        items.emplace_back("dbase.xml");
    if (gf_remoteArchiveVersion() > Version(ARCHIVE_VERSION.value.get()))
        items.emplace_back("archive");
    if (lf_remoteAigVersion() > Version(AIG_VERSION.value.get()))
        items.emplace_back("AIG-regcodes.xml");
    if (items.empty())
        return {};
    std::string joined;
    // With dbase.xml and archive newer, the text is "==> New versions for: dbase.xml, archive";
    // the comma goes before each item but the first.
    for (const std::string& item : items)
        joined += (joined.empty() ? "" : ", ") + item;
    return fmt::format("==> New version{} for: {}", items.size() > 1 ? "s" : "", joined);
}

} // namespace twk
