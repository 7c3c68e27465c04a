// RealTraffic's reply to the version request. A reply that cannot be read
// throws (the start-up reports it); anything else gives an edition to show.
#include "fuzzing.h"

#include "traffic/rtlink.h"

#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    const std::string reply(fuzz::asText(data, size));
    try {
        const RealTrafficVersion read = gf_parseRealTrafficVersion(reply);
        fuzz::require(!read.version.empty(), "a version text to show");
    } catch (const std::exception&) {
        // the garbage-reply handling of the start-up
    }
    return 0;
}
