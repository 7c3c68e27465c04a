#include "airports/lookup.h"

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "airports/parkingfile.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/strings.h"
#include "foundation/text.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

std::string lf_pathText(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

fs::path lf_pathOfText(const std::string& text)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// A name that stays one entry of its folder: no separator, no step up, no
// NUL (which the file system would end the name at).
bool lf_isPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".."
        && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The standard existence test; an error other than a missing file is the
// caller's.
bool lf_exists(const fs::path& path)
{
    std::error_code ec;
    const bool found = fs::exists(path, ec);
    if (ec)
        throw fs::filesystem_error("exists", path, ec);
    return found;
}

// The same, where an error only means "no file".
bool lf_existsQuietly(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec) && !ec;
}

// Whether the file a link names exists. A link's text is anyone's: a name
// the file system cannot even test (too long, say) makes a bad link, which
// the lookup passes over as it passes over a missing target.
bool lf_linkTargetExists(const fs::path& link, const fs::path& target)
{
    std::error_code ec;
    const bool found = fs::exists(target, ec);
    if (ec) {
        gf_logWarning(fmt::format("link file \"{}\" names a file that cannot be tested, not used: {}",
                                  lf_pathText(link), ec.message()));
        return false;
    }
    return found;
}

// The path made absolute and lexically normal, without a trailing separator.
std::optional<fs::path> lf_absoluteNormal(const fs::path& path)
{
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    if (ec)
        return std::nullopt;
    full = full.lexically_normal();
    if (full.has_relative_path() && full.filename().empty())
        full = full.parent_path();
    return full;
}

// The part of path below folder (both compared in their absolute normal
// form); nothing when path does not lie strictly inside folder.
std::optional<fs::path> lf_partBelow(const fs::path& path, const fs::path& folder)
{
    const std::optional<fs::path> full = lf_absoluteNormal(path);
    const std::optional<fs::path> base = lf_absoluteNormal(folder);
    if (!full || !base)
        return std::nullopt;
    auto at = full->begin();
    for (const fs::path& part : *base) {
        if (at == full->end() || *at != part)
            return std::nullopt;
        ++at;
    }
    fs::path below;
    for (; at != full->end(); ++at)
        below /= *at;
    if (below.empty())
        return std::nullopt;
    return below;
}

// The working folder that the program's relative paths start from.
fs::path lf_workingFolder()
{
    return airportsFolder.parent_path();
}

std::optional<pugi::xml_document> lf_loadDocument(const fs::path& path)
{
    std::optional<pugi::xml_document> doc(std::in_place);
    if (!doc->load_file(path.c_str()))
        return std::nullopt;
    return doc;
}

