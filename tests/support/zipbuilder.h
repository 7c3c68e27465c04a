#pragma once
// ZIP archives made for tests with libzip: files, folders and links, and
// archives spoilt on purpose. A header alone: the tests that use it link
// libzip through the reference-data library.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zip.h>

#include "support/testing.h"

namespace twk::testing {

// One entry of an archive to build.
struct ZipItem {
    std::string name;
    std::string content;
    enum Kind { file, folder, link } kind = file;
    bool stored = false; // kept uncompressed, so that its bytes can be found and spoilt
};

// The file with the bytes, its folders made.
inline void putFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The archive's bytes.
inline std::string makeZip(const std::vector<ZipItem>& items)
{
    if (items.empty()) // libzip writes no file for an archive without entries: its end record alone
        return std::string("PK\x05\x06", 4) + std::string(18, '\0');
    const fs::path folder = makeTempFolder("twk-zip");
    const fs::path path = folder / "made.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        return {};
    for (const ZipItem& item : items) {
        zip_int64_t index = -1;
        if (item.kind == ZipItem::folder) {
            index = zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = zip_source_buffer(archive, item.content.data(), item.content.size(), 0);
            index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index >= 0 && item.stored)
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        if (index >= 0 && item.kind == ZipItem::link)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    zip_close(archive); // the buffers are read here, while the items still live
    std::string bytes = readFile(path);
    fs::remove_all(folder);
    return bytes;
}

// The bytes with the first byte of `inside` changed: its checksum no longer holds.
inline std::string spoil(std::string bytes, const std::string& inside)
{
    const auto at = bytes.find(inside);
    if (at != std::string::npos)
        bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    return bytes;
}

} // namespace twk::testing
