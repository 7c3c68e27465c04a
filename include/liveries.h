#pragma once
// Livery catalogue and matching: the scanned liveries, the livery database
// and the choice of a livery title.
//
// What other subsystems may use of it; the folder's other headers are its own.

#include "liveries/database.h"
#include "liveries/fixes.h"
#include "liveries/matching.h"
#include "liveries/regcodes.h"
#include "liveries/scanned.h"
#include "liveries/services.h"
