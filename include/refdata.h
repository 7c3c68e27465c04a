#pragma once
// Reference data: dbase.xml and its queries, similar types, code scrambling,
// the simulator's installation folders and the update checks.
//
// What other subsystems may use of it; the folder's other headers are its own.

#include "refdata/archive.h"
#include "refdata/dbase.h"
#include "refdata/download.h"
#include "refdata/install.h"
#include "refdata/scramble.h"
#include "refdata/similar.h"
#include "refdata/updates.h"
#include "refdata/ziparchive.h"