// Characters of a UTF-8 text: every byte that does not continue a sequence.
std::size_t lf_characterCount(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

fs::path gf_xmlFileName(const std::string& code)
{
    return lf_pathOfText(code + ".xml");
}

fs::path gf_txtFileName(const std::string& code)
{
    return lf_pathOfText(code + ".txt");
}

fs::path lf_firstLineOf(const fs::path& linkFile)
{
    const TextEncoding encoding = gf_detectEncoding(linkFile);
    if (encoding == TextEncoding::none_found)
        return {};
    std::vector<std::string> lines;
    // A conversion that fails further down keeps the lines before it, and
    // only the first one counts.
    gf_readLinesByEncoding(encoding, linkFile, lines);
    if (lines.empty())
        return {};
    // Links written or edited on Windows: blanks around the path, and
    // backslashes, which are no separator here.
    std::string line = gf_trim(lines.front());
    std::replace(line.begin(), line.end(), '\\', '/');
    return lf_pathOfText(line);
}

std::optional<fs::path> lf_linkTarget(const fs::path& linkFile)
{
    const fs::path line = lf_firstLineOf(linkFile);
    if (line.empty())
        return std::nullopt;
    const std::string text = lf_pathText(line);
    const fs::path target = (lf_workingFolder() / line).lexically_normal();
    if (text.find('\0') != std::string::npos || !lf_partBelow(target, airportsFolder)) {
        gf_logWarning(fmt::format("link file \"{}\" names \"{}\" outside the airports folder, not used",
                                  lf_pathText(linkFile), std::string_view(text.c_str())));
        return std::nullopt;
    }
    return target;
}

fs::path gf_findAirportFile(const std::string& code)
{
    if (!lf_isPlainName(code))
        return {};
    for (const fs::path* folder : {&myThirdpartyFolder, &mySimaddonFolder}) {
        const fs::path link = *folder / gf_txtFileName(code);
        if (lf_exists(link)) {
            const std::optional<fs::path> target = lf_linkTarget(link);
            if (target && lf_linkTargetExists(link, *target))
                return *target;
        }
        const fs::path generated = *folder / gf_xmlFileName(code);
        if (lf_exists(generated))
            return generated;
    }
    const fs::path archived = archiveStockFolder / gf_xmlFileName(code);
    if (lf_exists(archived))
        return archived;
    return {};
}

bool gf_airportFileExists(const std::string& code)
{
    if (!lf_isPlainName(code))
        return false;
    for (const fs::path* folder : {&myThirdpartyFolder, &mySimaddonFolder})
        if (lf_existsQuietly(*folder / gf_xmlFileName(code)) || lf_existsQuietly(*folder / gf_txtFileName(code)))
            return true;
    return lf_existsQuietly(archiveStockFolder / gf_xmlFileName(code));
}

fs::path lf_learnedPathOf(const fs::path& baseFile)
{
    // Only the folders below airports count: a folder of the same name
    // above the program's folder is no place of parking files.
    const std::optional<fs::path> below = lf_partBelow(baseFile, airportsFolder);
    if (!below)
        return baseFile;
    const std::vector<fs::path> parts(below->begin(), below->end());
    const auto rebuilt = [&](std::size_t at, const fs::path& replacement) {
        fs::path path = airportsFolder;
        for (std::size_t i = 0; i < parts.size(); ++i)
            path /= i == at ? replacement : parts[i];
        return path;
    };
    const auto find = [&](std::string_view name) {
        return std::find(parts.begin(), parts.end(), fs::path(name)) - parts.begin();
    };
    if (const auto at = static_cast<std::size_t>(find(archiveFolderName)); at < parts.size())
        return rebuilt(at, fs::path(learnedFolderName));
    if (const auto at = static_cast<std::size_t>(find("my_simaddon")); at < parts.size())
        return rebuilt(at, fs::path(learnedFolderName) / simaddonFolderName);
    if (const auto at = static_cast<std::size_t>(find("my_thirdparty")); at < parts.size()) {
        // Learned where the save of this file writes: by its publisher.
        fs::path path = gf_learnedFolderOf(lf_readPublisher(baseFile), baseFile);
        for (std::size_t i = at + 1; i < parts.size(); ++i)
            path /= parts[i];
        return path;
    }
    return baseFile;
}

fs::path gf_learnedFolderOf(const std::string& publisher, const fs::path& baseFile)
{
    if (publisher == stockFolderName)
        return learnedStockFolder;
    if (publisher == simaddonFolderName)
        return learnedSimaddonFolder;
    if (publisher.empty())
        return learnedThirdpartyFolder;
    // The publisher comes from a parking file: it must not lead the file
    // anywhere but into one folder of its own.
    if (!gf_isPlainFolderName(publisher)) {
        gf_logWarning(fmt::format("publisher \"{}\" of \"{}\" is no folder name, its learned file goes under "
                                  "\"unknown\"",
                                  publisher, lf_pathText(baseFile)));
        return learnedThirdpartyFolder / "unknown";
    }
    return learnedThirdpartyFolder / lf_pathOfText(publisher);
}

std::string lf_readPublisher(const fs::path& path)
{
    const std::optional<pugi::xml_document> doc = lf_loadDocument(path);
    if (!doc)
        return {};
    return gf_getXmlString(*doc, "publisher").value_or(std::string());
}

int gf_readNumParkpos(const fs::path& path)
{
    const std::optional<pugi::xml_document> doc = lf_loadDocument(path);
    if (!doc)
        return 0;
    return gf_getXmlInt(*doc, "num_parkpos").value_or(0);
}

bool gf_readApfForGateCheck(const std::string& code, const std::string& standId)
{
    try {
        const fs::path path = gf_findAirportFile(code);
        if (path.empty() || !lf_exists(path))
            return false;
        const std::optional<pugi::xml_document> doc = lf_loadDocument(path);
        if (!doc)
            return false;
        const pugi::xml_node stands = doc->child("parkpositions");
        for (pugi::xml_node stand = stands.child("parkpos"); stand; stand = stand.next_sibling("parkpos"))
            if (standId == stand.attribute("id").value())
                return true;
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("exception in gf_readApfForGateCheck: {}", e.what()));
    }
    return false;
}

std::string gf_unknownPublisherInfo(const fs::path& path)
{
    const std::optional<pugi::xml_document> doc = lf_loadDocument(path);
    if (!doc)
        return fmt::format("\"{}\" not found", lf_pathText(path));
    if (gf_getXmlString(*doc, "publisher") != "unknown")
        return {};
    const std::string manufacturer = gf_getXmlString(*doc, "manufacturer").value_or(std::string());
    const std::string creator = gf_getXmlString(*doc, "creator").value_or(std::string());
    if (lf_characterCount(manufacturer) >= 4 || lf_characterCount(creator) >= 4)
        return {};
    return fmt::format("{}={}, {}={}", "manufacturer", manufacturer, "creator", creator);
}

bool gf_hasQualityFactor(const std::string& code)
{
    if (!lf_isPlainName(code))
        return false;
    const std::optional<pugi::xml_document> doc = lf_loadDocument(archiveStockFolder / gf_xmlFileName(code));
    if (!doc)
        return false;
    const std::optional<std::int32_t> real = gf_getXmlInt(*doc, "Qf_real");
    const std::optional<std::int32_t> soft = gf_getXmlInt(*doc, "Qf_soft");
    return (real && *real >= 0) || (soft && *soft >= 0);
}

std::optional<std::string> gf_getXmlString(const pugi::xml_document& doc, std::string_view key)
{
    const pugi::xpath_node found = doc.select_node(gf_parameterXPath(key).c_str());
    if (!found)
        return std::nullopt;
    return std::string(found.node().attribute("value").value());
}

std::string lf_qualityText(std::int32_t qfReal, std::int32_t qfSoft)
{
    if (qfReal < 0 && qfSoft < 0)
        return "  ";
    if (qfReal < 45)
        return fmt::format("{:2}/{:2}", qfReal, qfSoft);
    return fmt::format("{:2}", qfReal);
}

} // namespace twk
