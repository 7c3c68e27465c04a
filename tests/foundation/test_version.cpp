// Version triples from texts and JSON, their order and text form.
#include "foundation/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace twk;

TEST(VersionParse, TextsAndJsonObjects)
{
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

TEST(VersionOrder, ComparesMajorThenMinorThenPatch)
{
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
    EXPECT_EQ(programVersion.toString(), programVersionText);
}
