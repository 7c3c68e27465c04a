// MultiByteToWideChar / WideCharToMultiByte for UTF-8 (strict or with
// U+FFFD replacement) and for the ANSI code page, which is Windows-1252 here.
#include <windows.h>

#include <climits>
#include <cstring>
#include <string>

#include "win32_internal.h"

namespace {

// CP_ACP and this page number are accepted alike by both conversion functions and lead to the same
// table.
constexpr UINT kCp1252 = 1252;

// Windows-1252 bytes 0x80..0x9F; the five unassigned bytes map to the C1
// controls of the same value, as Windows does.
const char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Gives the byte for one UTF-16 unit, or -1 when the page has none. Only 0x80..0x9F needs a
// search: U+20AC sits at index 0 and gives 0x80, while U+0080 is not in the table and gives -1.
int lf_1252FromUnit(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
  for (int i = 0; i < 32; ++i) {
    if (k1252High[i] == u) return 0x80 + i;
  }
  return -1;
}

// One code point from UTF-8 at s[i]; -1 for an invalid sequence, with i
// moved past its maximal subpart (at least one byte).
int32_t lf_decodeUtf8(const unsigned char* s, size_t n, size_t& i) {
  unsigned b0 = s[i];
  if (b0 < 0x80) {
    ++i;
    return static_cast<int32_t>(b0);
  }
  int need;
  unsigned lo = 0x80, hi = 0xBF;
  int32_t cp;
  // 0x80..0xBF are continuation bytes without a lead, and 0xC0 and 0xC1 could only start overlong
  // forms of ASCII, so one byte is consumed as the error.
  if (b0 < 0xC2) {
    ++i;
    return -1;
  } else if (b0 < 0xE0) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 < 0xF0) {
    need = 2;
    cp = b0 & 0x0F;
    // A smaller second byte would be an overlong form of a value below 0x800.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;   // no surrogates
  } else if (b0 < 0xF5) {
    need = 3;
    cp = b0 & 0x07;
    // A smaller second byte would be an overlong form of a value below 0x10000.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
  } else {
    ++i;
    return -1;
  }
  size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= n) {
      // Input that ends inside a sequence is one error for the whole tail: E2 82 at the end gives
      // a single U+FFFD.
      i = j;
      return -1;
    }
    unsigned b = s[j];
    // The narrowed range holds for the first continuation byte only; the later ones may be
    // anything in 0x80..0xBF.
    unsigned l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
    if (b < l || b > h) {
      // The offending byte is not consumed, because it may start the next character: E2 41 gives
      // U+FFFD and then 'A'.
      i = j;
      return -1;
    }
    // Each step adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | static_cast<int32_t>(b & 0x3F);
  }
  i = j;
  return cp;
}

void lf_appendUtf16(std::u16string& out, int32_t cp) {
  if (cp >= 0x10000) {
    // The 20 bits left are split in halves: U+1F600 becomes 0xF600, which gives D83D and DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Picks the shortest form by range, so U+20AC gives E2 82 AC. It does not check for surrogates;
// lf_utf16To8 replaces them before calling.
void lf_appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// UTF-8 to UTF-16; false at the first invalid sequence when strict.
bool lf_utf8To16(const unsigned char* s, size_t n, bool strict, std::u16string& out) {
  size_t i = 0;
  while (i < n) {
    int32_t cp = lf_decodeUtf8(s, n, i);
    if (cp < 0) {
      // What was decoded before the error stays in out, so a caller must discard out when this
      // returns false.
      if (strict) return false;
      cp = 0xFFFD;
    }
    lf_appendUtf16(out, cp);
  }
  return true;
}

// Joins surrogate pairs and encodes other units one by one. An unpaired surrogate ends a strict
// conversion and otherwise becomes U+FFFD.
bool lf_utf16To8(const char16_t* s, size_t n, bool strict, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = s[i];
    // The test of i + 1 comes before the read of the next unit, so a high surrogate at the very
    // end counts as unpaired.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
      lf_appendUtf8(out, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      if (strict) return false;
      lf_appendUtf8(out, 0xFFFD);
    } else {
      lf_appendUtf8(out, u);
    }
  }
  return true;
}

}  // namespace

namespace win32impl {
// Not strict, so the conversion cannot fail and its result needs no check. The length comes from
// the string, so embedded zeros are kept.
std::string lf_utf8(const std::u16string& s) {
  std::string r;
  lf_utf16To8(s.data(), s.size(), false, r);
  return r;
}
std::u16string lf_utf16(const std::string& s) {
  std::u16string r;
  lf_utf8To16(reinterpret_cast<const unsigned char*>(s.data()), s.size(), false, r);
  return r;
}
std::u16string lf_str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }
}  // namespace win32impl

// Converts everything into a temporary string first, so the needed size is known and dst stays
// untouched when the input is invalid.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (!dst && dstLen > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool utf8 = codePage == CP_UTF8;
  bool ansi = codePage == CP_ACP || codePage == kCp1252;
  if (!utf8 && !ansi) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD allowed = utf8 ? MB_ERR_INVALID_CHARS : (MB_ERR_INVALID_CHARS | MB_PRECOMPOSED);
  if (flags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // With -1 the terminator is converted and counted too: "ab" returns 3. With an explicit length
  // no terminator is added.
  size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  std::u16string out;
  if (utf8) {
    if (!lf_utf8To16(s, n, (flags & MB_ERR_INVALID_CHARS) != 0, out)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      out.push_back(s[i] >= 0x80 && s[i] < 0xA0 ? k1252High[s[i] - 0x80] : static_cast<char16_t>(s[i]));
    }
  }
  // A size query returns the count of UTF-16 units, not bytes, and never looks at dst.
  if (dstLen == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(dstLen)) {
    // A short buffer is still filled with the units that fit, although the call reports failure.
    std::memcpy(dst, out.data(), static_cast<size_t>(dstLen) * sizeof(char16_t));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefault) {
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (!dst && dstLen > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool utf8 = codePage == CP_UTF8;
  bool ansi = codePage == CP_ACP || codePage == kCp1252;
  if (!utf8 && !ansi) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (utf8) {
    if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // UTF-8 can encode every character, so the default-character arguments have no meaning here
    // and are refused.
    if (defaultChar || usedDefault) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  } else if (flags & WC_ERR_INVALID_CHARS) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t n = srcLen == -1 ? std::char_traits<char16_t>::length(src) + 1 : static_cast<size_t>(srcLen);
  std::string out;
  if (utf8) {
    if (!lf_utf16To8(src, n, (flags & WC_ERR_INVALID_CHARS) != 0, out)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    // Only the first byte of the caller's default string is used.
    char def = defaultChar ? defaultChar[0] : '?';
    bool used = false;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      int b = lf_1252FromUnit(src[i]);
      if (b < 0) {
        used = true;
        out.push_back(def);
        // A surrogate pair is one character and gets one default character.
        if (src[i] >= 0xD800 && src[i] <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) ++i;
      } else {
        out.push_back(static_cast<char>(b));
      }
    }
    // This is set before the length checks, so a size query or a short buffer reports it as well.
    if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  }
  // One UTF-16 unit can take three UTF-8 bytes, so the output can outgrow the int result even
  // though the input length fitted in one.
  if (out.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (dstLen == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(dstLen)) {
    std::memcpy(dst, out.data(), static_cast<size_t>(dstLen));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size());
  return static_cast<int>(out.size());
}
