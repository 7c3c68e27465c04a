#pragma once
// Version triples of the program, the reference data and the airport archive.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace twk {

struct Version {
    std::int32_t major{0};
    std::int32_t minor{0};
    std::int32_t patch{0};

    Version() = default;
    Version(std::int32_t majorNumber, std::int32_t minorNumber, std::int32_t patchNumber)
        : major{majorNumber}, minor{minorNumber}, patch{patchNumber}
    {
    }
    // "a.b.c" as a whole (any single character between the numbers), else a
    // JSON object with "major", "minor" and "patch". Anything else leaves the
    // numbers not yet read at 0; no error reaches the caller.
    explicit Version(std::string_view text);
    explicit Version(const std::string& text) : Version(std::string_view(text)) {}
    explicit Version(const char* text) : Version(std::string_view(text ? text : "")) {}

    std::string toString() const;
    std::string str() const { return toString(); }

    friend auto operator<=>(const Version&, const Version&) = default;
    friend bool operator==(const Version&, const Version&) = default;
};

// The running program's version.
extern const Version programVersion;
inline constexpr std::string_view programVersionText = "9.0.1";
inline constexpr std::string_view programName = "Tarnwick";

} // namespace twk
