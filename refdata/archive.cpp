/*
 * Brings the installed airport archive up to the version the server offers. gf_updateArchive
 * compares versions, downloads the zip, has lf_prepareStaging copy the installed tree, lets
 * lf_unpackArchive write the new files over that copy and leaves it to lf_swapIn to rename the
 * result into place. An ArchiveUnpack travels through the entries and carries the verdict: once
 * its complete flag is false, the loop ends and the staging folder is thrown away. Refused names
 * and links only raise a counter. The publisher table must be filled before, because new
 * thirdparty folders take their names from it.
 */
#include "refdata/archive.h"

#include <array>
#include <cctype>
#include <exception>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "foundation/pathtext.h"
#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/text.h"
#include "foundation/version.h"
#include "refdata/dbase.h"
#include "refdata/download.h"
#include "refdata/ziparchive.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view lf_archiveName = "archive.zip";
constexpr std::size_t lf_readChunk = 524288;
constexpr int lf_progressStep = 300;

bool lf_endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string lf_upper(std::string_view text)
{
    std::string upper(text);
    // toupper takes an unsigned char value or EOF; without the inner cast a byte above 0x7F could
    // arrive negative, which is undefined.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Names that Windows takes for devices, whatever follows a dot.
bool lf_isDeviceName(std::string_view part)
{
    // The stem ends at the first dot, not the last, so "nul.tar.xml" gives "NUL" and is caught.
    const std::string stem = lf_upper(part.substr(0, part.find('.')));
    static const std::array<std::string_view, 4> plain{"CON", "PRN", "AUX", "NUL"};
    for (std::string_view device : plain)
        if (stem == device)
            return true;
    // Exactly one digit must follow: "com1.xml" is a device, while "COM10" has five characters and
    // "COMA" no digit, so both pass.
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9';
}

// Why a single part of a path could name something else than a plain file
// or folder below its parent; empty when it cannot.
std::string lf_partProblem(std::string_view part)
{
    // This test has to come first, since back() below is undefined on an empty part.
    if (part.empty())
        return "an empty part";
    if (part == "." || part == "..")
        return fmt::format("a \"{}\" part", part);
    if (part.back() == '.' || part.back() == ' ')
        return "a part ending in a dot or a blank"; // Windows drops those: "..." becomes ".."
    if (lf_isDeviceName(part))
        return "a device name";
    return {};
}

// Returns false when something other than a folder has the name. Only one level is made, so the
// parent must exist; a failure throws, which lf_unpackArchive turns into an incomplete result.
bool lf_createFolder(const fs::path& folder)
{
    if (fs::exists(folder))
        return fs::is_directory(folder);
    return fs::create_directory(folder);
}

// airports\archive.new: a copy of the installed archive (its links left
// out), with the three folders the archive fills.
void lf_prepareStaging(const fs::path& staging)
{
    // Files left by an interrupted run would otherwise mix with the new copy.
    fs::remove_all(staging);
    if (fs::is_directory(airportArchiveFolder))
        fs::copy(airportArchiveFolder, staging, fs::copy_options::recursive | fs::copy_options::skip_symlinks);
    // Changes nothing after a copy; on a first installation it makes the parent that the three
    // folders below need.
    fs::create_directories(staging);
    for (std::string_view sub : {stockFolderName, simaddonFolderName, thirdpartyFolderName})
        lf_createFolder(staging / sub);
}

// Only these are installed: plain file entries whose names end in ".xml".
bool lf_isParkingFile(const ZipEntryInfo& info)
{
    return !info.folder && lf_endsWith(info.name, ".xml");
}

// Why the archive's directory alone goes beyond the limits; empty when it
// does not.
std::string lf_directoryProblem(const ZipArchive& archive, const ArchiveLimits& limits)
{
    const std::uint64_t count = archive.entryCount();
    if (count > limits.entries)
        return fmt::format("it holds {} entries, more than the {} allowed", count, limits.entries);
    std::uint64_t announced = 0;
    ZipEntryInfo info;
    // With a limit of 100, an entry announcing 500 adds 101, which alone puts the sum past the
    // limit. Unreadable entries are skipped here; lf_extractArchiveEntry reports them.
    for (std::uint64_t index = 0; index < count; ++index)
        if (archive.entryInfo(index, info) && lf_isParkingFile(info))
            announced += std::min(info.size, limits.totalBytes + 1); // no overflow: the sum stops beyond the limit
    if (announced > limits.totalBytes)
        return fmt::format("its files unpack to more than the {} bytes allowed", limits.totalBytes);
    return {};
}

} // namespace

