#pragma once
// Subsystem façade: the shared types and calls of foundation. Each area has its
// own header in foundation/; this header gathers those that exist.
#if __has_include("foundation/exceptions.h")
#include "foundation/exceptions.h"
#endif
#if __has_include("foundation/log.h")
#include "foundation/log.h"
#endif
#if __has_include("foundation/text.h")
#include "foundation/text.h"
#endif
#if __has_include("foundation/strings.h")
#include "foundation/strings.h"
#endif
#if __has_include("foundation/version.h")
#include "foundation/version.h"
#endif
#if __has_include("foundation/timeutil.h")
#include "foundation/timeutil.h"
#endif
#if __has_include("foundation/geometry.h")
#include "foundation/geometry.h"
#endif
#if __has_include("foundation/random.h")
#include "foundation/random.h"
#endif
#if __has_include("foundation/xmlmeta.h")
#include "foundation/xmlmeta.h"
#endif
#if __has_include("foundation/parameters.h")
#include "foundation/parameters.h"
#endif
#if __has_include("foundation/settings.h")
#include "foundation/settings.h"
#endif
#if __has_include("foundation/catalogue.h")
#include "foundation/catalogue.h"
#endif
#if __has_include("foundation/folders.h")
#include "foundation/folders.h"
#endif
