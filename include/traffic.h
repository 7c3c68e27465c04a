#pragma once
// Live traffic: the aircraft records, the RealTraffic link, the UDP readers,
// the traffic line parser, the traffic manager's inbox, the uncreatable
// liveries, the live aircraft manager and the park airport's tables.
//
// What other subsystems may use of it; the folder's other headers are its own.

#include "traffic/inbox.h"
#include "traffic/liveries_refused.h"
#include "traffic/parser.h"
#include "traffic/readers.h"
#include "traffic/records.h"
#include "traffic/rtlink.h"
#include "traffic/live.h"
#include "traffic/manager.h"
#include "traffic/parkstate.h"
