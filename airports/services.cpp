// The add-on airport scan's stand-in until the scan is built: it makes no
// airport files.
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

bool gf_scanAirports(bool, std::vector<std::string>&)
{
    return false; // no airport files are generated yet
}

} // namespace twk
