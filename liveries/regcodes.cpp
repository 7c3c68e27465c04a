// The registration tables: the registrations the liveries name themselves,
// those of AIG-regcodes.xml and those of the user's own files, each bound to
// the stored copy of an installed title; and the titles of those files that
// the scan must drop.
#include "liveries/regcodes.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>
#include <stdexcept>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/strings.h"
#include "foundation/text.h"
#include "foundation/xmlmeta.h"
#include "liveries/database.h"
#include "liveries/scanned.h"

namespace twk {

namespace fs = std::filesystem;

std::unordered_map<std::string, std::string_view> regcodeTitles;
std::vector<std::string_view> specialTitles;
std::vector<std::string> dontUseTitles;
std::vector<std::string> offlineRegcodeMessages;

namespace {

constexpr const char* aigRootName = "AIG-regcodes";
constexpr const char* aigLiveryName = "livery";
// A one-field line of a user's file names a title to drop only when it is
// longer than this; shorter ones are taken for stray words.
constexpr std::size_t shortestDontUseTitle = 9;

fs::path lf_offlineRegcodesPath()
{
    return infoReportFolder / "OfflineRegcodes.txt";
}

// What one file source bound.
struct SourceCounts {
    int added = 0;
    int replaced = 0;
    int special = 0;
};

// Offers one registration of a file source for the title (a stored title).
// `where` names the source in the length message: the title for
// AIG-regcodes.xml, the file's path for a user's file.
void lf_offerRegcode(const std::string& code, std::string_view title, bool special, std::string_view where,
                     SourceCounts& counts)
{
    if (code.empty() || code.size() > maxRegcodeLength) {
        offlineRegcodeMessages.push_back(
            fmt::format("{}wrong regcode length \"{}\" in {}", warningMarker, code, where));
        return;
    }
    const auto [entry, inserted] = regcodeTitles.try_emplace(code, title);
    if (inserted || entry->second == title) {
        entry->second = title;
        ++counts.added; // a registration already bound to this title counts too
    } else {
        offlineRegcodeMessages.push_back(
            fmt::format("   regcode {} for \"{}\", instead of for \"{}\"", code, title, entry->second));
        entry->second = title;
        ++counts.replaced;
    }
    if (special) {
        specialTitles.push_back(title);
        ++counts.special;
    }
}

std::string lf_summaryLine(std::string_view source, const SourceCounts& counts)
{
    std::string line = fmt::format("{}: {} new regcode{} added", source, counts.added, counts.added == 1 ? "" : "s");
    if (counts.replaced > 0)
        line += fmt::format(", {} regcode{} replaced", counts.replaced, counts.replaced > 1 ? "s" : "");
    if (counts.special > 0)
        line += fmt::format(", {} regcode{} defined as special", counts.special, counts.special > 1 ? "s" : "");
    return line;
}

// A report the user reads: a failed write is worth a warning, the report's
// previous version stays as it was.
bool lf_writeReport(const std::vector<std::string>& lines, const fs::path& path)
{
    if (gf_writeLines(lines, path))
        return true;
    gf_logWarning(fmt::format("could not save to \"{}\"", path.string()));
    return false;
}

// The user's registration files, directly in input\my_regcodes, whose
// extension is .TXT in any letter case; sorted by name, so that of two files
// binding one registration the later name wins on every machine. An error of
// the listing passes to the caller.
std::vector<fs::path> lf_myRegcodeFiles()
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(myRegcodesFolder))
        if (entry.is_regular_file() && gf_equalsUpper(".TXT", entry.path().extension().string()))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A user's file as an editor left it: a byte-order mark, UTF-16 and CR LF
// line ends belong to the file, not to the titles, which are UTF-8 like the
// titles of the liveries. False when the file cannot be opened (the encoding
// test logs that) or has no line; throws when it cannot be read as text.
bool lf_readUserFile(const fs::path& path, std::size_t reserve, std::vector<std::string>& lines)
{
    const TextEncoding encoding = gf_detectEncoding(path);
    if (encoding == TextEncoding::none_found)
        return false;
    lines.reserve(reserve);
    if (!gf_readLinesByEncoding(encoding, path, lines))
        throw std::runtime_error("the file cannot be read as text");
    return !lines.empty();
}

// One line of a user's file, bound: "title;registrations" or
// "title;registrations;#". A single registration is special by itself.
void lf_bindMyRegcodeLine(const std::string& line, const std::string& pathText, SourceCounts& counts)
{
    const std::vector<std::string> fields = gf_splitSemicolon(line);
    if (fields.size() < 2)
        return; // empty, or a title to drop, which was read before the scan
    if (fields.size() > 3) {
        offlineRegcodeMessages.push_back(fmt::format("{}{} wrong format: {}", warningMarker, pathText, line));
        gf_logWarning(fmt::format("{} wrong format: {}", pathText, line));
        return;
    }
    const bool marked = fields.size() == 3;
    if (marked && fields[2] != "#")
        return;
    const std::string_view title = lf_findTitle(fields[0]);
    if (title.empty())
        return; // not installed
    const std::vector<std::string> codes = gf_splitComma(fields[1]);
    const bool special = marked || codes.size() == 1;
    for (const std::string& code : codes)
        lf_offerRegcode(code, title, special, pathText, counts);
}

// The titles to drop of one user's file, appended to dontUseTitles. The
// titles of the binding lines share the set, so a title named twice in one
// file is reported whichever kind its lines are.
void lf_readMyDontUseLines(const std::vector<std::string>& lines, const std::string& pathText)
{
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        const std::vector<std::string> fields = gf_splitSemicolon(line);
        if (fields.empty())
            continue;
        if (fields.size() == 1) {
            if (fields[0].size() < shortestDontUseTitle)
                continue;
            if (seen.insert(fields[0]).second)
                dontUseTitles.push_back(fields[0]);
            else
                gf_logWarning(fmt::format("don't use title \"{}\" not unique in file {}", fields[0], pathText));
        } else if (!fields[0].empty() && !seen.insert(fields[0]).second) {
            gf_logWarning(fmt::format("title \"{}\" not unique in file {}", fields[0], pathText));
        }
    }
}

