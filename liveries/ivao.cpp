// The aircraft.cfg files of the IVAO MTL model set.
#include "liveries/ivao.h"

#include <algorithm>
#include <array>
#include <regex>
#include <string_view>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/random.h"
#include "foundation/strings.h"
#include "foundation/text.h"
#include "liveries/cfgkeys.h"
#include "liveries/fltsimnumbers.h"
#include "liveries/regcodes.h"
#include "liveries/reports.h"
#include "liveries/sections.h"
#include "liveries/taskoutput.h"
#include "refdata/dbase.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

// The models whose titles put a "W" after the type.
constexpr std::array<std::string_view, 5> modelsWithW = {
    "IVAO_B738WLfa", "IVAO_B739WLfa", "IVAO_A320wCFM", "IVAO_A320wIAE", "IVAO_A319fIAEw"};

// The six characters are those that \s stands for in ASCII. They are compared directly, so no
// locale plays a part and a byte above 127 from a UTF-8 title is simply no space.
bool lf_isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ASCII only, as \w is in the expression this replaces: a byte of an accented UTF-8 letter is no
// word character, so a title with one among the three code characters gives no airline.
bool lf_isWordCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char lf_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only a to z change; the bytes of multi-byte UTF-8 characters pass through untouched.
void lf_upper(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

// The registration of an accepted atc_id line (not cut at ";"): one
// registration, or none.
void lf_applyIvaoAtcIdRule(std::string& atcId, const std::string& title)
{
    // The pieces are copies, so clearing atcId inside the loop leaves the piece being examined
    // intact.
    const std::vector<std::string> pieces = gf_splitComma(atcId);
    // One unfit piece drops the whole value, and the first one found decides which message is
    // logged.
    for (const std::string& piece : pieces) {
        if (piece.empty()) {
            gf_log(fmt::format(" empty regcode in: {}", atcId));
            atcId.clear();
            return;
        }
        // Twelve characters still pass; thirteen do not.
        if (piece.size() > 12) {
            gf_log(fmt::format("regcode: {}, has more than 12 chars in title: {}", piece, title));
            atcId.clear();
            return;
        }
        if (piece.find('*') != std::string::npos) {
            gf_logWarning(fmt::format("{} {} wild cards no longer supported, atc_id skipped ", title, piece));
            atcId.clear();
            return;
        }
        if (piece == "G-BAFM") { // the model set's placeholder
            atcId.clear();
            return;
        }
    }
    // Two good registrations, as in "AB-CDE,AB-CDF", also end as none, because a section binds a
    // single registration.
    atcId = pieces.size() == 1 ? pieces.front() : std::string();
}

// With refuse the whole section gives no record; next moves on to the following line, whether or
// not this one held a known key.
enum class LineOutcome { next, refuse };

// The empty strings mean "not found yet". The header is held by reference, so the string passed in
// must outlive the section.
struct IvaoSection {
    std::string folderText;
    const std::string& header;
    std::string title;
    std::string parkingTypes;
    std::string atcId;
    std::string texture;

    void report(const std::string& fault) const { lf_reportIncompleteSection(folderText + " " + header + fault); }
};

// Offers the line to title, atc_parking_types, atc_id and texture in that order, and stops at the
// first of them that takes it. A repeated key is refused only while the earlier value is
// non-empty, so an atc_id cleared by lf_applyIvaoAtcIdRule may be followed by another one.
LineOutcome lf_ivaoSectionLine(const std::string& line, IvaoSection& section)
{
    std::string value;
    if (section.title.empty()) {
        if (lf_parseTitle(line, value)) {
            std::string trimmed = gf_trim(value);
            if (trimmed.size() < value.size())
                gf_log(fmt::format("removed spaces around title \"{}\" --> \"{}\"", value, trimmed));
            section.title = std::move(trimmed);
            return LineOutcome::next;
        }
    } else if (lf_parseTitle(line, value)) {
        section.report(" has more than one title key");
        return LineOutcome::refuse;
    }

    if (section.parkingTypes.empty()) {
        if (lf_parseParkingTypes(line, value)) {
            gf_tidyCommaList(value);
            lf_upper(value);
            section.parkingTypes = std::move(value);
            return LineOutcome::next;
        }
    } else if (lf_hasParkingTypesKey(line)) {
        section.report(" has more than one atc_parking_types key");
        return LineOutcome::refuse;
    }

    if (section.atcId.empty()) {
        if (lf_parseAtcId(line, value)) {
            section.atcId = std::move(value);
            // The title serves the log messages only; it is still empty here when the atc_id line
            // stands above the title line.
            lf_applyIvaoAtcIdRule(section.atcId, section.title);
            return LineOutcome::next;
        }
    } else if (lf_hasAtcIdKey(line)) {
        lf_reportIncompleteSection(fmt::format("{}, {}, has more than one atc_id key", section.folderText, section.header));
        return LineOutcome::refuse;
    }

    if (section.texture.empty())
        lf_parseTexture(line, section.texture); // a later texture line is ignored
    return LineOutcome::next;
}

} // namespace

