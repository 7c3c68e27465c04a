// An aircraft.cfg of an installed package as the livery scan's file task
// reads it, in every encoding the scan knows: the bytes as they come and,
// when they are UTF-8 text, the same text written with a UTF-8 byte-order
// mark, as UTF-16 of either byte order and with CR LF line ends.
//
// Whatever the file holds, the task does not throw, releases its task slot
// exactly once, and gives only usable records: a known airline code, a known
// type, the folder's number, a trimmed title given once, at most one
// registration of at most 12 bytes and none for a generic livery. The same
// text gives the same records and report lines in every encoding. And the
// task run as the walker runs it, its findings kept apart and settled
// afterwards, gives what it gives run alone. The task's one read of the file
// gives the lines that the encoding's detection and the reading by that
// encoding give.
#include "fuzzing.h"

#include "foundation/catalogue.h"
#include "foundation/random.h"
#include "foundation/text.h"
#include "liveries/fixes.h"
#include "liveries/ivao.h"
#include "liveries/regcodes.h"
#include "liveries/reports.h"
#include "liveries/sections.h"
#include "liveries/taskoutput.h"
#include "liveries/walker.h"
#include "refdata/dbase.h"

#include <exception>
#include <stdexcept>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace twk;
namespace fs = std::filesystem;

void lf_setUp()
{
    knownTypes = {"A20N", "A320", "A332", "B738", "B77L", "C172"};
    icaoAirlines = {"AAL", "BAW", "DLH", "KLM", "PVT", "ZZZ"};
    categoryTypes = {};
    categoryTypes[static_cast<int>(AircraftCategory::Large)] = {"A20N", "A320", "B738"};
    categoryTypes[static_cast<int>(AircraftCategory::Heavy)] = {"A332", "B77L"};
    modelFixes = {{"B77F", "B77L"}, {"A32N", "A20N"}};
    pvtFixes = {"PRIV"};
    govFixes = {"CNV"};
    SUPPRESS_STUB.value = true;
    const fs::path model = fuzz::workFolder() / "IVAO_MTL" / "SimObjects" / "Airplanes" / "IVAO_A320";
    for (const char* texture : {"texture.KLM", "texture.DLH", "texture."})
        fs::create_directories(model / texture);
}

// What one run of a task gives: its records and every report line.
struct Findings {
    std::list<LiveryData> records;
    std::vector<std::string> reports;

    bool operator==(const Findings& other) const
    {
        if (reports != other.reports || records.size() != other.records.size())
            return false;
        auto a = records.begin();
        for (const LiveryData& b : other.records) {
            if (a->airline != b.airline || a->type != b.type || a->title != b.title || a->atcid != b.atcid
                || a->folderNo != b.folderNo || a->cargo != b.cargo)
                return false;
            ++a;
        }
        return true;
    }
};

std::vector<std::string> lf_reportLines()
{
    std::vector<std::string> lines;
    const auto add = [&](const char* name, const auto& list) {
        for (const std::string& line : list)
            lines.push_back(std::string(name) + ": " + line);
    };
    add("airline", invalidAirlineCodes);
    add("aircraft", invalidAircraftCodes);
    add("fix", codeFixes);
    add("cfg", invalidAircraftCfgFiles);
    add("section", incompleteFltsimSections);
    add("nofltsim", noFltsimSectionFiles);
    return lines;
}

bool lf_trimmed(const std::string& text)
{
    const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    return !text.empty() && !white(text.front()) && !white(text.back());
}

void lf_requireUsable(const std::list<LiveryData>& records, int folderNo)
{
    std::set<std::string> titles;
    std::string lastTitle;
    for (const LiveryData& r : records) {
        fuzz::require(gf_isKnownAirline(r.airline), "the airline code is known");
        fuzz::require(knownTypes.contains(r.type), "the type is known");
        fuzz::require(r.folderNo == folderNo, "the record has the folder's number");
        fuzz::require(lf_trimmed(r.title), "a trimmed title");
        fuzz::require(r.atcid.size() <= 12, "a registration of at most 12 bytes");
        fuzz::require(r.atcid.find_first_of(",*") == std::string::npos, "one registration, no wild card");
        fuzz::require(r.airline != "ZZZ" || r.atcid.empty(), "no registration for a generic livery");
        // The records of one section stand together: a title that comes back
        // later belongs to a second section.
        fuzz::require(r.title == lastTitle || titles.insert(r.title).second, "a title belongs to one section");
        lastTitle = r.title;
    }
}

