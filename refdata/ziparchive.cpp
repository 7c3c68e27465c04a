/*
 * Reads ZIP archives through libzip, using one archive handle that open() sets and close() clears.
 * Entries are addressed by index: entryInfo() describes one and read() streams its bytes to a
 * callback under a size limit. Without an open archive these calls return zero, false or an error
 * code before reaching libzip.
 */
#include "refdata/ziparchive.h"

#include <memory>
#include <vector>

#include <zip.h>

namespace twk {

namespace {

// The file-type bits of a Unix mode, kept in the high half of the external
// attributes by archivers on systems with links.
constexpr std::uint32_t lf_typeMask = 0170000;
constexpr std::uint32_t lf_regularType = 0100000;
constexpr std::uint32_t lf_folderType = 0040000;
constexpr std::uint32_t lf_linkType = 0120000;

struct lf_entryClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryFile = std::unique_ptr<zip_file_t, lf_entryClose>;

} // namespace

ZipArchive::~ZipArchive()
{
    close();
}

bool ZipArchive::open(const std::filesystem::path& path)
{
    // A second open() would otherwise overwrite the handle and leak the first archive.
    close();
    int code = 0;
    archive_ = zip_open(path.string().c_str(), ZIP_RDONLY, &code);
    openError_ = archive_ == nullptr ? codeText(code) : std::string();
    return archive_ != nullptr;
}

void ZipArchive::close()
{
    if (archive_ != nullptr)
        zip_discard(archive_); // opened read-only: nothing to write back
    archive_ = nullptr;
}

std::uint64_t ZipArchive::entryCount() const
{
    if (archive_ == nullptr)
        return 0;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    // The count is signed; a negative result cast directly would become a huge entry count.
    return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

bool ZipArchive::entryInfo(std::uint64_t index, ZipEntryInfo& info) const
{
    // Reset first, so a false return never leaves the previous entry's values in info.
    info = ZipEntryInfo();
    if (archive_ == nullptr)
        return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, index, 0, &stat) != 0)
        return false;
    if ((stat.valid & ZIP_STAT_NAME) != 0 && stat.name != nullptr)
        info.name = stat.name;
    if ((stat.valid & ZIP_STAT_SIZE) != 0)
        info.size = stat.size;
    info.folder = !info.name.empty() && info.name.back() == '/';
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive_, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
        // The types share bits (a link, 0120000, contains the regular bit 0100000), so the masked
        // value is compared whole. Attributes 0xA1FF0000 give mode 0120777, masked to 0120000: a
        // link.
        const std::uint32_t type = (attributes >> 16) & lf_typeMask;
        info.link = type == lf_linkType;
        info.folder = info.folder || type == lf_folderType;
        // Type 0 means that no file type was recorded, so it does not count as special.
        info.special = type != 0 && type != lf_regularType && type != lf_folderType && type != lf_linkType;
    }
    return true;
}

int ZipArchive::read(std::uint64_t index, std::uint64_t limit, std::size_t chunkSize,
                     const std::function<bool(const char*, std::size_t)>& sink) const
{
    if (archive_ == nullptr)
        return ZIP_ER_INVAL;
    EntryFile file(zip_fopen_index(archive_, index, 0));
    if (!file)
        return zip_error_code_zip(zip_get_error(archive_));
    // At least one byte: a zero-length read would return 0 and look like the end of the entry.
    std::vector<char> chunk(chunkSize > 0 ? chunkSize : 1);
    std::uint64_t total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), chunk.data(), chunk.size());
        if (got < 0)
            return zip_error_code_zip(zip_file_get_error(file.get()));
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        // Checked before the sink sees the chunk. With limit 100 and reads of 64 bytes, the second
        // makes 128 and is withheld whole.
        if (total > limit)
            return tooLarge;
        if (!sink(chunk.data(), static_cast<std::size_t>(got)))
            return ZIP_ER_WRITE;
    }
    // release() keeps the deleter from closing the entry a second time, and the close result can
    // be returned.
    const int closed = zip_fclose(file.release());
    return closed;
}

std::string ZipArchive::codeText(int code)
{
    if (code == tooLarge)
        return "entry larger than allowed";
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied because the text belongs to the error object, which is finished next.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace twk
