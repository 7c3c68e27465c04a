#pragma once
// Airports and static parking.
//
// What other subsystems may use of it; the folder's other headers are its own.

#include "airports/fakeoptions.h"
#include "airports/learnedoverlay.h"
#include "airports/parkairports.h"
#include "airports/parkingfile.h"
#include "airports/services.h"
#include "airports/standlearning.h"
#include "airports/standoptions.h"
#include "airports/staticinjection.h"
#include "airports/staticplanner.h"
#include "airports/airportlist.h"
#include "airports/airportscan.h"
#include "airports/lookup.h"
#include "airports/standsearch.h"
#include "airports/learnedsave.h"
#include "airports/parkchoice.h"
#include "airports/parkload.h"
