#pragma once
// Subsystem façade: the shared types and calls of app. Each area has its
// own header in app/; this header gathers those that exist.
#include "foundation.h"
#if __has_include("app/runcontrol.h")
#include "app/runcontrol.h"
#endif
#if __has_include("app/mainwindow.h")
#include "app/mainwindow.h"
#endif
#if __has_include("foundation/messageline.h")
#include "foundation/messageline.h"
#endif
#if __has_include("app/entry.h")
#include "app/entry.h"
#endif
