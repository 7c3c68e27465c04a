// Not built yet.
#include "traffic/manager.h"

namespace twk {

void lf_frameStep(LiveAircraft&) {}

} // namespace twk
