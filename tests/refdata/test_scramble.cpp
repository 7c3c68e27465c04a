/*
 * Checks the scrambling of registrations, airline codes and type codes, mostly by running a text
 * through one function and back through its inverse. For type codes gf_scrambleTypeCode makes the
 * stored form and gf_encryptCode gives the plain one back. The substitution depends on a
 * character's position, so the tests vary both. Odd lengths and lower case are pinned by their log
 * lines and exceptions.
 */
#include <stdexcept>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "refdata/scramble.h"
#include "refdata_fixtures.h"

namespace {

using twk::testing::ReferenceLogCapture;

TEST(Scramble, EmptyGivesEmpty)
{
    ReferenceLogCapture log;
    EXPECT_EQ(twk::gf_decryptRegcode(""), "");
    EXPECT_EQ(twk::gf_encryptRegcode(""), "");
    EXPECT_EQ(twk::gf_decryptAirline(""), "");
    EXPECT_EQ(twk::gf_encryptCode(""), "");
    // Empty text is not reported as too short, though a single character is.
    EXPECT_EQ(log.text(), "");
}

TEST(Scramble, RegistrationsRoundTripAndKeepTheirLength)
{
    ReferenceLogCapture log;
    for (const std::string plain : {"PH-BXA", "G-ABCD", "D-AIZZ", "N12345", "JA8089", "9V-SKA", "HB-JNA"}) {
        const std::string stored = twk::gf_encryptRegcode(plain);
        EXPECT_EQ(stored.size(), plain.size());
        // This holds for these samples, not for every text: one made of plus signs alone would
        // come back unchanged.
        EXPECT_NE(stored, plain);
        EXPECT_EQ(twk::gf_decryptRegcode(stored), plain);
    }
    // Each sample has six characters, a length that draws no warning.
    EXPECT_EQ(log.text(), "");
}

// Every character a registration may hold, at every position of the table and
// one past it: scrambling and unscrambling are exact inverses both ways, and
// each position's table is a permutation (no two characters meet).
TEST(Scramble, EveryCharacterAtEveryPositionRoundTrips)
{
    const std::string characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-+ ./";
    for (std::size_t position = 0; position < 25; ++position) {
        std::set<char> images;
        for (const char c : characters) {
            // The text ends at the position under test: for position 3 it is three filler As, then
            // c.
            std::string plain(position + 1, 'A');
            plain[position] = c;
            const std::string stored = twk::gf_encryptRegcode(plain);
            ASSERT_EQ(stored.size(), plain.size());
            EXPECT_EQ(twk::gf_decryptRegcode(stored), plain) << position << " " << c;
            // The plain text is used as a stored one here, which shows that each of these
            // characters can also be unscrambled.
            EXPECT_EQ(twk::gf_encryptRegcode(twk::gf_decryptRegcode(plain)), plain) << position << " " << c;
            images.insert(stored[position]);
        }
        // A smaller set would mean that two characters share an image at this position, and
        // unscrambling could not tell them apart.
        EXPECT_EQ(images.size(), characters.size()) << position;
    }
    for (const char c : characters) {
        // The test on c does not depend on position, so for a digit or a sign the loop runs no
        // round at all: airline codes are tried with letters only.
        for (std::size_t position = 0; position < 3 && c >= 'A' && c <= 'Z'; ++position) {
            std::string airline = "KLM";
            airline[position] = c;
            EXPECT_EQ(twk::gf_decryptAirline(twk::gf_scrambleAirline(airline)), airline) << airline;
        }
        // Longer types are left out because gf_encryptCode reads just two positions of a text of
        // five or more.
        for (std::size_t length = 2; length <= 4; ++length) {
            for (std::size_t position = 0; position < length; ++position) {
                std::string type(length, 'B');
                type[position] = c;
                EXPECT_EQ(twk::gf_encryptCode(twk::gf_scrambleTypeCode(type)), type) << type;
            }
        }
    }
}

TEST(Scramble, PlusStaysInBothDirections)
{
    const std::string stored = twk::gf_encryptRegcode("AB+CD");
    EXPECT_EQ(stored[2], '+');
    EXPECT_EQ(twk::gf_decryptRegcode("AB+CD")[2], '+');
    EXPECT_EQ(twk::gf_decryptRegcode(stored), "AB+CD");
}

TEST(Scramble, EachPositionHasItsOwnTable)
{
    const std::string stored = twk::gf_encryptRegcode("AAAAAAAAAAAAAAAAAAAAAAAA");
    // One table for all positions would give a single distinct character. The bound is well below
    // 24 because different positions may map A to the same character.
    EXPECT_GT(std::set<char>(stored.begin(), stored.end()).size(), 12u);
}

TEST(Scramble, EncryptRegcodeIsDeterministicSoDateTokensCompareEqual)
{
    // The result depends on the text alone, so two stored tokens can be compared without
    // unscrambling them.
    EXPECT_EQ(twk::gf_encryptRegcode("JAN 8 2024"), twk::gf_encryptRegcode("JAN 8 2024"));
    // A blank is outside the alphabet and passes unchanged.
    EXPECT_EQ(twk::gf_encryptRegcode("JAN 8 2024")[3], ' ');
}

TEST(Scramble, EncryptRegcodeLengthWarnings)
{
    {
        ReferenceLogCapture log;
        EXPECT_EQ(twk::gf_encryptRegcode("ABCDEFGHI").size(), 9u);
        EXPECT_EQ(log.text(), "");
    }
    {
        ReferenceLogCapture log;
        EXPECT_EQ(twk::gf_encryptRegcode("A").size(), 1u);
        // The warning does not refuse the text, which is still scrambled at its full length.
        EXPECT_EQ(log.text(), "===> A\n");
    }
    {
        ReferenceLogCapture log;
        // One character more than the table has positions, so the last one uses the first
        // position's table again.
        const std::string longText(25, 'B');
        const std::string stored = twk::gf_encryptRegcode(longText);
        EXPECT_EQ(stored.size(), 25u);
        EXPECT_EQ(log.text(), "===> " + longText + "\n");
        EXPECT_EQ(twk::gf_decryptRegcode(stored), longText); // positions past 24 wrap round the table
    }
}

TEST(Scramble, LowerCaseStopsEncryption)
{
    ReferenceLogCapture log;
    try {
        twk::gf_encryptRegcode("JAn 8");
        // FAIL returns from the test, so a call that does not throw cannot reach the log check
        // below.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "regcode encrypt error");
    }
    // The whole text is logged before the throw, although only its third character is lower case.
    EXPECT_EQ(log.text(), "lower case in regcode encryp JAn 8\n");
}

TEST(Scramble, AirlineCodesByLength)
{
    for (const std::string plain : {"KLM", "BAW", "DLH", "AAA", "ZZZ"}) {
        const std::string stored = twk::gf_scrambleAirline(plain);
        // Three letters become six characters, so the length tells a stored code from a plain one.
        EXPECT_EQ(stored.size(), 6u);
        EXPECT_EQ(twk::gf_decryptAirline(stored), plain);
    }
    {
        ReferenceLogCapture log;
        // A code of three is taken as plain already: it comes back unchanged, with a log line and
        // no exception.
        EXPECT_EQ(twk::gf_decryptAirline("KLM"), "KLM");
        EXPECT_EQ(log.text(), "===> Unencrypted airline KLM in decrypt airl?\n");
    }
    // Lengths on either side of 3 and 6 are refused, and the message quotes the text.
    for (const std::string bad : {"ABCD", "ABCDE", "A", "ABCDEFG"}) {
        try {
            twk::gf_decryptAirline(bad);
            FAIL() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "decrypt airl \"" + bad + "\" error");
        }
    }
}

TEST(Scramble, TypeCodesByLength)
{
    for (const std::string plain : {"A320", "B738", "A388", "EC35", "F16", "C56X", "A1"}) {
        const std::string stored = twk::gf_scrambleTypeCode(plain);
        // Type codes keep their length, so unlike with airlines it cannot show whether a code is
        // scrambled.
        EXPECT_EQ(stored.size(), plain.size());
        EXPECT_EQ(twk::gf_encryptCode(stored), plain);
    }
    EXPECT_NE(twk::gf_scrambleTypeCode("A320"), "A320");
    // Five or more characters: the type of the first two positions.
    const std::string two = twk::gf_scrambleTypeCode("A1");
    // Five characters in all, of which XYZ has no effect on the result.
    EXPECT_EQ(twk::gf_encryptCode(two + "XYZ"), "A1");
    EXPECT_EQ(twk::gf_encryptCode("ABCDE").size(), 2u);
    EXPECT_EQ(twk::gf_encryptCode("Q").size(), 1u);
    // For a single character just the length and the repeatability are fixed, not the value.
    EXPECT_EQ(twk::gf_encryptCode("Q"), twk::gf_encryptCode("Q"));
}

} // namespace
