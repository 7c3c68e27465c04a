#pragma once
// Subsystem façade: the shared types and calls of traffic. Each area has its
// own header in traffic/; this header gathers those that exist.
#include "foundation.h"
#if __has_include("traffic/records.h")
#include "traffic/records.h"
#endif
#if __has_include("traffic/inbox.h")
#include "traffic/inbox.h"
#endif
#if __has_include("traffic/liveries_refused.h")
#include "traffic/liveries_refused.h"
#endif
#if __has_include("traffic/parser.h")
#include "traffic/parser.h"
#endif
#if __has_include("traffic/readers.h")
#include "traffic/readers.h"
#endif
#if __has_include("traffic/rtlink.h")
#include "traffic/rtlink.h"
#endif
