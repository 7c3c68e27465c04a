#pragma once
// Who published the add-on package that holds an airport's scenery file.
// The publisher decides where an archived parking file of the airport is
// looked for (airports\archive\simaddon for the simulator's own packages,
// airports\archive\thirdparty\<publisher> for the others, none for
// "unknown") and is written into a generated parking file; with "unknown"
// the manufacturer and creator of the package's manifest.json go there too.
//
// The path tells first: a simulator airport package, or a package whose path
// holds a name of the reference data's publisher table. Only when it tells
// nothing is the package's manifest.json read. Every step goes to the scan
// log. The calls run inside the add-on scan's tasks, several at once; each
// works on its own data and only reads the publisher table.
#include <filesystem>
#include <optional>
#include <string>

namespace twk {

struct PublisherInfo {
    std::string publisher, manufacturer, creator;

    friend bool operator==(const PublisherInfo&, const PublisherInfo&) = default;
};

// What one manifest.json says of its package.
struct ManifestInfo {
    std::string manufacturer;
    std::string creator;

    friend bool operator==(const ManifestInfo&, const ManifestInfo&) = default;
};

// The publisher of the package that holds the scenery file (its path as
// text): "simaddon", a publisher of the table, or "unknown". The manifest's
// manufacturer and creator are filled only when a manifest was read. No
// error of the manifest search leaves it; an error of the publisher table's
// look-up does.
PublisherInfo gf_publisherOf(const std::string& sceneryFile);

// The manifest.json of the package that holds the file: the one directly in
// the package folder below Community when there is one (whatever it gives),
// else the first one that reads on the way from the root down to the file's
// own folder. Every std::exception ends it with a scan-log line and nothing.
std::optional<ManifestInfo> lf_searchManifest(const std::string& sceneryFile);

// The regular file named exactly manifest.json (letter case included)
// directly in the folder; an empty path when there is none or the folder
// does not exist. A status error other than a missing path throws.
std::filesystem::path lf_findManifest(const std::filesystem::path& folder);

// The manufacturer and creator of one manifest.json: nothing when the file
// cannot be opened or is empty. A member that is missing, null, an empty
// object or an empty array counts as empty; a JSON error, a manifest that is
// no JSON object and a member of another kind than a string throw.
std::optional<ManifestInfo> lf_readManifest(const std::filesystem::path& manifestFile);

} // namespace twk
