/*
 * Scrambles and unscrambles short codes one character at a time. lf_index turns a character into a
 * number from 0 to 36, an affine step with the key of its position moves it modulo 37, and the
 * alphabet turns it back into a character. Both directions share the key tables, so after a change
 * of key, codes stored earlier are read back wrongly.
 */
#include "refdata/scramble.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>

#include <fmt/format.h>

#include "foundation/log.h"

namespace twk {

namespace {

// 37 symbols, a prime count, so every multiplier below is a permutation.
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
constexpr int alphabetSize = 37;
static_assert(alphabet.size() == alphabetSize);

constexpr std::size_t regPositions = 24;

// One affine permutation per position: i -> (i * mul + add) mod 37.
struct PositionKey {
    int mul;
    int add;
};

constexpr std::array<PositionKey, regPositions> regKeys{{
    {5, 11}, {17, 3}, {23, 29}, {7, 19}, {31, 2}, {13, 34}, {29, 8}, {3, 21},
    {19, 15}, {11, 27}, {26, 6}, {2, 32}, {35, 13}, {14, 1}, {22, 24}, {8, 17},
    {33, 9}, {10, 30}, {27, 4}, {6, 22}, {21, 35}, {15, 12}, {30, 26}, {4, 16},
}};

// Type codes use positions 0..3, airline codes positions 0..5 (three for the
// letters, three for the filler characters).
constexpr std::array<PositionKey, 4> typeKeys{{{12, 7}, {25, 18}, {9, 31}, {34, 5}}};
constexpr std::array<PositionKey, 6> airlineKeys{{{16, 23}, {28, 10}, {20, 36}, {18, 14}, {24, 28}, {32, 20}}};

// Finds by trial the x with mul * x = 1 modulo 37: for 5 it is 15, as 75 = 2 * 37 + 1. The last
// return would need a multiple of 37, and the tables hold none.
constexpr int lf_modInverse(int mul)
{
    for (int x = 1; x < alphabetSize; ++x)
        if ((mul * x) % alphabetSize == 1)
            return x;
    return 1;
}

// The numbers must follow the order of alphabet, where lf_forward and lf_backward look up their
// results; -1 marks a character they hand back unchanged.
constexpr int lf_index(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= '0' && c <= '9')
        return 26 + (c - '0');
    if (c == '-')
        return 36;
    return -1;
}

char lf_forward(char c, PositionKey key)
{
    const int i = lf_index(c);
    if (i < 0)
        return c;
    return alphabet[static_cast<std::size_t>((i * key.mul + key.add) % alphabetSize)];
}

char lf_backward(char c, PositionKey key)
{
    const int j = lf_index(c);
    if (j < 0)
        return c;
    // Adding alphabetSize keeps the difference from going negative. With key {5, 11}, 'B' (1) is
    // written as 16, 'Q'; back, 16 - 11 = 5 and 5 * 15 = 75 leave 1, 'B'.
    const int i = ((j - key.add + alphabetSize) % alphabetSize) * lf_modInverse(key.mul) % alphabetSize;
    return alphabet[static_cast<std::size_t>(i)];
}

} // namespace

std::string gf_decryptRegcode(const std::string& code)
{
    std::string out = code;
    for (std::size_t p = 0; p < out.size(); ++p)
        out[p] = lf_backward(out[p], regKeys[p % regPositions]);
    return out;
}

std::string gf_encryptRegcode(const std::string& code)
{
    // Only warns: an over-long code is still scrambled, with the keys starting again at position
    // 24.
    if (code.size() == 1 || code.size() > regPositions)
        gf_logWarning(code);
    std::string out = code;
    for (std::size_t p = 0; p < out.size(); ++p) {
        if (out[p] >= 'a' && out[p] <= 'z') {
            gf_log(fmt::format("lower case in regcode encryp {}", code));
            throw std::runtime_error("regcode encrypt error");
        }
        out[p] = lf_forward(out[p], regKeys[p % regPositions]);
    }
    return out;
}

std::string gf_decryptAirline(const std::string& code)
{
    if (code.empty())
        return {};
    if (code.size() == 6) {
        std::string out(3, ' ');
        for (std::size_t i = 0; i < 3; ++i)
            out[i] = lf_backward(code[2 * i], airlineKeys[i]);
        return out;
    }
    if (code.size() == 3) {
        gf_logWarning(fmt::format("Unencrypted airline {} in decrypt airl?", code));
        return code;
    }
    throw std::runtime_error(fmt::format("decrypt airl \"{}\" error", code));
}

std::string gf_scrambleAirline(const std::string& plain)
{
    if (plain.size() != 3)
        return plain;
    std::string out(6, ' ');
    for (std::size_t i = 0; i < 3; ++i) {
        out[2 * i] = lf_forward(plain[i], airlineKeys[i]);
        // The odd places carry the letters a second time, in another order and under other keys,
        // and gf_decryptAirline skips them. "ABC" becomes "XNB2CP", and X, B and C alone give it
        // back.
        out[2 * i + 1] = lf_forward(plain[(i + 2) % 3], airlineKeys[i + 3]);
    }
    return out;
}

std::string gf_encryptCode(const std::string& code)
{
    // At most four, so typeKeys[p] stays in range; a text of five characters is cut to two, and a
    // single one stays one.
    const std::size_t n = (code.size() == 3 || code.size() == 4) ? code.size() : std::min<std::size_t>(code.size(), 2);
    std::string out = code.substr(0, n);
    for (std::size_t p = 0; p < n; ++p)
        out[p] = lf_backward(out[p], typeKeys[p]);
    return out;
}

std::string gf_scrambleTypeCode(const std::string& plain)
{
    std::string out = plain;
    for (std::size_t p = 0; p < out.size() && p < typeKeys.size(); ++p)
        out[p] = lf_forward(out[p], typeKeys[p]);
    return out;
}

} // namespace twk
