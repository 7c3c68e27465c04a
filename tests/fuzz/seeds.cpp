// fuzz-seeds: writes the starting inputs of the fuzz targets from the
// project's own files, one folder per target.
//
//   fuzz-seeds <seed folder> <dbase.xml> <scenario.json | file.cfg | fixes.xml | file.bgl.json>...
//
//   traffic_line, weather  every traffic and weather datagram of the
//                          rt-standin scenarios
//   dbase                  the staged dbase.xml and a small one holding every
//                          section, publishers and registrations included
//   parameters             parameters.xml as the program writes it at a first
//                          start and after a change, and the file of an older
//                          version with its obsolete entries
//   text                   those files and a few text files in each encoding
//                          the readers know
//   aircraft_cfg           the cfg files of the demo's simulator packages
//   fltsim_sections        their aircraft.cfg files
//   aircraft_cfg_scan      their aircraft.cfg files too
//   fixes                  the shipped input/fixes.xml
//   bgl                    the BGL files that the BGL writer builds from the
//                          descriptions tests/fuzz/bgl/*.bgl.json
#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "refdata/scramble.h"
#include "bglwriter.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Returns the bytes unchanged, thanks to binary mode, so the seeds keep their line ends. A file
// that can't be opened throws; an empty one gives an empty string.
std::string lf_readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void lf_writeFile(const fs::path& path, const std::string& bytes)
{
    // Creates the target's folder on the way, so callers can name a folder that does not exist
    // yet.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Seeds named by their content, so that a datagram repeated in a scenario
// is written once.
void lf_writeSeed(const fs::path& folder, const std::string& bytes)
{
    // This is 64-bit FNV-1a: xor in a byte, then multiply, with overflow wrapping as unsigned
    // arithmetic does. The cast to unsigned char matters, since a negative char such as 0xFC would
    // otherwise be sign-extended and flip the upper bits of the hash as well.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // Sixteen hexadecimal digits and the terminating zero; the %016 padding keeps names equally
    // long even for a small hash.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    lf_writeFile(folder / name, bytes);
}

void lf_scenarioSeeds(const fs::path& out, const fs::path& scenario)
{
    // Malformed JSON or a missing "events" throws, which ends the whole run through the handler in
    // main.
    const nlohmann::json document = nlohmann::json::parse(lf_readFile(scenario));
    for (const nlohmann::json& event : document.at("events")) {
        const auto udp = event.find("udp");
        const auto text = event.find("text");
        // An event without both keys, or whose text is not a string, is no datagram to copy.
        // Testing is_string here also keeps get<std::string>() below from throwing.
        if (udp == event.end() || text == event.end() || !text->is_string())
            continue;
        // A "udp" value that is not a string simply compares unequal to both names, so the event
        // is passed over.
        if (*udp == "traffic")
            lf_writeSeed(out / "traffic_line", text->get<std::string>());
        else if (*udp == "weather")
            lf_writeSeed(out / "weather", text->get<std::string>());
    }
}

// Scrambles each code by itself and leaves the commas plain, so the list can be split before
// anything is unscrambled. Three airline codes give three scrambled parts with two commas between
// them. The flag picks the airline or the type-code scrambling for the whole list.
std::string lf_scrambledList(const std::vector<std::string>& plain, bool airlines)
{
    std::string list;
    for (const std::string& code : plain) {
        if (!list.empty())
            list += ',';
        list += airlines ? twk::gf_scrambleAirline(code) : twk::gf_scrambleTypeCode(code);
    }
    return list;
}

// A small dbase.xml in the stored form with every section the reader knows.
std::string lf_smallDbase()
{
    pugi::xml_document doc;
    doc.append_child(pugi::node_declaration).append_attribute("version").set_value("1.0");
    // Adds one section with a single child that carries the whole list. The temporary string
    // behind c_str() may go at the end of the statement because pugixml copies the value.
    const auto typeSection = [&](const char* section, const char* child, std::vector<std::string> types) {
        doc.append_child(section).append_child(child).append_attribute("types").set_value(
            lf_scrambledList(types, false).c_str());
    };
    typeSection("aircrafts", "aircraft", {"A319", "A320", "B738", "B744", "B77W", "C172", "C56X", "EC35", "F16"});
    typeSection("high_performance", "hpf", {"F16"});
    typeSection("heavy", "hvy", {"B744", "B77W"});
    typeSection("large", "lar", {"A319", "A320", "B738"});
    typeSection("buzjet", "bzj", {"C56X"});
    typeSection("rotorcraft", "rot", {"EC35"});
    typeSection("cargo_types", "cargo_type", {"B744"});
    // Each group of interchangeable types is a child of its own, so this section needs two
    // children and can't go through typeSection.
    pugi::xml_node similar = doc.append_child("similar_types");
    similar.append_child("similar").append_attribute("types").set_value(
        lf_scrambledList({"A319", "A320"}, false).c_str());
    similar.append_child("similar").append_attribute("types").set_value(
        lf_scrambledList({"B744", "B77W"}, false).c_str());
    doc.append_child("ICAO_airlines").append_child("ICAO").append_attribute("codes").set_value(
        lf_scrambledList({"KLM", "BAW", "DLH"}, true).c_str());
    doc.append_child("cargo_operators").append_child("ICAO").append_attribute("codes").set_value(
        lf_scrambledList({"CLX"}, true).c_str());
    pugi::xml_node publishers = doc.append_child("publishers");
    // These names are stored plain, unlike the codes around them. The last entry has no comma and
    // so covers a publisher with a single name.
    for (const char* names : {"flytampa,FlyTampa", "justsim,JustSim", "orbx"})
        publishers.append_child("pub").append_attribute("names").set_value(names);
    pugi::xml_node wingspans = doc.append_child("wingspans");
    // The "nan" is deliberate input for the reader: a wingspan text that is not an ordinary
    // number.
    for (const auto& [type, metres] : {std::pair{"A320", "35.8"}, std::pair{"B744", "64.4"}, std::pair{"C172", "nan"}}) {
        pugi::xml_node span = wingspans.append_child("wingspan");
        span.append_attribute("type").set_value(twk::gf_scrambleTypeCode(type).c_str());
        span.append_attribute("meters").set_value(metres);
    }
    pugi::xml_node dbase = doc.append_child("dbase");
    struct Row {
        const char* reg;
        const char* airl;
        const char* type;
        const char* opr;
        const char* cargo;
    };
    // The rows differ in their optional parts: an operator without a cargo mark, a cargo mark
    // without an operator, and both together.
    for (const Row& row : {Row{"PH-BXA", "KLM", "B738", "KLM", nullptr}, Row{"G-ABCD", "BAW", "A320", "", "false"},
                           Row{"LX-VCA", "CLX", "B744", "CLX", "true"}}) {
        pugi::xml_node db = dbase.append_child("db");
        db.append_attribute("reg").set_value(twk::gf_encryptRegcode(row.reg).c_str());
        db.append_attribute("airl").set_value(twk::gf_scrambleAirline(row.airl).c_str());
        db.append_attribute("type").set_value(twk::gf_scrambleTypeCode(row.type).c_str());
        // An empty operator or a null cargo leaves the attribute out altogether instead of writing
        // it empty, so the reader also meets rows where it is absent.
        if (*row.opr != '\0')
            db.append_attribute("opr").set_value(twk::gf_scrambleAirline(row.opr).c_str());
        if (row.cargo != nullptr)
            db.append_attribute("cargo").set_value(row.cargo);
    }
    std::ostringstream text;
    doc.save(text);
    return text.str();
}

void lf_dbaseSeeds(const fs::path& out, const fs::path& staged)
{
    lf_writeFile(out / "dbase" / "shipped.xml", lf_readFile(staged));
    lf_writeFile(out / "dbase" / "small.xml", lf_smallDbase());
}

// The files the program itself writes: a first start, then a changed
// setting; and the file that an older version leaves.
std::vector<std::string> lf_parameterSeeds(const fs::path& out)
{
    using namespace twk;
    // The program's own parameters.xml is written in a separate work folder, which keeps it and
    // anything else put there out of the seed folder.
    const fs::path folder = out / "parameters";
    fs::create_directories(folder);
    const fs::path work = out / "parameters-work";
    fs::create_directories(work);

    // These globals have to point into the work folder before gf_initParameters runs, since the
    // file is read back from parametersFile right after it.
    parametersFile = work / "parameters.xml";
    parametersPath = parametersFile.string();
    newInstallerPath = work / "install_new_version.exe";
    gf_initParameters();
    // Read at once, because the saves below go to the same settings file and the first-start state
    // would be lost.
    const std::string first = lf_readFile(parametersFile);

    BLOCK_CALLSIGN.value = "KLM1234,DLH4AB";
    BLOCK_CALLSIGN.save();
    MAX_LIVE.set(80);
    MAX_LIVE.save();
    lfolder0.value = "D:\\MSFS\\Community\\liveries";
    lfolder0.save();
    const std::string changed = lf_readFile(parametersFile);

    // The older file starts from the changed one, so it keeps the changed settings too, and only
    // the entries handled below differ.
    pugi::xml_document older;
    if (!older.load_string(changed.c_str()))
        throw std::runtime_error("the written parameters.xml does not load");
    pugi::xml_node root = older.child("parameters");
    for (pugi::xml_node entry : root.children("parameter")) {
        const std::string name = entry.attribute("name").as_string();
        if (name == "PROGRAM_VERSION")
            entry.attribute("value").set_value("8.4.2");
        else if (name == "ARCHIVE_VERSION")
            entry.attribute("value").set_value("27.3.0");
        else if (name == "MAX_FIT")
            entry.attribute("value").set_value("999");
    }
    // Added after the loop over the existing entries, so the tree is not extended while it is
    // being walked.
    for (const char* key : obsoleteParameterKeys)
        gf_addXmlParameter(root, key, "1");
    gf_addXmlParameter(root, "afolder3", "");
    std::ostringstream olderText;
    older.save(olderText);

    // All three texts are in memory by now, so the work folder can go. An exception before this
    // point leaves it behind.
    fs::remove_all(work);
    // The order matters to lf_textSeeds, which takes the first element as the first-start file.
    const std::vector<std::string> files{first, changed, olderText.str()};
    lf_writeFile(folder / "first-start.xml", files[0]);
    lf_writeFile(folder / "changed.xml", files[1]);
    lf_writeFile(folder / "older-version.xml", files[2]);
    return files;
}

// Writes the byte-order mark and then each UTF-16 unit as two bytes in the matching order. U+041C
// becomes 04 1C in big-endian and 1C 04 in little-endian form. A character beyond U+FFFF is two
// units, each ordered by itself: U+1F6EB is D83D DEEB, so 3D D8 EB DE in little-endian form.
std::string lf_utf16(const std::string& utf8, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : win32::gf_wideFromUtf8(utf8)) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

void lf_textSeeds(const fs::path& out, const std::vector<std::string>& parameterFiles)
{
    const fs::path folder = out / "text";
    lf_writeFile(folder / "parameters.xml", parameterFiles.front());
    const std::string userCfg =
        "{Graphics\r\n\tVersion 1.1\r\n}\r\nInstalledPackagesPath \"D:\\MSFS Packages\"\r\n";
    // Mixes "\n" with "\r\n" and puts a space after one comma, so that a single seed reaches
    // several ways of splitting a line.
    const std::string parkAirports = "EHAM,C12\nEGLL\r\nLFPG, K31\n";
    // Holds characters of two and three bytes in UTF-8 (ü and the Cyrillic letters, the en dash),
    // which the UTF-8 and UTF-16 seeds below share.
    const std::string names = "Zürich Kloten\r\nSão Paulo–Guarulhos\r\nМосква\r\n";
    lf_writeFile(folder / "UserCfg.opt", userCfg);
    lf_writeFile(folder / "my_park_airports.txt", parkAirports);
    lf_writeFile(folder / "utf8-bom.txt", "\xEF\xBB\xBF" + names);
    lf_writeFile(folder / "utf16le.txt", lf_utf16(names + "\U0001F6EB take-off\r\n", false));
    lf_writeFile(folder / "utf16be.txt", lf_utf16(names + "\U0001F6EC landing\n", true));
    // Single Windows-1252 bytes, written as escapes because the source text itself is UTF-8. 81
    // and 8D have no character assigned in that code page, and the last line has no line end.
    lf_writeFile(folder / "ansi.txt", "Z\xFCrich Kloten\r\nS\xE3o Paulo\x96Guarulhos \x80\x81\x8D\r\nlast");
}

} // namespace

