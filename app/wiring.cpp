/*
 * Passes functions of higher layers to setters of lower ones, which can then call upward without
 * including the higher headers. An exit request, for example, reaches lf_acceptExitRequest this
 * way, and that starts FinalExit. A pointer has to be registered before the first call that goes
 * through it, so the connecting comes ahead of the threads. Apart from that, two environment
 * variables can slow the airport scan through a task hook.
 */
#include "app/wiring.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "airports/airportscan.h"
#include "airports/learnedoverlay.h"
#include "airports/services.h"
#include "app/editboxes.h"
#include "app/mainloop.h"
#include "app/runcontrol.h"
#include "foundation/runstate.h"
#include "foundation/timeutil.h"
#include "liveries/regcodes.h"
#include "liveries/services.h"
#include "refdata/scramble.h"
#include "refdata/updates.h"
#include "refdata/similar.h"
#include "simlink/managermessage.h"
#include "simlink/userstand.h"
#include "traffic/inbox.h"
#include "traffic/manager.h"

namespace twk {

void gf_connectLayers()
{
    gf_setExitRequestHandler(&lf_acceptExitRequest);
    gf_setManagerMessageSink(&gf_appendToManagerInbox);
    gf_setUserStandServices({&gf_nearestStandName, &gf_keepStandUnderUser});
    gf_setParkingServices({&gf_findStandForAircraft, &gf_addRealOption, &gf_learnSoftOption,
                           &lf_searchForCoupledCsAroundThisTime, &gf_injectNextStatic,
                           &gf_removeStaticCounterparts});
    gf_setDateTokenScrambler(&gf_encryptRegcode);
    gf_setRegcodesFileCheck(&gf_checkAigRegcodesFile);
    gf_setSimilarLiverySource({&gf_typeHasLivery, &gf_liveryExists, &gf_liveryAirlines, &gf_liveryTypesOf});
    gf_setLiveryMatcher(&gf_matchLivery);
    gf_setLearnedOverlayServices({&gf_applyAutoRange, &gf_clearEditText});
}

void gf_applyTestSettings()
{
    const char* test = std::getenv("TWK_TEST");
    const char* delayText = std::getenv("TWK_TEST_AIRPORT_FILE_DELAY_MS");
    if (test == nullptr || std::string_view(test) != "1" || delayText == nullptr)
        return;
    int milliseconds = 0;
    const char* end = delayText + std::strlen(delayText);
    const auto [rest, error] = std::from_chars(delayText, end, milliseconds);
    // The whole text has to be a positive number: "250" is taken, while "250ms" stops before the
    // end and "0" or "-5" is too small. The scan then keeps its normal speed.
    if (error != std::errc() || rest != end || milliseconds <= 0)
        return;
    // The file's own reading, slowed: it does not look at the exit request.
    lf_setAirportScanTaskHooks({[milliseconds](std::size_t, const std::filesystem::path&) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
                                },
                                {}});
}

} // namespace twk
