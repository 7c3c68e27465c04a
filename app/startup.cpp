// The start-up thread of a run. This body only marks the run as started; the
// checks, scans and the worker start replace it.
#include "app/entry.h"
#include "foundation/log.h"

namespace twk {

void lf_startUpTRWK()
{
    gf_logLine("start-up thread started");
}

} // namespace twk
