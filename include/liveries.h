#pragma once
// Subsystem façade: the shared types and calls of liveries. Each area has its
// own header in liveries/; this header gathers those that exist.
#include "foundation.h"
#if __has_include("liveries/services.h")
#include "liveries/services.h"
#endif
