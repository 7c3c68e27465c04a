// archive.zip, the airport archive the program downloads, unpacked as the
// update unpacks it into a scratch folder that stands for airports\archive.
// Whatever the archive holds, nothing is written outside that folder, no
// link is made, every file written there is a parking file (.xml), and all
// of them together stay within the limits (small ones here, so that inputs
// of fuzzing size reach them).
#include "fuzzing.h"

#include "refdata/archive.h"
#include "refdata/dbase.h"
#include "refdata/ziparchive.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Publishers as dbase.xml may name them, one whose name is no folder name.
void lf_setUp()
{
    static const bool done = [] {
        twk::gf_fillPublisherTable({"FlyTampa,flytampa", "Aerosoft", "Orbx/..,orbx-bad"});
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    lf_setUp();
    // scratch/ holds the archive and the target; a file beside them must
    // stay the only other thing there.
    const fs::path scratch = fuzz::workFolder() / "scratch";
    const fs::path target = scratch / "airports" / "archive.new";
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    fs::create_directories(target / "stock");
    fs::create_directories(target / "simaddon");
    fs::create_directories(target / "thirdparty");
    const fs::path zipFile = scratch / "archive.zip";
    fuzz::writeFile(zipFile, data, size);

    constexpr ArchiveLimits limits{64, 65536, 16384};
    ZipArchive archive;
    if (archive.open(zipFile)) {
        const ArchiveUnpack unpack = lf_unpackArchive(archive, target, limits);
        fuzz::require(unpack.count >= 0 && unpack.refused >= 0, "counts that count");
        fuzz::require(unpack.bytes <= limits.totalBytes, "no more unpacked than allowed");
    }
    archive.close();

    std::uintmax_t written = 0;
    std::uintmax_t files = 0;

    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch)) {
        const fs::path& path = entry.path();
        fuzz::require(!entry.is_symlink(), "no link made");
        if (path == zipFile || path == scratch / "airports")
            continue;
        const fs::path relative = path.lexically_relative(target);
        fuzz::require(!relative.empty() && *relative.begin() != "..", "nothing outside the archive folder");
        if (entry.is_regular_file()) {
            const std::string name = path.filename().string();
            fuzz::require(name.size() >= 4 && name.ends_with(".xml"), "parking files alone");
            written += entry.file_size();
            ++files;
        }
    }
    fuzz::require(written <= limits.totalBytes + files, "no more written than allowed (and a line end each)");
    fs::remove_all(scratch, ignored);
    return 0;
}
