// The [fltsim.N] sections of one aircraft.cfg of an installed package,
// turned into livery records as a scan task turns them: the lines cut into
// sections and passed through the section rules, and the same lines as a
// file of the IVAO MTL model set through its section step.
//
// Whatever the file holds, the rules do not throw (only a texture folder the
// file system refuses may end an IVAO file), and every record they give can
// be used: a known airline code, the file's type, a trimmed title that no
// other section of the scan holds, at most one registration of at most 12
// bytes, none for a generic livery. Short key and header lines are also read
// as the ECMAScript expressions that define them read them.
#include "fuzzing.h"

#include "foundation/catalogue.h"
#include "liveries/cfgkeys.h"
#include "liveries/fixes.h"
#include "liveries/fltsimnumbers.h"
#include "liveries/ivao.h"
#include "liveries/regcodes.h"
#include "liveries/reports.h"
#include "liveries/sections.h"
#include "refdata/dbase.h"

#include <exception>
#include <stdexcept>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace twk;
namespace fs = std::filesystem;

std::vector<std::string> lf_lines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

void lf_compareWithTheExpressions(const std::string& line)
{
    if (line.size() > 200)
        return; // std::regex recurses per character
    static const std::regex title(R"(\s*(title)\s*=\s*(.*\S)\s*)", std::regex::ECMAScript | std::regex::icase);
    static const std::regex header(R"(\s*(\[fltsim\.)(\d+)\]\s*)", std::regex::ECMAScript | std::regex::icase);
    std::smatch match;
    const std::string value = std::regex_match(line, match, title) ? match[2].str() : std::string();
    fuzz::require(lf_parseKey(line, titleKey) == value, "a key line is read as its expression reads it");
    std::string number;
    if (line.size() >= 2 && line.starts_with("//"))
        number.clear();
    else if (std::regex_match(line, match, header))
        number = match[2].str();
    else if (line.find("[fltsim.") != std::string::npos || line.find("[FLTSIM.") != std::string::npos)
        number = "10000";
    fuzz::require(lf_parseFltSimHeader(line) == number, "a header line is read as its expression reads it");
}

bool lf_trimmed(const std::string& text)
{
    const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    return !text.empty() && !white(text.front()) && !white(text.back());
}

void lf_requireUsable(const LiveryData& r, const std::string& type, int folderNo, bool ordinary)
{
    fuzz::require(r.valid(), "a record has an airline code");
    fuzz::require(gf_isKnownAirline(r.airline), "the airline code is known");
    fuzz::require(r.type == type, "the record has the file's type");
    fuzz::require(r.folderNo == folderNo, "the record has the folder's number");
    fuzz::require(lf_trimmed(r.title), "a trimmed title");
    if (ordinary)
        fuzz::require(r.title.find("FenixA320") == std::string::npos && r.title.find("PMDG 737") == std::string::npos
                          && !r.title.ends_with("-STUB"),
                      "no title of the models that are no traffic");
    fuzz::require(r.title != "Unused title", "no don't-use title");
    fuzz::require(r.atcid.size() <= 12, "a registration of at most 12 bytes");
    fuzz::require(r.atcid.find_first_of(",*") == std::string::npos, "one registration, no wild card");
    fuzz::require(r.airline != "ZZZ" || r.atcid.empty(), "no registration for a generic livery");
}

void lf_setUp()
{
    knownTypes = {"A20N", "A332", "B738", "B77L", "C172"};
    icaoAirlines = {"AAL", "BAW", "DLH", "KLM", "PVT", "ZZZ"};
    categoryTypes = {};
    categoryTypes[static_cast<int>(AircraftCategory::Large)] = {"A20N", "B738"};
    categoryTypes[static_cast<int>(AircraftCategory::Heavy)] = {"A332", "B77L"};
    modelFixes = {{"B77F", "B77L"}};
    pvtFixes = {"PRIV"};
    govFixes = {"CNV"};
    SUPPRESS_STUB.value = true;
    const fs::path model = fuzz::workFolder() / "IVAO_MTL" / "SimObjects" / "Airplanes" / "IVAO_A332";
    for (const char* texture : {"texture.KLM", "texture.DLH", "texture.", "texture.AIB"})
        fs::create_directories(model / texture);
}

void lf_startScan()
{
    lf_clearScanLists();
    dontUseTitles = {"Unused title"};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = (lf_setUp(), true);
    (void)once;
    const std::vector<std::string> lines = lf_lines(fuzz::asText(data, size));
    for (const std::string& line : lines)
        lf_compareWithTheExpressions(line);

    // An ordinary traffic package, cut into sections as its file task cuts it.
    lf_startScan();
    const fs::path cfg = "/sim/Community/pkg/SimObjects/Airplanes/M/aircraft.cfg";
    const fs::path folder = lf_cfgFolder(cfg);
    (void)lf_checkFltsimNumbers(lines, cfg);
    std::string type;
    try {
        type = lf_findTypeDesignator(cfg, lines);
    } catch (const std::out_of_range& e) {
        fuzz::require(std::string_view(e.what()).starts_with("base_container value "),
                      "only a base_container too short to name a folder ends the file");
    } catch (const std::exception&) {
        fuzz::require(false, "the type designator of a file is found without another exception");
    }
    if (type.empty())
        type = "B738"; // the file would give nothing; its sections are read all the same
    std::map<std::string, int> titleSection;
    int sectionNo = 0;
    std::vector<std::string> section;
    bool collecting = false;
    const auto process = [&] {
        ++sectionNo;
        std::list<LiveryData> records;
        try {
            records = lf_procesFltSimSection(3, section, type, cfg, folder);
        } catch (const std::exception&) {
            fuzz::require(false, "the section rules do not throw");
        }
        for (const LiveryData& r : records) {
            lf_requireUsable(r, type, 3, true);
            const auto [where, isNew] = titleSection.emplace(r.title, sectionNo);
            fuzz::require(isNew || where->second == sectionNo, "a title belongs to one section");
        }
        section.clear();
    };
    for (const std::string& line : lines) {
        if (!lf_parseFltSimHeader(line).empty()) {
            collecting = true;
            if (!section.empty())
                process();
            section.push_back(line);
        } else if (line.find('[') < 6) {
            if (collecting)
                process();
            section.clear();
            collecting = false;
        } else if (collecting) {
            section.push_back(line);
        }
    }
    if (collecting && !section.empty())
        process();

    // The same lines as a file of the IVAO model set.
    lf_startScan();
    const fs::path ivaoCfg = fuzz::workFolder() / "IVAO_MTL" / "SimObjects" / "Airplanes" / "IVAO_A332" / "aircraft.cfg";
    IvaoFile file{4, ivaoCfg, lf_cfgFolder(ivaoCfg), "A332", false, {}, {}};
    try {
        for (const std::string& line : lines)
            lf_collectIvaoLine(line, file);
        if (file.inSection)
            lf_finishIvaoSection(file);
    } catch (const fs::filesystem_error&) {
        return 0; // a texture name the file system refuses ends the file
    }
    std::map<std::string, int> titles;
    for (const LiveryData& r : file.result) {
        lf_requireUsable(r, "A332", 4, false);
        fuzz::require(!r.cargo, "an IVAO livery is never cargo");
        fuzz::require(r.airline == "ZZZ" || r.airline.size() == 3, "a three-character code from the title");
        fuzz::require(++titles[r.title] == 1, "a title belongs to one section");
    }
    return 0;
}