// With type "B738" and the flag set, "B738W ABC Demo" matches five characters, skips the space and
// gives "ABC". Without the flag the same title gives "", since the "W" would be the first code
// character and the space after it is no word character.
std::string lf_ivaoAirlineFromTitle(const std::string& title, const std::string& type, bool modelFlag)
{
    // As the whole-title expression type + ("W") + "\s*(\w\w\w).*$" with
    // the case ignored; the code keeps the title's case.
    const std::string prefix = modelFlag ? type + "W" : type;
    if (title.size() < prefix.size())
        return {};
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lf_lower(title[i]) != lf_lower(prefix[i]))
            return {};
    std::size_t at = prefix.size();
    while (at < title.size() && lf_isSpace(title[at]))
        ++at;
    // The length test comes first, so the three index reads stay inside the title; at never
    // exceeds the size, so the subtraction cannot wrap.
    if (title.size() - at < 3 || !lf_isWordCharacter(title[at]) || !lf_isWordCharacter(title[at + 1])
        || !lf_isWordCharacter(title[at + 2]))
        return {};
    // "." takes any character but a line break.
    if (title.find_first_of("\r\n", at + 3) != std::string::npos)
        return {};
    return title.substr(at, 3);
}

std::string lf_ivaoTypeFromPath(const fs::path& cfg)
{
    // Either separator: the scan meets Windows and POSIX paths.
    static const std::regex mtlPath(R"(.+[\\/]IVAO_MTL[\\/]SimObjects[\\/]Airplanes[\\/]IVAO_(\w+)[\\/]aircraft.cfg$)",
                                    std::regex::ECMAScript | std::regex::icase);
    static const std::regex cslPath(
        R"(.+[\\/]ivao_x-csl[\\/]SimObjects[\\/]Airplanes[\\/]IVAO_(\w+)[\\/]aircraft.cfg$)",
        std::regex::ECMAScript | std::regex::icase);
    const std::string text = lf_scanPathText(cfg);
    std::smatch match;
    // Both patterns have one group, so match[1] is the model whichever of them fits. The match
    // points into text, which therefore has to be a named string that lives on.
    if (!std::regex_match(text, match, mtlPath) && !std::regex_match(text, match, cslPath)) {
        lf_reportInvalidAircraft("  ", cfg);
        return {};
    }
    const std::string model = match[1].str();
    // "IVAO_B738WLfa" gives the model "B738WLfa" and so "B738"; a model shorter than four
    // characters is passed on whole.
    return lf_checkedType(model.substr(0, 4), cfg);
}

