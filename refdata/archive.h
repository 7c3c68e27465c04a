#pragma once
// The airport archive: ready-made airport parking files from the download
// server, installed under airports\archive (stock, simaddon, and thirdparty
// with one folder per publisher), and its two documentation files in docs.
//
// A new archive is unpacked beside the installed one (airports\archive.new,
// starting as a copy of it, so that files the new archive no longer holds
// stay) and swapped in only when every entry was read and written; any
// failure keeps the installed archive and its version. Entries whose names
// would leave airports\archive, and links, are refused and named in the log.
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

// What an unpacking did.
struct ArchiveUnpack {
    bool complete = true; // false: an entry failed to read or write, and nothing of it may be used
    int count = 0;        // the installable entries met
    int refused = 0;      // entries refused for their names or their kind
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
                            const std::filesystem::path& folder);
// Every entry in archive order, until one fails.
ArchiveUnpack lf_unpackArchive(const ZipArchive& archive, const std::filesystem::path& folder);
// Fetches docs\<fileName> (MSFS_archive.txt or MSFS_archive.csv).
void lf_downloadArchiveDocs(std::string_view fileName);

} // namespace twk
