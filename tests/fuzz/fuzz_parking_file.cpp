// An airport parking file, which comes with the airport archive, from the
// add-on scan, or from a user's hand: its stands read as the loader reads
// them, written back in the complete form of a handmade file and read
// again, and the same bytes laid over the stands as a learned file.
//
// A refused file (a repeated stand id, more stands than any airport holds)
// leaves no stand behind; one that is read gives the same
// stands again once written (numbers up to their written precision); the
// overlay never throws, and afterwards stand ids are still unique and the
// option ids of every stand still rise.
#include "fuzzing.h"

#include "airports/learnedoverlay.h"
#include "airports/parkingfile.h"
#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/text.h"
#include "refdata/dbase.h"
#include "traffic/parkstate.h"

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace {

using namespace twk;

bool sameNumber(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    if (a == b)
        return true;
    // Written and read again, a number may move by a few units in its last place.
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

bool sameStands(const std::vector<Stand>& a, const std::vector<Stand>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Stand& s = a[i];
        const Stand& t = b[i];
        if (s.id != t.id || s.cargo != t.cargo || s.ramp != t.ramp || s.heli != t.heli)
            return false;
        if (!sameNumber(s.latitude, t.latitude) || !sameNumber(s.longitude, t.longitude)
            || !sameNumber(s.heading, t.heading) || !sameNumber(s.radius, t.radius))
            return false;
        if (s.options.size() != t.options.size())
            return false;
        for (std::size_t k = 0; k < s.options.size(); ++k) {
            const StandOption& o = s.options[k];
            const StandOption& p = t.options[k];
            if (o.airline != p.airline || o.type != p.type || o.registration != p.registration
                || o.csBefore != p.csBefore || o.csAfter != p.csAfter || o.hours != p.hours || o.id != p.id
                || o.day != p.day || o.soft != p.soft || o.learned != p.learned)
                return false;
        }
    }
    return true;
}

// The stands written as a handmade learned file and read back.
std::vector<Stand> writtenAndRead(const std::vector<Stand>& stands)
{
    AirportFileData data;
    data.publisher = "stock";
    data.stands = stands;
    handmade = true;
    pugi::xml_document written;
    fuzz::require(lf_buildAirportDocument(written, data, true), "a document is built for any stands");
    handmade = false;
    const std::string text = gf_xmlText(written);
    pugi::xml_document again;
    fuzz::require(static_cast<bool>(again.load_string(text.c_str())), "a written file loads");
    std::vector<Stand> read;
    try {
        lf_readParkPositions(again, read);
    } catch (const std::exception&) {
        fuzz::require(false, "a written file is read without error");
    }
    return read;
}

void checkOverlaid(const std::vector<Stand>& stands)
{
    std::set<std::string> ids;
    for (const Stand& stand : stands) {
        fuzz::require(ids.insert(stand.id).second, "stand ids stay unique");
        for (std::size_t k = 1; k < stand.options.size(); ++k)
            fuzz::require(stand.options[k - 1].id < stand.options[k].id, "option ids rise");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool prepared = [] {
        airportsFolder = fuzz::workFolder() / "airports";
        std::filesystem::create_directories(airportsFolder / "learned");
        // One known registration, so that the table's airline and type are read too.
        dbaseRecords["PH-BXA"] = DbaseRecord{"KLM", "B738", "", false};
        return true;
    }();
    (void)prepared;

    pugi::xml_document document;
    document.load_buffer(data, size);

    const Stand sentinel("before", {}, 1.0, 2.0, 0.0, 10.0, false, false, false);
    standList = {sentinel};
    bool refused = false;
    try {
        lf_readParkPositions(document);
    } catch (const UserErrorException&) {
        refused = true;
    } catch (const std::length_error&) {
        refused = true;
    }
    fuzz::require(!standList.empty() && standList.front().id == "before", "stands read before stay first");
    if (refused)
        fuzz::require(standList.size() == 1, "a refused file leaves no stands behind");
    std::vector<Stand> read(standList.begin() + 1, standList.end());
    standList.clear();

    const std::vector<Stand> once = writtenAndRead(read);
    fuzz::require(once.size() == read.size(), "written and read again: as many stands");
    const std::vector<Stand> twice = writtenAndRead(once);
    fuzz::require(sameStands(once, twice), "written and read again: the same stands");

    // The same bytes as the learned file of these stands.
    const std::filesystem::path learned = airportsFolder / "learned" / "EHAM.xml";
    fuzz::writeFile(learned, data, size);
    std::vector<Stand> stands = read;
    if (stands.empty())
        stands = {Stand("A1", {}, 52.3, 4.7, 0.0, 20.0, false, false, false)};
    bool handmadeFile = false;
    lf_readLearned(learned, "Schiphol", stands, handmadeFile);
    checkOverlaid(stands);
    return 0;
}
