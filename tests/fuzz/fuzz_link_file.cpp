// A link file airports\my_thirdparty\CODE.txt, written by the add-on scan
// but open to anyone's editing: whatever its bytes, the lookup never gives a
// file outside the airports folder (the stock file stands behind a link that
// cannot be followed), and the learned counterpart of what it gives stays
// inside too.
#include "fuzzing.h"

#include "airports/lookup.h"
#include "foundation/folders.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The program folder of the process, with an archived EHAM, a thirdparty
// archive and a file outside the airports folder that a link might name.
void lf_setUp()
{
    static const bool done = [] {
        const fs::path program = twk::fuzz::workFolder() / "program";
        twk::gf_initFolders(program);
        for (const fs::path& file : {twk::archiveStockFolder / "EHAM.xml",
                                     twk::archiveThirdpartyFolder / "Pub" / "EHAM.xml", program / "input" / "EHAM.xml",
                                     twk::fuzz::workFolder() / "EHAM.xml"}) {
            fs::create_directories(file.parent_path());
            std::ofstream(file) << "<parameters><parameter name=\"publisher\" value=\"stock\" /></parameters>\n";
        }
        fs::create_directories(twk::myThirdpartyFolder);
        return true;
    }();
    (void)done;
}

// Inside the folder, by the file system's own resolution of the names.
bool lf_liesInside(const fs::path& path, const fs::path& folder)
{
    const std::string full = fs::weakly_canonical(path).string();
    const std::string base = fs::weakly_canonical(folder).string() + "/";
    return full.compare(0, base.size(), base) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    lf_setUp();
    const fs::path link = myThirdpartyFolder / "EHAM.txt";
    fuzz::writeFile(link, data, size);

    (void)lf_firstLineOf(link);
    const std::optional<fs::path> target = lf_linkTarget(link);
    const fs::path found = gf_findAirportFile("EHAM");
    fuzz::require(!found.empty(), "the stock file stands behind every link");
    fuzz::require(found.string().find('\0') == std::string::npos, "no NUL in a name found");
    fuzz::require(lf_liesInside(found, airportsFolder), "the file found lies in the airports folder");
    if (found != archiveStockFolder / "EHAM.xml")
        fuzz::require(target && *target == found && fs::exists(found), "a file other than stock is the link's target");
    fuzz::require(lf_liesInside(lf_learnedPathOf(found), airportsFolder), "its learned file lies there too");
    fuzz::require(gf_airportFileExists("EHAM"), "the airport has its files");
    return 0;
}