// Works by renames, so the installed name never stands for a half-copied folder. Both paths must
// lie on the archive's own volume, as a rename does not carry a folder to another one.
bool lf_swapIn(const fs::path& staging, const fs::path& previous)
{
    std::error_code error;
    // A filled folder still standing here would block the rename below, which then reports the
    // failure.
    fs::remove_all(previous, error);
    const bool hadArchive = fs::exists(airportArchiveFolder);
    if (hadArchive) {
        fs::rename(airportArchiveFolder, previous, error);
        if (error) {
            gf_logWarning(fmt::format("moving {} aside failed: {}", airportArchiveFolder.string(), error.message()));
            return false;
        }
    }
    fs::rename(staging, airportArchiveFolder, error);
    if (error) {
        gf_logWarning(fmt::format("moving {} in place failed: {}", staging.string(), error.message()));
        std::error_code ignored;
        if (hadArchive)
            fs::rename(previous, airportArchiveFolder, ignored);
        return false;
    }
    // The new archive is already in place, so a failure here is only logged; the next swap tries
    // the removal again in its first step.
    fs::remove_all(previous, error);
    if (error)
        gf_logWarning(fmt::format("removing {} failed: {}", previous.string(), error.message()));
    return true;
}

// One missing folder is enough for true, and gf_updateArchive then downloads even when the
// versions are equal.
bool gf_archiveFoldersMissing()
{
    return !fs::exists(airportArchiveFolder) || !fs::exists(archiveStockFolder) || !fs::exists(archiveSimaddonFolder)
        || !fs::exists(archiveThirdpartyFolder);
}

// Judges the name alone, without touching the disk. Once a test has set reason the later ones are
// skipped, so the log names the first problem. "archive/stock/a.xml" leaves "stock/a.xml" in
// relative, "docs/a.xml" is outside, and "archive/../a.xml" is escaping although its first part is
// right.
ArchiveEntryPlace lf_archiveEntryPlace(std::string_view name, fs::path& relative, std::string& reason)
{
    relative.clear();
    reason.clear();
    if (name.empty())
        reason = "an empty name";
    // Where char is signed, UTF-8 bytes from 0x80 up would compare as negative without the cast,
    // and accented names would be refused.
    for (const char c : name)
        if (reason.empty() && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f))
            reason = "a control character";
    if (reason.empty() && name.find('\\') != std::string_view::npos)
        reason = "a backslash";
    // Windows reads "C:a.xml" as a path on drive C and "a.xml:b" as a second stream of a.xml.
    if (reason.empty() && name.find(':') != std::string_view::npos)
        reason = "a drive or stream name";
    if (reason.empty() && name.front() == '/')
        reason = "an absolute path";
    std::vector<std::string_view> parts;
    if (reason.empty()) {
        // Folder entries end in a slash, which would yield an empty last part. Only one is taken
        // off, so "archive/stock//" is still refused.
        std::string_view rest = lf_endsWith(name, "/") ? name.substr(0, name.size() - 1) : name;
        for (;;) {
            const auto slash = rest.find('/');
            parts.push_back(rest.substr(0, slash));
            reason = lf_partProblem(parts.back());
            if (!reason.empty() || slash == std::string_view::npos)
                break;
            rest.remove_prefix(slash + 1);
        }
    }
    if (!reason.empty())
        return ArchiveEntryPlace::escaping;
    if (parts.front() != archiveFolderName)
        return ArchiveEntryPlace::outside;
    // The leading folder name is left off, because the caller appends relative to a folder that
    // stands for it.
    for (std::size_t i = 1; i < parts.size(); ++i)
        relative /= gf_pathFromUtf8(parts[i]);
    return ArchiveEntryPlace::inside;
}

