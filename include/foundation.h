#pragma once
// Foundation: the log, exceptions, text and encodings, strings, time,
// geometry, random helpers and the task throttle, the XML meta header, the
// settings, the shown values of the main window, the message line and the
// state of a run.
//
// What other subsystems may use of it; the folder's other headers are its own.

#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/parameters.h"
#include "foundation/pathtext.h"
#include "foundation/random.h"
#include "foundation/taskthreads.h"
#include "foundation/runstate.h"
#include "foundation/settings.h"
#include "foundation/status.h"
#include "foundation/strings.h"
#include "foundation/text.h"
#include "foundation/timeutil.h"
#include "foundation/version.h"
#include "foundation/xmlmeta.h"
