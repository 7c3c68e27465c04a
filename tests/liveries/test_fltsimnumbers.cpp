// The [fltsim.N] numbering check of an aircraft.cfg.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "liveries/fltsimnumbers.h"
#include "scan_fixture.h"

namespace twk::testing {
namespace {

// One aircraft.cfg text with the three results the check leaves: its return value, the reports and
// the log. They are kept apart because a failing file need not be reported: a number too large for
// an int returns false with a log line and no report.
struct NumberingCase {
    const char* name;
    std::string lines;
    bool passes;
    std::vector<std::string> reports;
    std::string log;
};

// Failures name the case.
void PrintTo(const NumberingCase& c, std::ostream* os)
{
    *os << c.name;
}

class FltsimNumbering : public ScanTest, public ::testing::WithParamInterface<NumberingCase> {};

const char* const cfg = "/sim/pkg/aircraft.cfg";

TEST_P(FltsimNumbering, IsZeroToNMinusOneEachOnce)
{
    const NumberingCase& c = GetParam();
    EXPECT_EQ(lf_checkFltsimNumbers(lines(c.lines), cfg), c.passes);
    EXPECT_EQ(reportLines(), c.reports);
    EXPECT_EQ(takeLog(), c.log);
}

// In the gap, repeat and missing-zero cases the number reported is the first in ascending order
// that differs from its position counted from 0: 0,1,3 gives 3, 0,0 gives the second 0, and 1,2
// gives 1. The first case passes because order, letter case and leading zeros do not matter (001
// counts as 1) and the commented 7 is left out.
INSTANTIATE_TEST_SUITE_P(
    Files, FltsimNumbering,
    ::testing::Values(
        NumberingCase{"inAnyOrder", "[fltsim.2]\n[FLTSIM.0]\n//[fltsim.7]\n[fltsim.001]\n", true, {}, ""},
        NumberingCase{"aGap", "[fltsim.0]\n[fltsim.1]\n[fltsim.3]\n", false,
                      {"cfg: /sim/pkg/aircraft.cfg contains non-consecutive [fltsim.x] numbers at .x=3"}, ""},
        NumberingCase{"aRepeat", "[fltsim.0]\n[fltsim.0]\n", false,
                      {"cfg: /sim/pkg/aircraft.cfg contains non-consecutive [fltsim.x] numbers at .x=0"}, ""},
        NumberingCase{"noZero", "[fltsim.1]\n[fltsim.2]\n", false,
                      {"cfg: /sim/pkg/aircraft.cfg contains non-consecutive [fltsim.x] numbers at .x=1"}, ""},
        NumberingCase{"aDamagedHeader", "[fltsim.0]\n[fltsim.1]\n[fltsim.]\n", false,
                      {"cfg: /sim/pkg/aircraft.cfg contains a [fltsim.] section without a number"}, ""},
        NumberingCase{"aNumberBeyondAnInt", "[fltsim.0]\n[fltsim.99999999999]\n", false, {},
                      "===> fltsim num [fltsim.99999999999] incorrect\n"},
        NumberingCase{"noHeaderAtAll", "[General]\ntitle=x\n", true, {"nofltsim: /sim/pkg/aircraft.cfg"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace twk::testing
