// A version text: the first line of a downloaded version.json, or a version
// that parameters.xml stores. Any text reads without failing; a short one
// reads as a backtracking match of (\d+).(\d+).(\d+) would read it.
#include "fuzzing.h"

#include "foundation/version.h"

#include <string>

#include "support/versionpattern.h"

namespace {

// Short enough for the backtracking match to stay quick.
constexpr std::size_t lf_longestCompared = 24;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(twk::fuzz::asText(data, size));
    const twk::Version read(text);
    if (size <= lf_longestCompared) {
        twk::Version expected;
        if (twk::testing::patternVersion(text, expected))
            twk::fuzz::require(read == expected, "the numbers a pattern match finds");
    }
    return 0;
}
