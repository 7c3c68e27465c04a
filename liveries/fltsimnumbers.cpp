// The [fltsim.N] numbering check of an aircraft.cfg.
#include "liveries/fltsimnumbers.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "foundation/log.h"
#include "liveries/cfgkeys.h"
#include "liveries/reports.h"

namespace twk {

// Collects the header numbers, sorts them and compares each with its position, so one test finds
// gaps and repeats alike. 0, 2, 1 passes, while 0, 1, 1 fails at position 2.
bool lf_checkFltsimNumbers(const std::vector<std::string>& lines, const std::filesystem::path& cfg)
{
    std::vector<int> numbers;
    for (const std::string& line : lines) {
        const std::string number = lf_parseFltSimHeader(line);
        if (number.empty())
            continue;
        int value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The end check also refuses digits followed by other text. Leading zeros are harmless:
        // "007" reads as 7.
        if (error != std::errc() || end != number.data() + number.size()) {
            gf_logWarning(fmt::format("fltsim num {} incorrect", line));
            return false;
        }
        numbers.push_back(value);
    }
    if (numbers.empty()) {
        lf_reportNoFltsimSection(cfg);
        return true;
    }
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t expected = 0; expected < numbers.size(); ++expected) {
        const int number = numbers[expected];
        if (number == static_cast<int>(expected))
            continue;
        // 10000 is the parser's mark for a damaged header. Only the first mismatch is reported, so
        // 0, 1, 10000 names the missing number, but 0, 2, 10000 reports .x=2.
        const std::string fault = number == 10000 ? std::string("a [fltsim.] section without a number")
                                                  : fmt::format("non-consecutive [fltsim.x] numbers at .x={}", number);
        lf_reportInvalidCfgFile(lf_scanPathText(cfg) + " contains " + fault);
        return false;
    }
    return true;
}

} // namespace twk
