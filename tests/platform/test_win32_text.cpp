// MultiByteToWideChar / WideCharToMultiByte: strict UTF-8, replacement,
// buffer sizes and the ANSI code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Converts text between UTF-8, UTF-16 and the ANSI code page and compares both the results and the
// reported errors. For UTF-8 input each table row runs twice, once in strict mode, which rejects
// bad bytes, and once in lenient mode, which replaces them. The conversions there first ask for
// the size with no buffer and then fill one of exactly that size, so a wrong count shows up as
// well. The reverse direction uses a similar table, and the remaining tests cover arguments, short
// buffers and characters the code page lacks.
struct Utf8Case {
  const char* name;
  std::string in;
  bool valid;
  std::u16string lenient;   // result without MB_ERR_INVALID_CHARS
};

class Win32Utf8ToUtf16 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Win32Utf8ToUtf16, StrictAndLenient) {
  const Utf8Case& c = GetParam();
  int len = static_cast<int>(c.in.size());
  // Cleared so that an error left by an earlier call cannot satisfy the check below.
  SetLastError(0);
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.in.data(), len, nullptr, 0);
  if (c.valid) {
    // The lenient column serves strict mode too, since valid input converts alike in both.
    ASSERT_EQ(n, static_cast<int>(c.lenient.size()));
    std::u16string out(static_cast<size_t>(n), u'\0');
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.in.data(), len, out.data(), n), n);
    EXPECT_EQ(out, c.lenient);
  } else {
    // Bad input is already refused by the size query, before any buffer is involved.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
  n = MultiByteToWideChar(CP_UTF8, 0, c.in.data(), len, nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.in.data(), len, out.data(), n), n);
  EXPECT_EQ(out, c.lenient);
}

// Each broken sequence gives one U+FFFD for the longest part that could have begun a character. E2
// 82 is a good start cut short and gives one; in ED A0 80 the A0 may not follow ED, so each of the
// three bytes gives its own. A good byte after a bad one is kept, as the bracket in C3 28. The
// code point of four bytes becomes two UTF-16 units.
INSTANTIATE_TEST_SUITE_P(
    Cases, Win32Utf8ToUtf16,
    ::testing::Values(Utf8Case{"ascii", "EDDF", true, u"EDDF"},
                      Utf8Case{"twoBytes", "M\xC3\xBCnchen", true, u"M\u00FCnchen"},
                      Utf8Case{"threeBytes", "\xE2\x82\xAC", true, u"\u20AC"},
                      Utf8Case{"fourBytes", "\xF0\x9F\x9B\xAB", true, u"\U0001F6EB"},
                      Utf8Case{"badSecondByte", "\xC3\x28", false, u"\uFFFD("},
                      Utf8Case{"loneContinuation", "a\x80", false, u"a\uFFFD"},
                      Utf8Case{"overlong", "\xC0\xAF", false, u"\uFFFD\uFFFD"},
                      Utf8Case{"overlongThree", "\xE0\x80\x80", false, u"\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"surrogate", "\xED\xA0\x80", false, u"\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"aboveMax", "\xF4\x90\x80\x80", false, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"truncated", "\xE2\x82", false, u"\uFFFD"},
                      Utf8Case{"invalidLead", "\xF5", false, u"\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Win32Utf16ToUtf8, LoneSurrogatesFailInStrictMode) {
  struct Case {
    std::u16string in;
    bool valid;
    std::string lenient;
  };
  const Case cases[] = {
      {u"abc", true, "abc"},
      {u"\u00E9", true, "\xC3\xA9"},
      {u"\U0001F6EB", true, "\xF0\x9F\x9B\xAB"},
      {std::u16string(1, char16_t(0xD800)), false, "\xEF\xBF\xBD"},
      {std::u16string(1, char16_t(0xDC00)) + u"x", false, "\xEF\xBF\xBDx"},
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  // A lone surrogate becomes U+FFFD, three bytes in UTF-8. DC00 before D800 is the wrong order for
  // a pair, so it gives two of them, six bytes.
  for (const auto& c : cases) {
    int len = static_cast<int>(c.in.size());
    SetLastError(0);
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, c.in.data(), len, nullptr, 0, nullptr, nullptr);
    if (c.valid) {
      EXPECT_EQ(n, static_cast<int>(c.lenient.size()));
    } else {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
    n = WideCharToMultiByte(CP_UTF8, 0, c.in.data(), len, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, c.in.data(), len, out.data(), n, nullptr, nullptr), n);
    EXPECT_EQ(out, c.lenient);
  }
}

TEST(Win32Conversion, BufferSizesAndArguments) {
  // -1: the terminator is converted and counted.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "ab", -1, nullptr, 0), 3);
  // Room for two letters and the terminator, which the length of -1 includes.
  WCHAR w[3];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "ab", -1, w, 3), 3);
  EXPECT_EQ(std::u16string(w), u"ab");
  // Too small a buffer.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "abc", 3, w, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char b[4];
  // The euro sign takes three bytes: two are too few and nothing is returned, three are just
  // enough.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\u20AC", 1, b, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\u20AC", 1, b, 3, nullptr, nullptr), 3);
  // An empty input is an invalid argument, not an empty result.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "", 0, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, nullptr, 3, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // UTF-8 takes no other flags and no default character.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  BOOL used = FALSE;
  // Asking whether a default character was used is enough to fail, even though the letter converts
  // without one.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Win32Conversion, AnsiCodePageIsWindows1252) {
  const char in[] = "\x80\xE9\x9F";
  WCHAR w[4] = {};
  // Windows-1252 differs from Latin-1 only in 0x80 to 0x9F: 80 becomes U+20AC and 9F becomes
  // U+0178, while E9 keeps its value.
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, in, 3, w, 4), 3);
  EXPECT_EQ(w[0], 0x20AC);
  EXPECT_EQ(w[1], 0x00E9);
  EXPECT_EQ(w[2], 0x0178);

  char out[8] = {};
  // Starts as TRUE so that the FALSE below must have been written by the call.
  BOOL used = TRUE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u20AC\u00E9", 2, out, 8, nullptr, &used), 2);
  EXPECT_EQ(std::string(out, 2), "\x80\xE9");
  EXPECT_FALSE(used);
  // Four units give three bytes, because the surrogate pair is one character and gets a single
  // question mark.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\u4E2D\U0001F6EB", 4, out, 8, nullptr, &used), 3);
  EXPECT_EQ(std::string(out, 3), "a??");
  EXPECT_TRUE(used);
  // The strict flag belongs to UTF-8 and is refused here even for plain ASCII.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, u"a", 1, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

}  // namespace
