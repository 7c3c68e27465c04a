// The start-up's livery step. The scan of the installed liveries reads
// the simulator's aircraft.cfg files; while it is not there the step reads
// the liveries that the last scan left in output\LiveriesScanned.xml, or
// takes the simulator's stock livery when there is no such file.
#include "liveries/services.h"

#include <filesystem>

#include "foundation/folders.h"

namespace twk {

bool gf_scanOrReadLiveries(bool scan, bool, bool, std::vector<std::string>&)
{
    if (std::filesystem::exists(liveriesScannedPath)) {
        lf_readLiveriesScanned();
    } else {
        liveryList.clear();
        liveryList.push_back({"ZZZ", "B738", defaultLiveryTitle, "", 1, false});
        if (scan)
            lf_writeLiveriesScanned();
    }
    lf_buildLiveryDatabase();
    liveryList.clear();
    return true;
}

} // namespace twk
