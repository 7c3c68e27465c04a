#pragma once
// A ZIP archive opened for reading with libzip: the archive and each open
// entry are released by their owners on every path.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

struct zip;

namespace twk {

// What the archive's directory says of one entry.
struct ZipEntryInfo {
    std::string name;      // as stored, "/" between the parts
    std::uint64_t size = 0; // uncompressed, as announced (the reading checks it)
    bool folder = false;    // the name ends in "/"
    bool link = false;      // made on a system with links, and a link there
    bool special = false;   // a device, pipe or socket there
};

class ZipArchive {
public:
    // Libzip's error code of a read that ran past the limit the caller set.
    static constexpr int tooLarge = -1;

    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Read-only, without a consistency check and without a password; false
    // when the file is no archive libzip can read (errorText() says why).
    bool open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return archive_ != nullptr; }

    std::uint64_t entryCount() const;
    // False for an index that has no entry.
    bool entryInfo(std::uint64_t index, ZipEntryInfo& info) const;
    // Hands the entry's content to `sink` in chunks of at most `chunkSize`
    // bytes, checked against its checksum at the end. 0 when all of it was
    // read and the sink took every chunk; else libzip's error code, or
    // tooLarge when it holds more than `limit` bytes (nothing beyond the limit
    // is handed over). A sink that returns false stops the reading (code
    // ZIP_ER_WRITE).
    int read(std::uint64_t index, std::uint64_t limit, std::size_t chunkSize,
             const std::function<bool(const char*, std::size_t)>& sink) const;

    // Why the last open failed.
    const std::string& errorText() const { return openError_; }
    // The text of an error code of read().
    static std::string codeText(int code);

private:
    struct zip* archive_ = nullptr;
    std::string openError_;
};

} // namespace twk
