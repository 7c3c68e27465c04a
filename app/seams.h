#pragma once
// Calls of the shell into parts of the program that are not here yet. Each
// layer lists its own in its seams file (the live aircraft manager in
// traffic/seams.h, the flight-plan files in simlink/seams.h, the update
// checks in refdata/seams.h); the shell's own, the option edit boxes, are
// here. Each seams file gives the least behaviour that keeps a run sound; the
// real part replaces its definition there.
#include <cstdint>

#include "refdata/seams.h"
#include "simlink/seams.h"
#include "traffic/seams.h"

namespace twk {

// --- option edit boxes --------------------------------------------------------
// Empties the text of the main window's child with that id.
void gf_clearEditText(std::uint16_t controlId);

} // namespace twk
