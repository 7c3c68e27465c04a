// The program's exception classes: their texts, and that the standard catch
// clauses take them.
#include "foundation/exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

using namespace twk;

namespace {

// One code and message with the what() text expected from each of the two classes.
struct TextCase {
    std::int32_t code;
    const char* message;
    const char* userText;
    const char* sysText;
};

// The new-version notice (99) shows the message alone; every other code,
// negative ones with their sign, and empty messages keep the code in front.
const TextCase textCases[] = {
    {99, "x", "x", "sys error 99: x"},
    {41, "x", "41: x", "sys error 41: x"},
    {-5, "x", "-5: x", "sys error -5: x"},
    {40, "Failed to write file Log.txt", "40: Failed to write file Log.txt",
     "sys error 40: Failed to write file Log.txt"},
    {0, "", "0: ", "sys error 0: "},
    {41, "", "41: ", "sys error 41: "},
    {99, "", "", "sys error 99: "},
    {std::numeric_limits<std::int32_t>::min(), "m", "-2147483648: m", "sys error -2147483648: m"},
    {7, "two\nlines: {}", "7: two\nlines: {}", "sys error 7: two\nlines: {}"},
};

} // namespace

// Each row goes through both classes, because code 99 is special to the user text alone: (99, "x")
// gives "x" there but "sys error 99: x" as a system error.
TEST(ExceptionTexts, UserAndSysErrorsBuildTheirTextFromCodeAndMessage)
{
    for (const TextCase& c : textCases) {
        // Adds the code and message to a failure's output, as the loop would otherwise not show
        // which row failed.
        SCOPED_TRACE(std::to_string(c.code) + " / " + c.message);
        EXPECT_STREQ(UserErrorException(c.code, c.message).what(), c.userText);
        EXPECT_STREQ(SysErrorException(c.code, c.message).what(), c.sysText);
    }
}

// Each clause names a standard base class. If a class stopped deriving from it, the exception
// would pass the clause and fail the test.
TEST(ExceptionTexts, StandardCatchClausesTakeEveryClass)
{
    try {
        throw UserErrorException(41, "x");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "41: x");
    }
    try {
        throw SysErrorException(40, "Failed to write file Log.txt");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "sys error 40: Failed to write file Log.txt");
    }
    try {
        // The text stays as given here: the code 1113 is not put in front, unlike in the two
        // classes above.
        throw win32::Utf8ConversionException("Invalid UTF-8 sequence", 1113, win32::ConversionKind::utf8ToUtf16);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid UTF-8 sequence");
    }
}

TEST(ExceptionTexts, ConversionExceptionCarriesItsCodeAndDirectionThroughACopy)
{
    static_assert(std::is_copy_constructible_v<win32::Utf8ConversionException>);
    // The numeric values of the directions are fixed at compile time, so reordering the
    // enumerators breaks the build.
    static_assert(static_cast<int>(win32::ConversionKind::utf8ToUtf16) == 0);
    static_assert(static_cast<int>(win32::ConversionKind::utf16ToUtf8) == 1);
    try {
        // Two levels are needed because an exception thrown inside a handler is not caught by the
        // clauses of the same try; the outer one receives the copy.
        try {
            throw win32::Utf8ConversionException("Invalid UTF-16 sequence", 1113,
                                                 win32::ConversionKind::utf16ToUtf8);
        } catch (const win32::Utf8ConversionException& e) {
            throw win32::Utf8ConversionException(e); // a copy, as a rethrow by value makes
        }
    } catch (const win32::Utf8ConversionException& copy) {
        EXPECT_STREQ(copy.what(), "Invalid UTF-16 sequence");
        // Code and direction are separate fields that what() doesn't show, so they are checked on
        // the copy as well as the text.
        EXPECT_EQ(copy.errorCode, 1113u);
        EXPECT_EQ(copy.kind, win32::ConversionKind::utf16ToUtf8);
    }
}
