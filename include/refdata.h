#pragma once
// Subsystem façade: the shared types and calls of refdata. Each area has its
// own header in refdata/; this header gathers those that exist.
#include "foundation.h"
#if __has_include("refdata/scramble.h")
#include "refdata/scramble.h"
#endif
#if __has_include("refdata/dbase.h")
#include "refdata/dbase.h"
#endif
#if __has_include("refdata/similar.h")
#include "refdata/similar.h"
#endif
#if __has_include("refdata/install.h")
#include "refdata/install.h"
#endif