// Exits with 2 for too few arguments, 1 when a seed could not be made and 0 otherwise. Input files
// after the dbase are optional: without them the dbase, parameters and text seeds are still
// written.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz-seeds <seed folder> <dbase.xml> "
                             "<scenario.json | file.cfg | fixes.xml | file.bgl.json>...\n");
        return 2;
    }
    // The helpers report failure by throwing, so the first unreadable or malformed input stops the
    // run. Seeds written before it stay on disk.
    try {
        const fs::path out = argv[1];
        fs::create_directories(out);
        // Sorts each file by its name. Whatever matches no earlier test is parsed as a scenario,
        // so .bgl.json has to be tested before that last branch, and a file of an unexpected kind
        // fails there as bad JSON.
        for (int i = 3; i < argc; ++i) {
            const fs::path file = argv[i];
            if (file.extension() == ".cfg") {
                lf_writeSeed(out / "aircraft_cfg", lf_readFile(file));
                // An aircraft.cfg goes to three folders under the same hashed name; other cfg
                // files serve the first target alone.
                if (file.filename() == "aircraft.cfg") {
                    lf_writeSeed(out / "fltsim_sections", lf_readFile(file));
                    lf_writeSeed(out / "aircraft_cfg_scan", lf_readFile(file));
                }
            } else if (file.filename() == "fixes.xml") {
                lf_writeSeed(out / "fixes", lf_readFile(file));
            } else if (file.filename().string().ends_with(".bgl.json")) {
                // The seed is the built binary, not the JSON description it comes from.
                lf_writeSeed(out / "bgl", twk::bglwriter::buildFromText(lf_readFile(file)).bytes);
            } else
                lf_scenarioSeeds(out, file);
        }
        lf_dbaseSeeds(out, argv[2]);
        // The inner call runs first: it writes the parameter seeds and returns their texts, one of
        // which becomes a text seed as well.
        lf_textSeeds(out, lf_parameterSeeds(out));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fuzz-seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
