// Trimming, splitting, unquoting, banners, float texts and Winsock texts.
#include "foundation/strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace twk;
using Pieces = std::vector<std::string>;

TEST(StringsTrim, RemovesOnlyTheTrimCharactersAtBothEnds)
{
    // Blank, tab, carriage return and line feed are cut at the ends; the same characters between
    // other text stay. A text made up of them alone becomes empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" \t a b \r\n", "a b"},
        {"", ""},
        {" \t\r\n ", ""},
        {"x", "x"},
        {"\va\f", "\va\f"}, // vertical tab and form feed are no trim characters
        {" a\tb ", "a\tb"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(gf_trim(text), expected) << '"' << text << '"';
}

TEST(StringsSplit, KeepsEmptyPiecesButNoTrailingOne)
{
    // Pieces are trimmed after the split. A comma closes a piece but does not open another one, so
    // "a,," gives "a" and one empty piece. In " , " a blank is left behind the comma, and that
    // counts as a second piece, trimmed to nothing.
    const std::vector<std::pair<std::string, Pieces>> cases = {
        {" a , b ,, c,", {"a", "b", "", "c"}},
        {"", {}},
        {",", {""}},
        {",a", {"", "a"}},
        {"a", {"a"}},
        {" , ", {"", ""}},
        {"a,,", {"a", ""}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(gf_splitComma(text), expected) << '"' << text << '"';
}

TEST(StringsSplit, SemicolonsSplitLikeCommas)
{
    EXPECT_EQ(gf_splitSemicolon(" a ; b ;; c;"), (Pieces{"a", "b", "", "c"}));
    // A comma is ordinary text here and stays within its piece.
    EXPECT_EQ(gf_splitSemicolon("a,b;c"), (Pieces{"a,b", "c"}));
}

TEST(StringsTidy, RebuildsOnlyListsWithWhiteSpace)
{
    // A list with white space is split and joined again. "a,b," must be left out of that: the
    // split drops the piece after the last comma, so joining would lose the comma.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a, b", "a,b"},
        {"a,b", "a,b"},
        {"a , , b", "a,,b"},
        {" a,b,\r\n", "a,b,"}, // the line end is a last, empty piece
        {"a,b,", "a,b,"}, // no white space: left as it is
        {" ", ""},
    };
    // The pair is copied, not bound by reference, because gf_tidyCommaList changes the text in
    // place and the table is const. The original is kept for the failure message.
    for (auto [text, expected] : cases) {
        const std::string original = text;
        gf_tidyCommaList(text);
        EXPECT_EQ(text, expected) << '"' << original << '"';
    }
}

TEST(StringsUnquote, TakesTheTextBetweenTheFirstTwoQuotes)
{
    // A text without quotes comes back whole, but one with a single quote gives an empty text,
    // wherever that quote stands.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(InstalledPackagesPath "D:\MSFS")", R"(D:\MSFS)"},
        {R"(a "b" "c")", "b"},
        {R"(one " only)", ""},
        {R"("")", ""},
        {R"(ends with ")", ""},
        {"no quotes", "no quotes"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(gf_unquote(text), expected) << text;
}

TEST(StringsCompare, EqualsUpperRaisesOnlyTheSecondText)
{
    // The first text is taken as it is, so callers must pass it in upper case: "klm" against "klm"
    // compares "klm" with "KLM" and fails.
    EXPECT_TRUE(gf_equalsUpper("KLM", "klm"));
    EXPECT_TRUE(gf_equalsUpper("KLM", "KLM"));
    EXPECT_FALSE(gf_equalsUpper("klm", "klm"));
    EXPECT_FALSE(gf_equalsUpper("KLM", "klmx"));
    EXPECT_TRUE(gf_equalsUpper("A-1\xC3\xA9", "a-1\xC3\xA9")); // non-ASCII bytes unchanged
    EXPECT_TRUE(gf_equalsUpper("", ""));
}

TEST(StringsCompare, StarredIdIsTheIdWithOneTrailingStar)
{
    // The second text must be exactly one character longer, so two stars fail. The empty id
    // follows the same rule and matches a lone star.
    EXPECT_TRUE(gf_isStarredId("KLM123", "KLM123*"));
    EXPECT_FALSE(gf_isStarredId("KLM123", "KLM123"));
    EXPECT_FALSE(gf_isStarredId("KLM123", "KLM123**"));
    EXPECT_FALSE(gf_isStarredId("KLM123", "KLM124*"));
    EXPECT_TRUE(gf_isStarredId("", "*"));
    EXPECT_FALSE(gf_isStarredId("", ""));
}

TEST(StringsFloat, WholeValuesWithoutDecimalsOthersWithOne)
{
    // Whether decimals appear depends on the value itself, not on the rounded text: 0.04 is not
    // whole and gives "0.0", while 3 gives "3". 1e10 does not fit in 32 bits and must still come
    // out in full digits.
    const std::vector<std::pair<float, std::string>> cases = {
        {3.0f, "3"},
        {2.5f, "2.5"},
        {0.04f, "0.0"},
        {-1.0f, "-1"},
        {-0.25f, "-0.2"}, // rounds to even as printf does
        {1e10f, "10000000000"},
        {std::numeric_limits<float>::infinity(), "INF"},
        {-std::numeric_limits<float>::infinity(), "-INF"},
        {std::numeric_limits<float>::quiet_NaN(), "NAN"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(gf_floatText(value), expected) << value;
}

TEST(StringsBanner, ParametersBannerAndItsClosingLine)
{
    const std::string stars34(34, '*');
    // The width of 70 covers the stars and the two blanks around the title: 70 less 2, halved, is
    // 34 on each side. With the 10 letters and the line break in front that makes 81 characters.
    EXPECT_EQ(gf_banner(70, 0, true, false, "parameters"), "\n" + stars34 + " parameters " + stars34);
    EXPECT_EQ(gf_banner(70, 0, true, false, "parameters").size(), 81u);
    // Without a title the first two numbers add up, 70 and 10, so the closing line is as wide as
    // the opening one.
    EXPECT_EQ(gf_banner(70, 10, false, true, ""), std::string(80, '*') + "\n");
}

TEST(StringsBanner, MatchingSummaryLinesAreAHundredWide)
{
    const std::string title = "live traffic livery matching summary";
    // The title has 36 letters, which leaves 64: two blanks and 31 stars on each side. The closing
    // line adds the 36 back and is 100 wide too.
    const auto width = 100 - static_cast<int>(title.size());
    const std::string opening = gf_banner(width, 0, false, false, title);
    EXPECT_EQ(opening, std::string(31, '*') + " " + title + " " + std::string(31, '*'));
    EXPECT_EQ(gf_banner(width, static_cast<int>(title.size()), false, false, ""), std::string(100, '*'));
}

TEST(StringsBanner, OddWidthsRoundUpAndLongTitlesStandAlone)
{
    // Each half is rounded up on its own: 5 gives 3 and 3, so six stars. With "ab" the 3 left
    // after the blanks become 2 and 2.
    EXPECT_EQ(gf_banner(5, 0, false, false, ""), "******");
    EXPECT_EQ(gf_banner(5, 0, false, false, "ab"), "** ab **");
    EXPECT_EQ(gf_banner(6, 0, false, false, "abcd"), "abcd"); // 4 + 2 is not below 6
    EXPECT_EQ(gf_banner(6, 0, true, true, "abcd"), "\nabcd\n");
    // A width of zero or less gives an empty text, so a title wider than the line cannot ask for a
    // negative number of stars.
    EXPECT_EQ(gf_banner(0, 0, false, false, ""), "");
    EXPECT_EQ(gf_banner(-5, 0, false, false, ""), "");
}

TEST(StringsWinsock, CodeThenItsText)
{
    // The number comes first in each case, so an unknown code can still be looked up from the log.
    // Zero, negative numbers and gaps such as 10072 share one text.
    const std::vector<std::pair<int, std::string>> cases = {
        {10054, "10054 Connection reset by peer"},
        {10004, "10004 Interrupted system call"},
        {10035, "10035 Operation would block"},
        {10048, "10048 Address already in use"},
        {10058, "10058 Can't send numLines socket shutdown"},
        {11004, "11004 No host data of that type was found"},
        {5, "5 Unknown errror code"},
        {0, "0 Unknown errror code"},
        {-1, "-1 Unknown errror code"},
        {10072, "10072 Unknown errror code"},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(gf_wsaErrorText(code), expected);
}