void lf_logDontUseCount(std::size_t before, const fs::path& source)
{
    const std::size_t read = dontUseTitles.size() - before;
    gf_log(fmt::format("{} don't use title{} read from files in {}", read, read == 1 ? "" : "s", source.string()));
}

// A report of an earlier build that cannot be removed is worth a warning,
// not the end of the start-up.
void lf_removeStaleReport(const fs::path& report)
{
    std::error_code error;
    fs::remove(report, error);
    if (error)
        gf_logWarning(fmt::format("could not delete \"{}\": {}", report.string(), error.message()));
}

} // namespace

void lf_collectInlineRegcodes()
{
    std::vector<std::string> clashes;
    for (const LiveryData& livery : liveryList) {
        if (livery.atcid.empty())
            continue;
        const std::string_view title = lf_findTitle(livery.title);
        if (title.empty()) {
            gf_logWarning(fmt::format("sys error: livery \"{}\" for a [{:3} {:4}] with regcode {} not available",
                                      livery.title, livery.airline, livery.type, livery.atcid));
            continue;
        }
        // The records of one section share title and registration: no clash.
        const auto [entry, inserted] = regcodeTitles.try_emplace(livery.atcid, title);
        if (inserted || entry->second == title)
            continue;
        clashes.push_back(fmt::format("[{:3} {:4}] {} \"{}\" => in use by \"{}\"", livery.airline, livery.type,
                                      livery.atcid, livery.title, entry->second));
    }
    if (clashes.empty()) {
        // The report tells of these liveries: one of an earlier list must not
        // stay behind to be taken for theirs.
        lf_removeStaleReport(inlineRegcodesPath);
        return;
    }
    fs::create_directories(errorReportFolder);
    lf_writeReport(clashes, inlineRegcodesPath);
    gf_logWarning(fmt::format("{} in-line regcode clashes, see \"{}\"", clashes.size(), inlineRegcodesPath.string()));
}

bool gf_checkAigRegcodesFile(const fs::path& file, std::string& reason)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(file.c_str());
    if (!parsed) {
        reason = parsed.description();
        return false;
    }
    const pugi::xml_node root = doc.child(aigRootName);
    if (!root) {
        reason = fmt::format("no <{}> element", aigRootName);
        return false;
    }
    // The registration reader takes the titles of these elements; a file
    // without one would bind nothing and drop nothing.
    for (const pugi::xml_node livery : root.children(aigLiveryName))
        if (*livery.attribute("title").value() != '\0')
            return true;
    reason = fmt::format("no <{}> with a title", aigLiveryName);
    return false;
}

