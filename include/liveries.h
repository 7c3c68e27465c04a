#pragma once
// Livery catalogue and matching.
//
// What other subsystems may use of it; the folder's other headers are its own.

#include "liveries/services.h"
