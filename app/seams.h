#pragma once
// Calls of the shell into parts of the program that are not here yet: the
// update checks (refdata/seams.h).
// Each seams file gives the least behaviour that keeps a run sound; the real
// part replaces its definition there. The live aircraft manager
// (traffic/manager.h) and the flight-plan files (simlink/flightplan.h) are
// included for the shell's calls into them.
#include "refdata/seams.h"
#include "simlink/flightplan.h"
#include "traffic/manager.h"
