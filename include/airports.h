#pragma once
// Subsystem façade: the shared types and calls of airports. Each area has its
// own header in airports/; this header gathers those that exist.
#include "foundation.h"
#if __has_include("airports/services.h")
#include "airports/services.h"
#endif
