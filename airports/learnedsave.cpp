#include "airports/learnedsave.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "airports/fakeoptions.h"
#include "airports/lookup.h"
#include "airports/parkingfile.h"
#include "airports/parkload.h"
#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/status.h"
#include "foundation/timeutil.h"
#include "traffic/parkstate.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

void lf_disableControl(HWND control)
{
    if (control != nullptr)
        EnableWindow(control, FALSE);
}

// Where the load of the park airport looked for its learned file, so that
// the next load finds what this save writes. A parking file that lies in
// none of the places of parking files has no learned file there: its
// publisher's folder takes it.
fs::path lf_learnedSavePath(const AirportFileData& data)
{
    if (!parkAirportFilePath.empty()) {
        const fs::path learned = lf_learnedPathOf(parkAirportFilePath);
        if (learned != parkAirportFilePath && gf_liesInsideFolder(learned, learnedAirportsFolder))
            return learned;
    }
    return gf_learnedFolderOf(data.publisher, parkAirportFilePath) / gf_xmlFileName(data.code);
}

} // namespace

void gf_saveLearnedAirportFile()
{
    AirportFileData data;
    data.code = parkAirportCode;
    data.airport_name = parkAirportName;
    data.publisher = parkAirportPublisher;
    data.altitude = parkAirportAltitude;
    data.stands.reserve(standList.size());
    for (Stand& stand : standList) {
        if (!handmade) {
            // Only what was learned belongs to the learned file; the parking
            // file's own options come back with the next load.
            std::erase_if(stand.options, [](const StandOption& option) { return !option.learned; });
            if (!stand.manual && stand.options.empty() && !stand.radius_change && !stand.cargo_change)
                continue;
        }
        data.stands.push_back(stand);
        // A handmade file keeps the options it was read with, but not the
        // made-up ones: read back, they would count as real soft options,
        // and every load would add its own to them.
        std::erase_if(data.stands.back().options, gf_isFakeOption);
    }
    if (handmade) {
        const int64_t factors = gf_qualityFactors();
        data.Qf_real = gf_qualityReal(factors);
        data.Qf_soft = gf_qualitySoft(factors);
    }

    const fs::path path = lf_learnedSavePath(data);
    if (const fs::path folder = path.parent_path(); !fs::exists(folder))
        fs::create_directory(folder);
    const bool written = gf_writeAirportFile(data, path, true);

    const std::string time = gf_utcClockText();
    if (written)
        gf_showMessage(fmt::format("{}{} \"{}\" saved with {} update{} {}", time, handmade ? " handmade" : "",
                                   path.string(), learnedUpdates, learnedUpdates == 1 || learnedUpdates < 0 ? "" : "s",
                                   parkingParametersChanged ? "and one or more parameter changes" : ""),
                       true);
    else
        gf_showMessage(fmt::format("{} saving \"{}\" did not succeed", time, path.string()), true);
    learnedUpdates = 0;
    parkingParametersChanged = false;
}

void gf_unloadParkAirport()
{
    // The exit's thread and the main loop may both unload: only one of them
    // finds the airport loaded and saves.
    if (parkAirportLoaded.exchange(false) && (parkingParametersChanged || learnedUpdates > 0)) {
        gf_saveLearnedAirportFile();
        learnedUpdates = 0;
    }
    handmade = false;
    lf_disableControl(FLUSH_STATIC_BUTTON.hwnd);
    parkAirportFilePath.clear();
    lf_disableControl(parking_percentage.hwnd);
}

} // namespace twk
