#pragma once
// Simulator link: the SimConnect client thread, its command queues, the AI
// objects it creates, the user aircraft's data, the messages it posts to the
// traffic manager and the stand services it asks of the park airport.
//
// What other subsystems may use of it; the folder's other headers are its own.

#include "simlink/managermessage.h"
#include "simlink/objects.h"
#include "simlink/queues.h"
#include "simlink/flightplan.h"
#include "simlink/simclient.h"
#include "simlink/simconnect_calls.h"
#include "simlink/userdata.h"
#include "simlink/userstand.h"
