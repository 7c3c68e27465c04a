// What airports/services.h declares is defined in the files of its topics;
// the add-on airport scan in airports/airportscan.cpp.
#include "airports/services.h"

#include <algorithm>
#include <exception>
#include <limits>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/status.h"
#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "traffic/manager.h"
#include "traffic/parser.h"

namespace twk {

} // namespace twk