void lf_readAigRegcodes()
{
    const std::string pathText = aigRegcodesPath.string();
    offlineRegcodeMessages.push_back("Processing " + pathText);
    pugi::xml_document doc;
    if (!doc.load_file(aigRegcodesPath.c_str())) {
        offlineRegcodeMessages.push_back(fmt::format("{} Failed to load regcode file {}", warningMarker, pathText));
        return;
    }
    try {
        SourceCounts counts;
        for (const pugi::xml_node livery : doc.child(aigRootName).children(aigLiveryName)) {
            const std::string_view title = lf_findTitle(livery.attribute("title").value());
            if (title.empty())
                continue; // not installed
            const std::vector<std::string> codes = gf_splitComma(livery.attribute("reg").value());
            if (codes.empty())
                continue; // a title to drop, read before the scan
            const bool special = gf_attributeBool(livery, "special");
            for (const std::string& code : codes)
                lf_offerRegcode(code, title, special, title, counts);
        }
        offlineRegcodeMessages.push_back(lf_summaryLine(pathText, counts));
    } catch (const std::exception& e) {
        offlineRegcodeMessages.push_back(
            fmt::format("{} Error in reading regcode file {}, what: {}", warningMarker, pathText, e.what()));
    }
}

void lf_readMyRegcodes()
{
    offlineRegcodeMessages.push_back("Processing files in " + myRegcodesFolder.string());
    for (const fs::path& file : lf_myRegcodeFiles()) {
        const std::string pathText = file.string();
        try {
            std::vector<std::string> lines;
            if (!lf_readUserFile(file, 512, lines))
                continue;
            SourceCounts counts; // per file: a later file's rebinding counts as replaced
            for (const std::string& line : lines)
                lf_bindMyRegcodeLine(line, pathText, counts);
            offlineRegcodeMessages.push_back(lf_summaryLine(pathText, counts));
        } catch (const std::exception& e) {
            offlineRegcodeMessages.push_back(
                fmt::format("{} Error in reading regcode file {}, what: {}", warningMarker, pathText, e.what()));
        }
    }
}

void lf_processOfflineRegcodes()
{
    offlineRegcodeMessages.clear();
    if (fs::exists(aigRegcodesPath))
        lf_readAigRegcodes();
    if (gf_countFiles(myRegcodesFolder) > 0)
        lf_readMyRegcodes();
    const fs::path report = lf_offlineRegcodesPath();
    lf_removeStaleReport(report);
    if (offlineRegcodeMessages.empty())
        return;
    fs::create_directories(infoReportFolder);
    if (lf_writeReport(offlineRegcodeMessages, report))
        gf_log(fmt::format("Offline regcode files processed, results can be found in \"{}\"", report.string()));
    if (!specialTitles.empty())
        gf_log(fmt::format("{} special liveries", specialTitles.size()));
}

void lf_readDontUseTitles()
{
    const std::size_t before = dontUseTitles.size();
    const std::string pathText = aigRegcodesPath.string();
    pugi::xml_document doc;
    if (!doc.load_file(aigRegcodesPath.c_str())) {
        gf_logWarning(fmt::format("Failed to load regcode file {}", pathText));
    } else {
        try {
            std::set<std::string> seen;
            for (const pugi::xml_node livery : doc.child(aigRootName).children(aigLiveryName)) {
                const std::string title = livery.attribute("title").value();
                if (title.empty() || *livery.attribute("reg").value() != '\0')
                    continue;
                if (seen.insert(title).second)
                    dontUseTitles.push_back(title);
                else
                    gf_logWarning(fmt::format("don't use title \"{}\" not unique in file {}", title, pathText));
            }
        } catch (const std::exception& e) {
            gf_logWarning(fmt::format("Error in reading regcode file {}, what: {}", pathText, e.what()));
        }
    }
    lf_logDontUseCount(before, aigRegcodesPath);
}

void lf_readMyDontUseTitles()
{
    const std::size_t before = dontUseTitles.size();
    for (const fs::path& file : lf_myRegcodeFiles()) {
        const std::string pathText = file.string();
        try {
            std::vector<std::string> lines;
            if (lf_readUserFile(file, 256, lines))
                lf_readMyDontUseLines(lines, pathText);
        } catch (const std::exception& e) {
            gf_logWarning(fmt::format("Error in reading regcode file {}, what: {}", pathText, e.what()));
        }
    }
    lf_logDontUseCount(before, myRegcodesFolder);
}

} // namespace twk
