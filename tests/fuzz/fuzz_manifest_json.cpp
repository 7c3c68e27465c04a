// manifest.json of an add-on package, which anyone's package brings along:
// whatever its bytes, the publisher detection of an airport in the package
// ends normally, with "unknown" or a publisher of the table, and the
// manufacturer and creator it gives are those the manifest's reader gives.
// The reader itself gives a manifest or throws; nothing else leaves it.
#include "fuzzing.h"

#include "airports/publisher.h"
#include "airports/scanlog.h"
#include "refdata/dbase.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// A Community package with a scenery file, and a publisher table of the
// shape dbase.xml gives.
const fs::path& lf_package()
{
    static const fs::path package = [] {
        const fs::path folder = twk::fuzz::workFolder() / "Community" / "someone-ehrd-rotterdam";
        fs::create_directories(folder / "scenery");
        std::ofstream(folder / "scenery" / "EHRD.bgl") << "BGL";
        twk::publisherTable = {{"Aerosoft", "aerosoft-"},
                               {"Orbx", "orbx-", "Orbx Simulation Systems"},
                               {"iniBuilds", "inibuilds-", "iniBuilds Ltd"}};
        return folder;
    }();
    return package;
}

bool lf_isPublisherName(const std::string& name)
{
    if (name == "unknown")
        return true;
    for (const auto& row : twk::publisherTable)
        if (row.front() == name)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    const fs::path& package = lf_package();
    const fs::path manifest = package / "manifest.json";
    fuzz::writeFile(manifest, data, size);

    std::optional<ManifestInfo> read;
    bool threw = false;
    try {
        read = lf_readManifest(manifest);
    } catch (const std::exception&) {
        threw = true;
    }

    const PublisherInfo info = gf_publisherOf((package / "scenery" / "EHRD.bgl").string());
    fuzz::require(lf_isPublisherName(info.publisher), "the publisher is unknown or one of the table");
    if (read) {
        fuzz::require(info.manufacturer == read->manufacturer, "the manufacturer is the manifest's");
        fuzz::require(info.creator == read->creator, "the creator is the manifest's");
    } else {
        fuzz::require(info.manufacturer.empty() && info.creator.empty(), "nothing read, nothing given");
        fuzz::require(info.publisher == "unknown", "nothing read, no publisher");
    }
    fuzz::require(!threw || !read, "a manifest that throws gives nothing");
    gf_clearScanLog();
    return 0;
}