// Touches the disk only after name and kind have passed. A refusal raises refused and the loop
// goes on, a file without a folder is logged and left out, and a read or write failure clears
// complete, which ends the loop in lf_unpackArchive.
void lf_extractArchiveEntry(ArchiveUnpack& unpack, const ZipArchive& archive, std::uint64_t index,
                            const fs::path& folder, const ArchiveLimits& limits)
{
    ZipEntryInfo info;
    if (!archive.entryInfo(index, info)) {
        gf_logWarning(fmt::format("entry {} of {} cannot be read", index, lf_archiveName));
        unpack.complete = false;
        return;
    }
    const std::string& name = info.name;
    fs::path relative;
    std::string reason;
    // Judged before the .xml filter, so an escaping name is logged and counted even on an entry
    // that would not be installed.
    const ArchiveEntryPlace place = lf_archiveEntryPlace(name, relative, reason);
    if (place == ArchiveEntryPlace::escaping) {
        gf_logWarning(fmt::format("archive entry \"{}\" refused: {} in its name", name, reason));
        ++unpack.refused;
        return;
    }
    if (!lf_isParkingFile(info))
        return;
    if (place == ArchiveEntryPlace::outside || relative.empty()) {
        gf_logWarning(fmt::format("archive entry \"{}\" refused: it lies outside {}/", name, archiveFolderName));
        ++unpack.refused;
        return;
    }
    if (info.link || info.special) {
        gf_logWarning(fmt::format("archive entry \"{}\" refused: it is {}", name, info.link ? "a link" : "no plain file"));
        ++unpack.refused;
        return;
    }

    // Both this search and the lookup use the whole name, not just its folder part. The folder
    // made carries the first name of the publisher's table row, so the entry's own folder must
    // match it, or exist already in the copy, for the parent test below to pass. An unknown or
    // refused publisher is only logged here; that test decides about the file.
    if (name.find(thirdpartyFolderName) != std::string::npos) {
        const std::string publisher = gf_lookupPublisher(name);
        if (publisher == "unknown")
            gf_logWarning(fmt::format("pub {} not found", name));
        else if (!lf_partProblem(publisher).empty() || publisher.find_first_of("/\\:") != std::string::npos)
            gf_logWarning(fmt::format("publisher folder \"{}\" of {} refused", publisher, name));
        else
            lf_createFolder(folder / thirdpartyFolderName / publisher);
    }

    // Counted before the write, so a file left out for want of a folder is in the total too.
    ++unpack.count;
    if (unpack.count % lf_progressStep == 0)
        gf_showMessage(fmt::format("Extracting {} ...  {} files", lf_archiveName, unpack.count), false);

    // Serves the log texts only, which name the final place; the writing goes to target.
    const fs::path installed = airportArchiveFolder / relative;
    const fs::path target = folder / relative;
    if (!fs::is_directory(target.parent_path())) {
        // No folder for it (a publisher of no name known): left out, as ever.
        gf_logWarning(fmt::format("writing {} failed?", installed.string()));
        return;
    }
    // What is left of the whole archive's allowance bounds this entry too,
    // whatever its size in the directory says.
    const std::uint64_t left = limits.totalBytes - std::min(unpack.bytes, limits.totalBytes);
    // With 1000 MiB of the 1 GiB used, 24 MiB are left and replace the 64 MiB allowed for one
    // file.
    const std::uint64_t limit = std::min(limits.entryBytes, left);
    std::string content;
    // The announced size is only a hint; capped at limit, a false one cannot reserve more than may
    // be read.
    content.reserve(static_cast<std::size_t>(std::min(info.size, limit)));
    const int code = archive.read(index, limit, lf_readChunk, [&content](const char* data, std::size_t size) {
        content.append(data, size);
        return true;
    });
    // A limit below entryBytes means the total allowance was the tighter bound, so the message
    // names it. An entry too large by itself gets the general message below.
    if (code == ZipArchive::tooLarge && limit < limits.entryBytes) {
        gf_logWarning(fmt::format("{} refused: its files unpack to more than the {} bytes allowed", lf_archiveName,
                                  limits.totalBytes));
        unpack.complete = false;
        return;
    }
    if (code != 0) {
        gf_logWarning(fmt::format("extracting \"{}\" from {} failed: {}", name, lf_archiveName, ZipArchive::codeText(code)));
        unpack.complete = false;
        return;
    }
    unpack.bytes += content.size();
    if (!gf_writeText(content, target)) {
        gf_logWarning(fmt::format("writing {} failed?", installed.string()));
        unpack.complete = false;
    }
}

