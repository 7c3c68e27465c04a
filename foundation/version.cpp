#include "foundation/version.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace twk {

// Constant-initialised, so that no other global sees it unset; a test keeps it
// equal to programVersionText.
const Version programVersion{9, 0, 1};

namespace {

// One member of a JSON version object as a 32-bit number; none for a
// member of another type or one that does not fit.
std::optional<std::int32_t> lf_jsonNumber(const nlohmann::json& value)
{
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(high))
            return std::nullopt;
        return static_cast<std::int32_t>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < low || v > high)
            return std::nullopt;
        return static_cast<std::int32_t>(v);
    }
    if (value.is_number_float()) {
        const double v = std::trunc(value.get<double>());
        if (!(v >= low && v <= high))
            return std::nullopt;
        return static_cast<std::int32_t>(v);
    }
    return std::nullopt;
}

bool lf_isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Anything but a line end stands between the numbers.
bool lf_isSeparator(char c)
{
    return c != '\n' && c != '\r';
}

// The three numbers of "a.b.c" as a whole, split where a backtracking
// pattern match of (\d+).(\d+).(\d+) splits them: the first number as long
// as the rest allows, then the second ("12345" is 1, 3 and 5). One pass
// over the text, however long it is.
bool lf_splitTriple(std::string_view text, std::string_view (&numbers)[3])
{
    const std::size_t n = text.size();
    if (n < 5)
        return false;
    // digitsFrom[i]: how many digits begin at i.
    std::vector<std::size_t> digitsFrom(n + 1, 0);
    for (std::size_t i = n; i-- > 0;)
        digitsFrom[i] = lf_isDigit(text[i]) ? digitsFrom[i + 1] + 1 : 0;
    // The third number is the digits that end the text.
    std::size_t lastStart = n;
    while (lastStart > 0 && lf_isDigit(text[lastStart - 1]))
        --lastStart;
    if (lastStart == n)
        return false;
    // a: the separator after the first number; b: the one after the second.
    for (std::size_t a = std::min(digitsFrom[0], n - 4); a >= 1; --a) {
        if (!lf_isSeparator(text[a]) || digitsFrom[a + 1] == 0)
            continue;
        const std::size_t lowest = std::max(a + 2, lastStart == 0 ? std::size_t{0} : lastStart - 1);
        std::size_t b = std::min(a + 1 + digitsFrom[a + 1], n - 2);
        // Below the end of the second number's digits every b is a digit.
        if (b >= lowest && !lf_isSeparator(text[b]))
            --b;
        if (b < lowest)
            continue;
        numbers[0] = text.substr(0, a);
        numbers[1] = text.substr(a + 1, b - a - 1);
        numbers[2] = text.substr(b + 1);
        return true;
    }
    return false;
}

} // namespace

Version::Version(std::string_view text)
{
    if (text.empty())
        return;
    try {
        std::string_view numbers[3];
        if (lf_splitTriple(text, numbers)) {
            major = std::stoi(std::string(numbers[0]));
            minor = std::stoi(std::string(numbers[1]));
            patch = std::stoi(std::string(numbers[2]));
            return;
        }
        const nlohmann::json document = nlohmann::json::parse(text);
        if (!document.is_object())
            return;
        std::int32_t* const targets[] = {&major, &minor, &patch};
        const char* const names[] = {"major", "minor", "patch"};
        for (int i = 0; i < 3; ++i) {
            const auto member = document.find(names[i]);
            if (member == document.end())
                return;
            const auto number = lf_jsonNumber(*member);
            if (!number)
                return;
            *targets[i] = *number;
        }
    } catch (const std::exception&) {
        // An unreadable version stays at what was read so far.
    }
}

std::string Version::toString() const
{
    return fmt::format("{}.{}.{}", major, minor, patch);
}

} // namespace twk
