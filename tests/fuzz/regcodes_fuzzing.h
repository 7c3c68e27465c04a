/*
 * Gives a target a fixed livery database and file layout, and aborts the process when the results
 * of a reading break a rule. setUpRegcodes points the global paths below workFolder and builds the
 * database, clearRegcodes empties the tables, and the two require functions inspect those tables
 * afterwards. The database has to be built before requireSoundTables runs, because each bound
 * title is looked up in it again.
 */
#pragma once
// What the two registration-file targets share: a small livery database to
// bind to, the registration paths in the process's own folder, and the
// promises every reading of a registration file keeps.
#include "fuzzing.h"

#include "foundation/folders.h"
#include "liveries/database.h"
#include "liveries/regcodes.h"
#include "liveries/scanned.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace twk::fuzz {

// The installed titles the seeds name.
inline void setUpRegcodes()
{
    // The static initialiser runs on the first call alone, so a target may call this for every
    // input at no further cost.
    static const bool done = [] {
        const std::filesystem::path program = workFolder() / "program";
        aigRegcodesPath = program / "input" / "regcodesAIG" / "AIG-regcodes.xml";
        myRegcodesFolder = program / "input" / "my_regcodes";
        infoReportFolder = program / "output" / "info";
        errorReportFolder = program / "output" / "errors";
        inlineRegcodesPath = errorReportFolder / "InlineRegcodes.txt";
        std::filesystem::create_directories(aigRegcodesPath.parent_path());
        std::filesystem::create_directories(myRegcodesFolder);
        std::filesystem::create_directories(infoReportFolder);
        liveryList = {
            {"KLM", "B738", "KLM 737 blue", "PH-BXA", 1, false},
            {"KLM", "B738", "KLM 737 Retro", "", 1, false},
            {"KLM", "B738", "T1", "", 1, false},
            {"ZZZ", "B738", "Generic 737", "", 1, false},
        };
        // The build takes no arguments, so the list above has to be filled before this call.
        lf_buildLiveryDatabase();
        liveryList.clear();
        return true;
    }();
    (void)done;
}

inline void clearRegcodes()
{
    regcodeTitles.clear();
    specialTitles.clear();
    dontUseTitles.clear();
}

inline std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// After lf_processOfflineRegcodes.
inline void requireSoundTables()
{
    for (const auto& [code, title] : regcodeTitles) {
        require(!code.empty() && code.size() <= maxRegcodeLength, "a bound registration has 1 to 12 bytes");
        // Comparing data() pointers asks for the same storage, not just equal text: a view of a
        // copy of the title would fail here.
        require(!title.empty() && lf_findTitle(title).data() == title.data(), "a registration views a stored title");
    }
    for (const std::string_view title : specialTitles)
        require(!title.empty() && lf_findTitle(title).data() == title.data(), "a special title is a stored title");

    const std::filesystem::path report = infoReportFolder / "OfflineRegcodes.txt";
    // Fails both ways: on a report left over without messages, and on messages without a report.
    require(std::filesystem::exists(report) == !offlineRegcodeMessages.empty(), "the report exists with lines only");
    if (offlineRegcodeMessages.empty())
        return;
    // Every line ends in "\n", the last one too: "a" and "b" give "a\nb\n". The report is read in
    // binary, so a "\r\n" in it would not match.
    std::string expected;
    for (const std::string& line : offlineRegcodeMessages)
        expected += line + "\n";
    require(readWhole(report) == expected, "the report holds its lines");
}

// After reading the don't-use titles of one file.
inline void requireDontUseTitlesOnce()
{
    // The set lives for one call, but dontUseTitles is global: a title named by two files read
    // without clearRegcodes between them would abort.
    std::set<std::string> seen;
    for (const std::string& title : dontUseTitles) {
        require(!title.empty(), "a don't-use title is not empty");
        require(seen.insert(title).second, "one file names a don't-use title once");
    }
}

} // namespace twk::fuzz