LiveryData lf_procesIvaoSection(int folderNo, std::vector<std::string>& lines, const std::string& type,
                                const fs::path& cfg, const fs::path& folder)
{
    const std::string folderText = lf_scanPathText(folder);
    // The folder path decides whether lf_ivaoAirlineFromTitle demands the "W" after the type.
    const bool modelFlag = std::any_of(modelsWithW.begin(), modelsWithW.end(), [&](std::string_view m) {
        return folderText.find(m) != std::string::npos;
    });
    // This can leave nothing, so the emptiness test has to follow it and precede front().
    lf_dropTrailingLines(lines);
    if (lines.empty())
        return {};
    const std::string header = lines.front();
    IvaoSection section{folderText, header, {}, {}, {}, {}};
    for (const std::string& line : lines)
        if (lf_ivaoSectionLine(line, section) == LineOutcome::refuse)
            return {};

    // Every livery of the set has its own texture folder; a missing key tests "texture.".
    const fs::path textureFolder = folder / ("texture." + section.texture);
    // Tested before the title, so a section that lacks both is reported for its texture folder.
    if (!fs::is_directory(textureFolder)) {
        lf_reportIncompleteSection(lf_scanPathText(textureFolder) + " " + header + " does not exist");
        return {};
    }
    if (section.title.empty()) {
        section.report(" misses title");
        return {};
    }
    // A title the user or the AIG file wants dropped is left out without a report.
    if (std::find(dontUseTitles.begin(), dontUseTitles.end(), section.title) != dontUseTitles.end())
        return {};
    std::string code = lf_ivaoAirlineFromTitle(section.title, type, modelFlag);
    if (code.empty()) {
        section.report(" misses airlinecode in title");
        return {};
    }
    // Mapped before the test for a known airline, so a house code is judged as "ZZZ" and not as
    // itself.
    if (lf_isHouseLivery(code))
        code = "ZZZ";
    if (!gf_isKnownAirline(code)) {
        lf_reportInvalidAirline(code, cfg, header);
        return {};
    }
    // Covers mapped house liveries and titles that say "ZZZ" themselves. Without a registration,
    // lf_collectInlineRegcodes passes the livery over.
    if (code == "ZZZ")
        section.atcId.clear();
    LiveryData record(folderNo, code, type, false, section.title, section.atcId, true);
    if (!record.valid())
        section.report(" title already exists: " + section.title);
    else
        lf_noteTitleRefusal(section.title, TitleRefusal::ivaoSection, header);
    return record;
}

// Does nothing when no lines are held, as at the first header of a file. The lines are emptied
// even when the section gave no record, or they would run into the next section.
void lf_finishIvaoSection(IvaoFile& file)
{
    if (file.lines.empty())
        return;
    LiveryData record = lf_procesIvaoSection(file.folderNo, file.lines, file.type, file.cfg, file.folder);
    if (record.valid())
        file.result.push_back(std::move(record));
    file.lines.clear();
}

void lf_collectIvaoLine(const std::string& line, IvaoFile& file)
{
    // This test has to come before the one for "[", which a header line would satisfy too.
    if (!lf_parseFltSimHeader(line).empty()) {
        file.inSection = true;
        // The previous section is finished before the new header is stored, so the header becomes
        // the first line, where lf_procesIvaoSection looks for it.
        lf_finishIvaoSection(file);
        file.lines.push_back(line);
    } else if (line.find('[') != std::string::npos) {
        // Any bracketed line ends the section and is not kept.
        if (file.inSection) {
            lf_finishIvaoSection(file);
            file.inSection = false;
        }
    } else if (file.inSection) {
        file.lines.push_back(line);
    }
}

std::list<LiveryData> lf_searchIvaoLiveriesInFile(int folderNo, const fs::path& cfg)
{
    // Declared first and so destroyed last, after the file's working data.
    const TaskSlotRelease release;
    IvaoFile file{folderNo, cfg, {}, lf_ivaoTypeFromPath(cfg), false, {}, {}};
    // A path without a usable type ends the task before the file is opened.
    if (file.type.empty())
        return {};
    file.folder = lf_cfgFolder(cfg);
    const TextEncoding encoding = gf_detectEncoding(cfg);
    if (encoding == TextEncoding::none_found) {
        gf_logWarning(fmt::format("no character set found for {}", lf_scanPathText(cfg)));
        return {};
    }
    std::vector<std::string> lines;
    lines.reserve(1024);
    // A file that cannot be read or fails the number check gives no liveries at all, not a part of
    // them.
    if (!gf_readLinesByEncoding(encoding, cfg, lines) || !lf_checkFltsimNumbers(lines, cfg))
        return {};
    file.lines.reserve(48);
    for (const std::string& line : lines)
        lf_collectIvaoLine(line, file);
    // No header follows the last section to end it, so it is finished here.
    if (file.inSection)
        lf_finishIvaoSection(file);
    // A member of a local is not moved on return by itself; without std::move the list would be
    // copied.
    return std::move(file.result);
}

} // namespace twk
