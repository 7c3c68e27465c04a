// Version triples from texts and JSON, their order and text form.
#include "foundation/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/versionpattern.h"

using namespace twk;

TEST(VersionParse, TextsAndJsonObjects)
{
    // A part that cannot be read ends the reading and leaves itself and the parts after it at 0,
    // in JSON too. With major -2.7 and minor 4294967296, the first is cut toward zero to -2, the
    // second does not fit, and the patch of 1 is not taken, which gives -2.0.0. The order of the
    // keys does not matter.
    const std::vector<std::pair<std::string, Version>> cases = {
        {"9.0.1", {9, 0, 1}},
        {"10.2.33", {10, 2, 33}},
        {"9x0y1", {9, 0, 1}}, // any single character between the numbers
        {"", {0, 0, 0}},
        {"ver9.0.1", {0, 0, 0}},
        {"9.0", {0, 0, 0}},
        {"9.0.1.2", {0, 0, 0}},
        {"9.0.1 ", {0, 0, 0}},
        {"12345678901.0.1", {0, 0, 0}},
        {"1.12345678901.1", {1, 0, 0}}, // numbers read before the failure stay
        {"2147483647.0.0", {2147483647, 0, 0}},
        {R"({"major":1,"minor":2,"patch":3})", {1, 2, 3}},
        {R"({"patch":3,"minor":2,"major":1})", {1, 2, 3}},
        {R"({"major":1,"minor":"2","patch":3})", {1, 0, 0}},
        {R"({"major":1})", {1, 0, 0}},
        {R"({"major":1.9,"minor":true,"patch":false})", {1, 1, 0}},
        {R"({"major":-2.7,"minor":4294967296,"patch":1})", {-2, 0, 0}},
        {R"({"major":1,"minor":2,"patch":null})", {1, 2, 0}},
        {"[1,2,3]", {0, 0, 0}},
        {"{not json", {0, 0, 0}},
        {"  {\"major\": 4, \"minor\": 5, \"patch\": 6}\n", {4, 5, 6}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Version(text), expected) << text << " gave " << Version(text).toString();
}

TEST(VersionParse, SplitsTheNumbersAsAPatternMatchDoes)
{
    // Every text of up to six characters from two digits, a dot, a letter and line ends.
    const std::string alphabet = "17.x\n\r";
    std::vector<std::string> texts{""};
    // Each round extends the texts of the previous length, which lie from start up to end. The end
    // is taken before the inner loops because the vector grows while they run. Six rounds give 1 +
    // 6 + 36 + 216 + 1296 + 7776 + 46656 = 55987 texts.
    for (std::size_t start = 0, length = 1; length <= 6; ++length) {
        const std::size_t end = texts.size();
        for (std::size_t i = start; i < end; ++i)
            for (const char c : alphabet)
                texts.push_back(texts[i] + c);
        start = end;
    }
    for (const std::string& text : texts) {
        Version expected;
        twk::testing::patternVersion(text, expected);
        ASSERT_EQ(Version(text), expected) << "\"" << text << "\"";
    }
}

TEST(VersionParse, LongTextsAreReadInOnePass)
{
    // Leading zeros add nothing to the value, so 100000 of them before a 7 still read as 7, while
    // as many ones do not fit.
    const std::string zeros(100000, '0');
    EXPECT_EQ(Version(zeros + "7.8.9"), Version(7, 8, 9));
    EXPECT_EQ(Version("1." + zeros + "2.3"), Version(1, 2, 3));
    EXPECT_EQ(Version(std::string(100000, '1') + ".2.3"), Version(0, 0, 0)) << "out of range";
    EXPECT_EQ(Version(std::string(100000, '1') + "x"), Version(0, 0, 0));
    EXPECT_EQ(Version(std::string(5000, '1') + "\n"), Version(0, 0, 0));
}

TEST(VersionOrder, ComparesMajorThenMinorThenPatch)
{
    // Compared as text, 1.10.0 would come before 1.2.3; the parts have to be compared as numbers.
    EXPECT_LT(Version(1, 2, 3), Version(1, 10, 0));
    EXPECT_GT(Version(1, 2, 3), Version(1, 2, 2));
    EXPECT_LT(Version(1, 9, 9), Version(2, 0, 0));
    EXPECT_EQ(Version(1, 2, 3), Version("1.2.3"));
    EXPECT_FALSE(Version(1, 2, 3) != Version(1, 2, 3));
    EXPECT_EQ(Version(), Version(0, 0, 0));
}

TEST(VersionText, DottedForm)
{
    EXPECT_EQ(Version(10, 2, 33).toString(), "10.2.33");
    EXPECT_EQ(Version(10, 2, 33).str(), "10.2.33");
    EXPECT_EQ(Version("9.0.1").toString(), "9.0.1");
}

TEST(VersionText, RunningVersionMatchesItsText)
{
    EXPECT_EQ(programVersion, Version(programVersionText));
    // Needs programVersionText in the very form toString gives: 9.00.1 would parse to the same
    // numbers as 9.0.1 and fail here.
    EXPECT_EQ(programVersion.toString(), programVersionText);
}
