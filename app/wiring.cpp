#include "app/wiring.h"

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

} // namespace twk