// The task on the file, run alone (reports straight to the lists) or as the
// walker runs it (findings kept apart, then settled).
Findings lf_runTask(const fs::path& cfg, bool asWalker, bool ivao)
{
    lf_clearScanLists();
    dontUseTitles = {"Unused title"};
    Findings findings;
    ScanTaskOutput output;
    std::optional<TaskOutputScope> scope;
    TaskThrottle::activeTasks = 1;
    try {
        if (asWalker)
            scope.emplace(output);
        findings.records = ivao ? lf_searchIvaoLiveriesInFile(4, cfg) : lf_searchLiveriesinFile(3, cfg);
    } catch (const fs::filesystem_error&) {
        fuzz::require(ivao, "only a texture folder the file system refuses ends a task");
        findings.records.clear();
    } catch (const std::out_of_range& e) {
        fuzz::require(!ivao && std::string_view(e.what()).starts_with("base_container value "),
                      "only a base_container too short to name a folder ends a file task");
        findings.records.clear();
    } catch (const std::exception&) {
        fuzz::require(false, "the file task does not throw");
    }
    scope.reset();
    // The walker settles a task's findings however it ended.
    if (asWalker)
        lf_mergeTaskOutput(output, findings.records, cfg);
    fuzz::require(TaskThrottle::activeTasks.load() == 0, "the task releases its slot exactly once");
    findings.reports = lf_reportLines();
    return findings;
}

std::string lf_utf16(const std::u16string& text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xff);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::string lf_withCrLf(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = (lf_setUp(), true);
    (void)once;
    const std::string_view text = fuzz::asText(data, size);
    const fs::path cfg = fuzz::workFolder() / "Community" / "pkg" / "SimObjects" / "Airplanes" / "M" / "aircraft.cfg";
    fs::create_directories(cfg.parent_path());
    fuzz::writeFile(cfg, data, size);

    // The task's one read of the file gives what the detection and the
    // reading by encoding give.
    {
        std::vector<std::string> twoSteps;
        const TextEncoding encoding = gf_detectEncoding(cfg);
        const bool read = encoding != TextEncoding::none_found && gf_readLinesByEncoding(encoding, cfg, twoSteps);
        std::vector<std::string> oneRead;
        const TextRead result = gf_readTextLines(cfg, oneRead);
        fuzz::require(result.encoding == encoding && result.read == read && oneRead == twoSteps,
                      "one read gives what the detection and the reading give");
    }

    const Findings alone = lf_runTask(cfg, false, false);
    lf_requireUsable(alone.records, 3);
    fuzz::require(lf_runTask(cfg, true, false) == alone, "a task gives the same kept apart and settled");

    // The same text in the other encodings, when it is text: UTF-8 without a
    // mark of its own and without carriage returns, which CR LF would double.
    std::u16string wide;
    bool isText = !text.starts_with("\xef\xbb\xbf") && text.find('\r') == std::string_view::npos;
    if (isText) {
        try {
            wide = win32::gf_wideFromUtf8(text);
        } catch (const std::exception&) {
            isText = false;
        }
    }
    if (isText) {
        const std::string variants[] = {"\xef\xbb\xbf" + std::string(text), lf_utf16(wide, false),
                                        lf_utf16(wide, true), lf_withCrLf(text)};
        for (const std::string& bytes : variants) {
            fuzz::writeFile(cfg, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            fuzz::require(lf_runTask(cfg, false, false) == alone, "every encoding of a text gives the same");
        }
    }

    // The same bytes as a file of the IVAO model set.
    const fs::path ivaoCfg = fuzz::workFolder() / "IVAO_MTL" / "SimObjects" / "Airplanes" / "IVAO_A320" / "aircraft.cfg";
    fuzz::writeFile(ivaoCfg, data, size);
    const Findings ivao = lf_runTask(ivaoCfg, false, true);
    lf_requireUsable(ivao.records, 4);
    fuzz::require(lf_runTask(ivaoCfg, true, true) == ivao, "an IVAO task gives the same kept apart and settled");
    return 0;
}