// Exceptions from the file system end here as a false complete flag, so the caller has one thing
// to test. Files written before a failure stay in folder for the caller to remove.
ArchiveUnpack lf_unpackArchive(const ZipArchive& archive, const fs::path& folder, const ArchiveLimits& limits)
{
    ArchiveUnpack unpack;
    try {
        if (const std::string problem = lf_directoryProblem(archive, limits); !problem.empty()) {
            gf_logWarning(fmt::format("{} refused: {}", lf_archiveName, problem));
            unpack.complete = false;
            return unpack;
        }
        const std::uint64_t count = archive.entryCount();
        for (std::uint64_t index = 0; index < count && unpack.complete; ++index)
            lf_extractArchiveEntry(unpack, archive, index, folder, limits);
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("unpacking {} failed: {}", lf_archiveName, e.what()));
        unpack.complete = false;
    }
    return unpack;
}

// False covers both nothing to do and a failed step. The installed archive is not changed before
// lf_swapIn, so the earlier returns need no undoing.
bool gf_updateArchive()
{
    const Version remote = gf_remoteArchiveVersion();
    if (remote == Version()) {
        gf_logWarning("No archive version info found at the TRWK server?");
        return false;
    }
    const Version local(ARCHIVE_VERSION.value.get());
    // These two remote versions act as a reset and may replace a newer local one: local 3.2.0 is
    // replaced by remote 1.0.0, but not by 2.0.0 while its folders are complete.
    const bool resetVersion = remote == Version(1, 0, 0) || remote == Version(0, 1, 0);
    const bool fetch = remote > local || (resetVersion && local > remote) || local.major == 0 || gf_archiveFoldersMissing();
    if (!fetch)
        return false;
    const std::string remoteText = remote.toString();
    gf_showMessage(fmt::format("Downloading archive files version {} ...", remoteText), true);

    TemporaryFile temporary(downloadedArchivePath);
    bool downloaded = false;
    {
        const CurlHandle handle = gf_newCurlHandle();
        downloaded = gf_download(handle.get(), gf_serverUrl("downloads/archive/msfs/archive.zip"), temporary.path(), true,
                                 archiveFileLimit);
    }
    if (!downloaded) {
        gf_showMessage(fmt::format("Downloading archive files version {} failed", remoteText), true);
        return false;
    }
    ZipArchive archive;
    if (!archive.open(temporary.path())) {
        gf_logWarning(fmt::format("coud not open {}", lf_archiveName));
        return false;
    }

    const fs::path staging = airportsFolder / "archive.new";
    const fs::path previous = airportsFolder / "archive.old";
    ArchiveUnpack unpack;
    try {
        lf_prepareStaging(staging);
        unpack = lf_unpackArchive(archive, staging);
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("preparing {} failed: {}", staging.string(), e.what()));
        unpack.complete = false;
    }
    // Closed before the download is removed further down, because Windows normally refuses to
    // delete a file that is held open.
    archive.close();
    // The order matters: an incomplete unpacking short-circuits and is not swapped in.
    if (!unpack.complete || !lf_swapIn(staging, previous)) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        gf_showMessage(fmt::format("Installing archive files version {} failed, the archive stays at version {}",
                                   remoteText, local.toString()),
                       true);
        return false;
    }
    gf_showMessage(fmt::format("{} extracted {} files", lf_archiveName, unpack.count), true);
    temporary.remove();
    // Saved only after the swap. If the program ends before this, the old version stays recorded
    // and the next start fetches the archive again.
    ARCHIVE_VERSION.value = remoteText;
    ARCHIVE_VERSION.save();
    gf_showMessage(fmt::format("Archive has been updated to version {}", remoteText), true);
    lf_downloadArchiveDocs("MSFS_archive.txt");
    lf_downloadArchiveDocs("MSFS_archive.csv");
    return true;
}

// The target is replaced only after a successful transfer. A failure is logged and does not reach
// gf_updateArchive, which still reports the archive as installed.
void lf_downloadArchiveDocs(std::string_view fileName)
{
    const fs::path target = docsFolder / fs::path(std::string(fileName));
    TemporaryFile temporary(target);
    const CurlHandle handle = gf_newCurlHandle();
    if (!gf_download(handle.get(), gf_serverUrl(fmt::format("downloads/docs/{}", fileName)), temporary.path(), false,
                     documentFileLimit)) {
        gf_logWarning(fmt::format("downloading {} failed?", target.string()));
        return;
    }
    if (temporary.moveTo(target))
        gf_log(fmt::format("{} downloaded", fileName));
    else
        gf_logWarning(fmt::format("writing {} failed?", target.string()));
    temporary.remove();
}

} // namespace twk
