// A BGL scenery file, as the add-on airport scan's task reads it: whatever
// its bytes, the task gives its slot back, never reads outside the file
// (the sanitizers watch), and either refuses the file whole (one scan-log
// line, nothing made) or makes only files named after a four-character
// code inside the program's link folders, each a parking file that loads
// with unique stand ids. Everything is written in a program folder of the
// process's own, which is emptied after each input.
#include "fuzzing.h"

#include "airports/addonfiles.h"
#include "airports/bglreader.h"
#include "airports/parkingfile.h"
#include "airports/scanlog.h"
#include "foundation/folders.h"
#include "foundation/random.h"

#include <pugixml.hpp>

#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The publisher of the input's package: the first byte picks one, so that
// the link paths are taken too. Byte 0 of a BGL file is not read.
twk::PublisherInfo publisher;
twk::PublisherInfo lf_publisherOf(const std::string&)
{
    return publisher;
}

void lf_archive(const fs::path& file, int stands)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "<parameters><parameter name=\"num_parkpos\" value=\"" << stands << "\" /></parameters>\n";
}

// The program folder, with archived files of a few airports the inputs may hold.
void lf_setUp()
{
    static const bool done = [] {
        twk::gf_initFolders(twk::fuzz::workFolder() / "program");
        for (const char* code : {"EHAM", "EDDF", "LSZH"}) {
            lf_archive(twk::archiveSimaddonFolder / (std::string(code) + ".xml"), 2);
            lf_archive(twk::archiveThirdpartyFolder / "Pub" / (std::string(code) + ".xml"), 2);
        }
        twk::publisherLookup = &lf_publisherOf;
        return true;
    }();
    (void)done;
}

bool lf_isMadeName(const std::string& name)
{
    return name.size() == 8 && twk::gf_isAirportCode(name.substr(0, 4))
           && (name.ends_with(".xml") || name.ends_with(".txt"));
}

// The files made in the link folders; each one checked.
int lf_checkMade()
{
    int made = 0;
    for (const fs::path* folder : {&twk::mySimaddonFolder, &twk::myThirdpartyFolder}) {
        if (!fs::exists(*folder))
            continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(*folder)) {
            ++made;
            const std::string name = entry.path().filename().string();
            twk::fuzz::require(entry.is_regular_file() && lf_isMadeName(name),
                               "only CODE.xml and CODE.txt files are made");
            if (!name.ends_with(".xml"))
                continue;
            pugi::xml_document document;
            twk::fuzz::require(static_cast<bool>(document.load_file(entry.path().c_str())), "a generated file loads");
            std::vector<twk::Stand> stands;
            try {
                twk::lf_readParkPositions(document, stands);
            } catch (const std::exception&) {
                twk::fuzz::require(false, "a generated file has unique stand ids");
            }
            twk::fuzz::require(!stands.empty(), "a generated file has stands");
        }
    }
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    lf_setUp();
    static const char* const publishers[] = {"unknown", "simaddon", "Pub"};
    publisher = {size > 0 ? publishers[data[0] % 3] : "unknown", "maker", "creator"};
    const fs::path bgl = fuzz::workFolder() / "scenery" / "input.bgl";
    fs::create_directories(bgl.parent_path());
    fuzz::writeFile(bgl, data, size);
    gf_clearScanLog();

    (void)lf_hasAirportSection(bgl);
    const int slots = TaskThrottle::activeTasks.fetch_add(1);
    bool refused = false;
    try {
        lf_toParkingPositions(bgl);
    } catch (const BglFormatError&) {
        refused = true;
    }
    fuzz::require(TaskThrottle::activeTasks.load() == slots, "the task gives its slot back");
    const int made = lf_checkMade();
    if (refused) {
        fuzz::require(made == 0, "a refused file makes nothing");
        const std::vector<std::string> lines = gf_scanLogLines();
        fuzz::require(lines.size() == 1 && lines[0] == "===> !? Exception in lf_toParkingPositions: " + bgl.string(),
                      "a refused file gets its one scan-log line");
    }
    std::error_code ignored;
    fs::remove_all(mySimaddonFolder, ignored);
    fs::remove_all(myThirdpartyFolder, ignored);
    return 0;
}
