#pragma once
// Subsystem façade: the shared types and calls of simlink. Each area has its
// own header in simlink/; this header gathers those that exist.
#include "foundation.h"
#if __has_include("simlink/simconnect_calls.h")
#include "simlink/simconnect_calls.h"
#endif
#if __has_include("simlink/simclient.h")
#include "simlink/simclient.h"
#endif
#if __has_include("simlink/queues.h")
#include "simlink/queues.h"
#endif
#if __has_include("simlink/objects.h")
#include "simlink/objects.h"
#endif
#if __has_include("simlink/userdata.h")
#include "simlink/userdata.h"
#endif
