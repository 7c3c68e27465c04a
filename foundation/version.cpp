#include "foundation/version.h"

#include <cmath>
#include <limits>
#include <optional>
#include <regex>
#include <stdexcept>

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

} // namespace

Version::Version(std::string_view text)
{
    if (text.empty())
        return;
    try {
        static const std::regex pattern(R"((\d+).(\d+).(\d+))", std::regex::ECMAScript);
        std::match_results<std::string_view::const_iterator> groups;
        if (std::regex_match(text.begin(), text.end(), groups, pattern)) {
            major = std::stoi(groups[1].str());
            minor = std::stoi(groups[2].str());
            patch = std::stoi(groups[3].str());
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
