#pragma once
// The version reader's reference: "a.b.c" read as a backtracking match of
// (\d+).(\d+).(\d+) reads it. Affordable on short texts only (its time grows
// with the cube of the length, its stack with the length).
#include <regex>
#include <stdexcept>
#include <string>

#include "foundation/version.h"

namespace twk::testing {

// The numbers the match finds (those read before one out of range), or
// none when the text does not match.
inline bool patternVersion(const std::string& text, Version& v)
{
    static const std::regex pattern(R"((\d+).(\d+).(\d+))", std::regex::ECMAScript);
    std::smatch groups;
    v = Version();
    if (!std::regex_match(text, groups, pattern))
        return false;
    try {
        v.major = std::stoi(groups[1].str());
        v.minor = std::stoi(groups[2].str());
        v.patch = std::stoi(groups[3].str());
    } catch (const std::out_of_range&) {
    }
    return true;
}

} // namespace twk::testing
