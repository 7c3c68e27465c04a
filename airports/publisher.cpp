#include "airports/publisher.h"

#include <exception>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "airports/scanlog.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "refdata/dbase.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view unknownPublisher = "unknown";
constexpr std::string_view simaddonPublisher = "simaddon";

// The simulator's own airport packages, by the words their folder names hold.
constexpr std::string_view simulatorAirportWords[] = {"microsoft-airport", "asobo-airport"};

// A manifest is a small file: room for its lines as most packages write it.
constexpr std::size_t manifestLines = 48;

constexpr char separator = fs::path::preferred_separator;

// A member as the package tools write it: a string, or left out (missing,
// null, {} or []). Any other kind throws the JSON library's type error.
std::string lf_manifestText(const nlohmann::json::object_t& manifest, const char* key)
{
    const auto member = manifest.find(key);
    if (member == manifest.end())
        return {};
    const nlohmann::json& value = member->second;
    if (value.is_null() || ((value.is_object() || value.is_array()) && value.empty()))
        return {};
    return value.get<std::string>();
}

// The package folder directly below Community that holds the file: the
// text before the second separator after the first "Community". Empty when
// the path has no such folder.
std::string lf_communityPackageFolder(const std::string& sceneryFile)
{
    const std::size_t community = sceneryFile.find("Community");
    if (community == std::string::npos)
        return {};
    const std::size_t first = sceneryFile.find(separator, community);
    if (first == std::string::npos)
        return {};
    const std::size_t second = sceneryFile.find(separator, first + 1);
    if (second == std::string::npos)
        return {};
    return sceneryFile.substr(0, second);
}

} // namespace

fs::path lf_findManifest(const fs::path& folder)
{
    if (!fs::is_directory(fs::status(folder)))
        return {};
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const fs::path& path = entry.path();
        if (path.stem() == "manifest" && path.extension() == ".json" && entry.is_regular_file())
            return path;
    }
    return {};
}

std::optional<ManifestInfo> lf_readManifest(const fs::path& manifestFile)
{
    TextFile file(manifestFile);
    const std::vector<std::string>* lines = file.read(manifestLines);
    if (lines == nullptr)
        return std::nullopt;
    std::string text;
    for (const std::string& line : *lines)
        text += line;
    const nlohmann::json manifest = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/true,
                                                          /*ignore_comments=*/false);
    const auto& members = manifest.get_ref<const nlohmann::json::object_t&>(); // no object: a type error
    ManifestInfo info;
    info.manufacturer = lf_manifestText(members, "manufacturer");
    info.creator = lf_manifestText(members, "creator");
    return info;
}

std::optional<ManifestInfo> lf_searchManifest(const std::string& sceneryFile)
{
    try {
        gf_scanLog("Searching for the manifest file ... ");

        // A package in Community has its manifest directly in its folder;
        // what that one gives is the answer, even nothing.
        const std::string package = lf_communityPackageFolder(sceneryFile);
        if (!package.empty() && fs::exists(package)) {
            const fs::path manifest = lf_findManifest(package);
            if (!manifest.empty()) {
                gf_scanLog(manifest.string() + " found");
                return lf_readManifest(manifest);
            }
        }

        // Elsewhere the package folder is not known: the folders on the
        // file's path are tried from the top down, so that the manifest
        // nearest to the root wins.
        fs::path folder;
        for (const fs::path& part : fs::path(sceneryFile).parent_path()) {
            folder /= part;
            const fs::path manifest = lf_findManifest(folder);
            if (manifest.empty())
                continue;
            gf_scanLog(manifest.string() + " found");
            if (std::optional<ManifestInfo> info = lf_readManifest(manifest))
                return info;
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        gf_scanLog(fmt::format("exception in lf_searchManifest: {}", e.what()));
        return std::nullopt;
    }
}

PublisherInfo gf_publisherOf(const std::string& sceneryFile)
{
    gf_scanLog(fmt::format("\nTry find publisher in: {}", sceneryFile));
    PublisherInfo result{std::string(unknownPublisher), {}, {}};

    for (const std::string_view word : simulatorAirportWords) {
        if (gf_matchesLike(sceneryFile, std::string(word))) {
            gf_scanLog(fmt::format("from filename => publisher {}", simaddonPublisher));
            result.publisher = simaddonPublisher;
            return result;
        }
    }

    if (std::string publisher = gf_lookupPublisher(sceneryFile); publisher != unknownPublisher) {
        gf_scanLog(fmt::format("publisher \"{}\" found", publisher));
        result.publisher = std::move(publisher);
        return result;
    }

    const std::optional<ManifestInfo> manifest = lf_searchManifest(sceneryFile);
    if (!manifest) {
        gf_scanLog(fmt::format("{}No publisher found", warningMarker));
        return result;
    }
    result.manufacturer = manifest->manufacturer;
    result.creator = manifest->creator;
    if (!result.manufacturer.empty()) {
        if (std::string publisher = gf_lookupPublisher(result.manufacturer); publisher != unknownPublisher) {
            gf_scanLog(fmt::format("from manifest.json: manufacturer \"{}\" => publisher \"{}\"", result.manufacturer,
                                   publisher));
            result.publisher = std::move(publisher);
            return result;
        }
    }
    if (!result.creator.empty()) {
        if (std::string publisher = gf_lookupPublisher(result.creator); publisher != unknownPublisher) {
            gf_scanLog(
                fmt::format("from manifest.json creator \"{}\" => publisher \"{}\"", result.creator, publisher));
            result.publisher = std::move(publisher);
            return result;
        }
    }
    // The "\n" after the creator is written as the two characters, and the
    // path follows on the same line.
    gf_scanLog(fmt::format("no valid info found in manifest about publisher, manufacturer:\"{}\", creator:\"{}\"\\n  {}",
                           result.manufacturer, result.creator, sceneryFile));
    return result;
}

} // namespace twk
