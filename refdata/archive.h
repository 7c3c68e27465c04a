#pragma once
// The airport archive: ready-made airport parking files from the download
// server, installed under airports\archive (stock, simaddon, and thirdparty
// with one folder per publisher), and its two documentation files in docs.
//
// A new archive is unpacked beside the installed one (airports\archive.new,
// starting as a copy of it, so that files the new archive no longer holds
// stay) and swapped in only when every entry was read and written; any
// failure keeps the installed archive and its version; so does an archive
// beyond archiveLimits (entries, unpacked bytes). Entries whose names would
// leave airports\archive, and links, are refused and named in the log.
// Start-up thread only.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace twk {

class ZipArchive;

bool gf_archiveFoldersMissing();
// True when a new archive was installed.
bool gf_updateArchive();

// The most an archive may hold. The real one holds some thousands of
// parking files of a few hundred kilobytes at most; these are far beyond
// it, so that only a broken or hostile archive (a few megabytes of zeros
// that unpack to gigabytes) meets them, and it is refused whole.
struct ArchiveLimits {
    std::uint64_t entries = 0;    // entries of every kind in its directory
    std::uint64_t totalBytes = 0; // unpacked, of all the parking files together
    std::uint64_t entryBytes = 0; // unpacked, of one parking file
};
inline constexpr ArchiveLimits archiveLimits{
    100000,                  // entries
    std::uint64_t{1} << 30,  // 1 GiB in all
    std::uint64_t{64} << 20, // 64 MiB a file
};

// What an unpacking did.
struct ArchiveUnpack {
    bool complete = true; // false: an entry failed to read or write, or a limit was met; nothing of it may be used
    int count = 0;        // the installable entries met
    int refused = 0;      // entries refused for their names or their kind
    std::uint64_t bytes = 0; // unpacked so far
};

// Where an entry's name places it.
enum class ArchiveEntryPlace {
    inside,   // below "archive/": `relative` is its path below airports\archive
    outside,  // a plain path that lies outside "archive/"
    escaping, // a name that could reach outside its folder: `reason` says how
};
ArchiveEntryPlace lf_archiveEntryPlace(std::string_view name, std::filesystem::path& relative, std::string& reason);

// Installs one entry into `folder`, which stands for airports\archive.
void lf_extractArchiveEntry(ArchiveUnpack& unpack, const ZipArchive& archive, std::uint64_t index,
                            const std::filesystem::path& folder, const ArchiveLimits& limits = archiveLimits);
// Every entry in archive order, until one fails or a limit is met. An
// archive whose directory already goes beyond the limits is refused before
// anything is written; one whose entries hold more than they announce, when
// the limit is reached.
ArchiveUnpack lf_unpackArchive(const ZipArchive& archive, const std::filesystem::path& folder,
                               const ArchiveLimits& limits = archiveLimits);
// The unpacked archive in `staging` takes the place of airports\archive,
// which goes to `previous` on the way; when that fails, the installed
// archive is put back. True when the new one is in place.
bool lf_swapIn(const std::filesystem::path& staging, const std::filesystem::path& previous);
// Fetches docs\<fileName> (MSFS_archive.txt or MSFS_archive.csv).
void lf_downloadArchiveDocs(std::string_view fileName);

} // namespace twk
