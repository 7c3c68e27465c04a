// aircraft.cfg (and flight_model.cfg, which the same reader reads) of a
// package the stand-in simulator finds in its Community or Official folder.
// Whatever a file holds, every title it gives can be asked for: not empty,
// without blanks at its ends, on one line, given once; resting heights and
// pitches are numbers.
#include "fuzzing.h"

#include "simstandin/packages.h"

#include <cmath>
#include <set>
#include <string>

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

void requireUsable(const std::string& title)
{
    twk::fuzz::require(!title.empty(), "a title is not empty");
    twk::fuzz::require(!blank(title.front()) && !blank(title.back()), "a title has no blanks at its ends");
    twk::fuzz::require(title.find('\n') == std::string::npos, "a title is one line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    const std::string_view text = fuzz::asText(data, size);
    for (const auto& livery : simstandin::readAircraftCfg(text).liveries)
        requireUsable(livery.title);
    const simstandin::ContactPoints contact = simstandin::readFlightModelCfg(text);
    fuzz::require(!contact.staticCgFt || std::isfinite(*contact.staticCgFt), "a finite resting height");
    fuzz::require(!contact.staticPitchDeg || std::isfinite(*contact.staticPitchDeg), "a finite resting pitch");

    // The same bytes as a package's only SimObject, which may name itself as
    // its base container.
    static const std::filesystem::path package = fuzz::workFolder() / "package";
    const std::filesystem::path folder = package / "SimObjects" / "Airplanes" / "Asobo_A320_NEO";
    std::filesystem::create_directories(folder);
    fuzz::writeFile(folder / "aircraft.cfg", data, size);
    fuzz::writeFile(folder / "flight_model.cfg", data, size);
    std::set<std::string> seen;
    for (const simstandin::InstalledTitle& t : simstandin::readPackageTitles({package})) {
        requireUsable(t.title);
        std::string key = t.title;
        for (char& c : key)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        fuzz::require(seen.insert(key).second, "a title is installed once");
        fuzz::require(std::isfinite(t.staticCgFt) && std::isfinite(t.staticPitchDeg), "finite resting values");
    }
    return 0;
}
