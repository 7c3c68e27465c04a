#pragma once
// Live traffic: the aircraft records, the RealTraffic link, the UDP readers,
// the traffic line parser, the traffic manager's inbox, the uncreatable
// liveries and the calls into the live aircraft manager.
//
// What other subsystems may use of it; the folder's other headers are its own.

#include "traffic/inbox.h"
#include "traffic/liveries_refused.h"
#include "traffic/parser.h"
#include "traffic/readers.h"
#include "traffic/records.h"
#include "traffic/rtlink.h"
#include "traffic/seams.h"
