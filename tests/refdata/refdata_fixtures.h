/*
 * Gives the reference-data tests folders that vanish after use, a log they can read back, and
 * dbase.xml files in stored form. A test fills the fields of a DbaseFile with plain codes, xml()
 * puts the codes through the functions of refdata/scramble.h while it builds the text, and
 * writeTo() saves that text in a TempFolder. The log capture owns a TempFolder too and opens the
 * program's shared logFile inside it, taking logMutex at each touch of that stream. Since logFile
 * is one global stream, two captures must not be alive together.
 */
#pragma once
// Shared pieces of the reference-data tests: a fresh temporary folder, a
// capture of Log.txt, and a builder of dbase.xml files in the stored
// (scrambled) form from plain codes.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/log.h"
#include "refdata/scramble.h"

namespace twk::testing {

// The object owns its directory from constructor to destructor. Pass it by reference: a copy would
// hold the same path and remove the directory when it goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag)
    {
        static std::atomic<int> counter{0};
        // Tag, process id and a counter shared by all tags keep names apart between parallel test
        // programs and within one: the first folder of process 4711, tagged log, is
        // twk_log_4711_0.
        path_ = std::filesystem::temp_directory_path()
            / ("twk_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // Process ids come round again, so a folder left by an earlier run may bear this name; the
        // test must start with an empty one.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        // With an error_code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line ends as given, so the file holds exactly the bytes of the text.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Log.txt of a folder of its own, read back whole. Named apart from the
// shared support/logcapture.h class: two classes of one name in one test
// program would break one of them without a word.
class ReferenceLogCapture {
public:
    // folder_ is initialised before the body runs, so the directory exists when Log.txt is opened
    // in it.
    ReferenceLogCapture() : folder_("log")
    {
        std::lock_guard lock(twk::logMutex);
        twk::logFile.open(folder_ / "Log.txt", std::ios::trunc);
    }
    ~ReferenceLogCapture()
    {
        std::lock_guard lock(twk::logMutex);
        // The body of the destructor runs before folder_ is destroyed, so the stream is closed
        // before its directory is removed.
        twk::logFile.close();
    }
    std::string text()
    {
        {
            std::lock_guard lock(twk::logMutex);
            // The file is read below through a second stream, which sees just what has left the
            // buffer of logFile. The lock ends with this block, as reading needs no hold on the
            // writer.
            twk::logFile.flush();
        }
        std::ifstream in(folder_ / "Log.txt");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    int count(const std::string& what)
    {
        const std::string all = text();
        int n = 0;
        // Going on at at + 1 counts overlapping matches as well: "aa" is found twice in "aaa".
        for (auto at = all.find(what); at != std::string::npos; at = all.find(what, at + 1))
            ++n;
        return n;
    }

private:
    TempFolder folder_;
};

// Scrambles each code of a comma list by itself and leaves commas, blanks and empty pieces where
// they were, so tests can feed untidy lists through in stored form.
inline std::string scrambleTypes(const std::string& plainList)
{
    std::string out;
    std::stringstream in(plainList);
    std::string piece;
    bool first = true;
    while (std::getline(in, piece, ',')) {
        if (!first)
            out += ",";
        first = false;
        // keep blanks around a code where they stand
        const auto b = piece.find_first_not_of(" \t");
        const auto e = piece.find_last_not_of(" \t");
        // For " B738 " b is 1 and e is 4: the blank before, the scrambled B738, then the blank
        // from position 5 on. A piece of blanks alone has no code and is copied.
        out += b == std::string::npos ? piece
                                      : piece.substr(0, b) + twk::gf_scrambleTypeCode(piece.substr(b, e - b + 1))
                + piece.substr(e + 1);
    }
    // getline yields no last empty piece after a closing comma, so "A319," gives one piece and the
    // comma is put back here.
    if (!plainList.empty() && plainList.back() == ',')
        out += ",";
    return out;
}

// Unlike scrambleTypes, this hands over each piece with its blanks and does not put back a closing
// comma.
inline std::string scrambleAirlines(const std::string& plainList)
{
    std::string out;
    std::stringstream in(plainList);
    std::string piece;
    bool first = true;
    while (std::getline(in, piece, ',')) {
        if (!first)
            out += ",";
        first = false;
        out += twk::gf_scrambleAirline(piece);
    }
    return out;
}

// One db record. A field without a value leaves its attribute out altogether, which differs from
// an empty string, written as an attribute through the same path as other values.
struct DbEntry {
    std::optional<std::string> reg, airl, type, opr, cargo; // plain; airl/opr given with `rawAirl` stay unscrambled
    // Acts on airl alone: xml() scrambles opr whatever this says.
    bool rawAirl = false;
};

// A dbase.xml with plain codes in, the stored form out. Every required
// section has a default; sections can be dropped, replaced or added raw.
struct DbaseFile {
    // xml() looks the sections up with at(), so a key may be dropped from this map just when omit
    // names it too; otherwise at() throws.
    std::map<std::string, std::string> typeLists{
        {"aircrafts", "A319,A320,A321,B738,B744,A388,C172,C56X,EC35,F16,B77W"},
        {"high_performance", "F16"},
        {"heavy", "B744,A388,B77W"},
        {"large", "A319,A320,A321,B738"},
        {"buzjet", "C56X"},
        {"rotorcraft", "EC35"},
        {"cargo_types", "B744"},
    };
    std::map<std::string, std::string> airlineLists{
        {"ICAO_airlines", "KLM,BAW,DLH"},
        {"cargo_operators", "CLX"},
    };
    std::vector<std::string> similarGroups;
    std::vector<std::string> publisherNames;
    // A wingspan without metres is written with its type and no meters attribute.
    std::vector<std::pair<std::string, std::optional<std::string>>> wingspans; // plain type, metres text
    std::vector<DbEntry> records;
    // Takes effect for the sections of typeLists and airlineLists; the other four elements are
    // written even when empty.
    std::set<std::string> omit;
    std::string extra;
    bool wrapInRoot = false;

    static const char* childOf(const std::string& section)
    {
        static const std::map<std::string, const char*> children{
            {"aircrafts", "aircraft"}, {"high_performance", "hpf"}, {"heavy", "hvy"}, {"large", "lar"},
            {"buzjet", "bzj"}, {"rotorcraft", "rot"}, {"cargo_types", "cargo_type"}};
        return children.at(section);
    }

    // Nothing is escaped here, so publisher names, metres, cargo and extra must be given as valid
    // XML text, unless a test wants a malformed file.
    std::string xml() const
    {
        std::string s;
        for (const char* section :
             {"aircrafts", "high_performance", "heavy", "large", "buzjet", "rotorcraft", "cargo_types"}) {
            if (omit.contains(section))
                continue;
            s += "<" + std::string(section) + "><" + childOf(section) + " types=\""
                + scrambleTypes(typeLists.at(section)) + "\"/></" + section + ">\n";
        }
        s += "<similar_types>";
        for (const auto& g : similarGroups)
            s += "<similar types=\"" + scrambleTypes(g) + "\"/>";
        s += "</similar_types>\n";
        for (const char* section : {"ICAO_airlines", "cargo_operators"}) {
            if (omit.contains(section))
                continue;
            s += "<" + std::string(section) + "><ICAO codes=\"" + scrambleAirlines(airlineLists.at(section))
                + "\"/></" + section + ">\n";
        }
        s += "<publishers>";
        for (const auto& p : publisherNames)
            s += "<pub names=\"" + p + "\"/>";
        s += "</publishers>\n<wingspans>";
        for (const auto& [type, metres] : wingspans) {
            s += "<wingspan type=\"" + twk::gf_scrambleTypeCode(type) + "\"";
            if (metres)
                s += " meters=\"" + *metres + "\"";
            s += "/>";
        }
        s += "</wingspans>\n<dbase>";
        for (const auto& r : records) {
            s += "<db";
            if (r.reg)
                s += " reg=\"" + twk::gf_encryptRegcode(*r.reg) + "\"";
            if (r.airl)
                s += " airl=\"" + (r.rawAirl ? *r.airl : twk::gf_scrambleAirline(*r.airl)) + "\"";
            if (r.type)
                s += " type=\"" + twk::gf_scrambleTypeCode(*r.type) + "\"";
            if (r.opr)
                s += " opr=\"" + twk::gf_scrambleAirline(*r.opr) + "\"";
            if (r.cargo)
                s += " cargo=\"" + *r.cargo + "\"";
            s += "/>";
        }
        s += "</dbase>\n" + extra;
        // Without the root the sections stand side by side at the top level; with it, extra lies
        // inside the root too.
        return wrapInRoot ? "<root>\n" + s + "</root>\n" : s;
    }

    std::filesystem::path writeTo(const TempFolder& folder) const
    {
        const auto path = folder / "dbase.xml";
        writeFile(path, xml());
        return path;
    }
};

} // namespace twk::testing
