// The aircraft records' texts, the operator derivation and the per-category
// model values.
#include "traffic/records.h"

#include "foundation/random.h"

#include <fmt/format.h>

#include <array>
#include <stdexcept>

namespace twk {

namespace {

// Derives what an aircraft's records need from its identity: padded text columns, an operator code
// taken from the callsign, and timings and pitches that depend on the type. Constructing an
// AircraftInfo resolves the type to a category and copies that category's table row into the
// aircraft; AIAircraft then adds the stand. The longer texts are built from the shorter ones, so a
// changed width carries through.
constexpr double lf_degToRad = 0.017453292519943295;

const std::array<CategoryTimings, aircraftCategoryCount>& lf_timingsTable()
{
    // Rows are picked by the enum's numeric value, so their order must follow AircraftCategory.
    static const std::array<CategoryTimings, aircraftCategoryCount> table = {{
        {250, 250, 100, 200, -9.0, -15.0}, // Light
        {300, 300, 200, 250, -8.0, -18.0}, // Buzjets
        {400, 350, 200, 300, -6.0, -16.5}, // Large
        {450, 450, 250, 400, -5.0, -12.5}, // Heavy
        {150, 150, 100, 200, -6.0, -20.0}, // HighPerf
        {100, 100, 100, 100, -20.0, -30.0}, // Rotorcraft
    }};
    return table;
}

bool lf_isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool lf_isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

const CategoryTimings& gf_categoryTimings(AircraftCategory category)
{
    const auto index = static_cast<std::int32_t>(category);
    if (index < 0 || index >= static_cast<std::int32_t>(aircraftCategoryCount))
        throw std::out_of_range("invalid aircraft category " + std::to_string(index));
    return lf_timingsTable().at(static_cast<std::size_t>(index));
}

std::string FlightIdent::operatorTypeText() const
{
    // The widths are minimums: shorter text is padded on the right, longer text is never cut.
    return fmt::format("{:3} {:4}", operatorCode, type);
}

std::string FlightIdent::routeText() const
{
    if (origin.empty() && destination.empty())
        return std::string(8, ' ');
    return fmt::format("{:3}->{:3}", origin, destination);
}

std::string FlightIdent::callsignText() const
{
    return fmt::format("{:8}", callsign);
}

std::string FlightIdent::identText() const
{
    return callsignText() + fmt::format(" {} {}", registration, operatorTypeText());
}

std::string FlightIdent::summaryText() const
{
    // A 12-character registration pushes the columns after it four places right.
    return callsignText() + ' ' + fmt::format("{:8}", registration) + ' ' + routeText() + ' '
        + operatorTypeText();
}

bool FlightIdent::deriveOperator()
{
    // This also guards the read of callsign[3] below.
    if (callsign.size() <= 3)
        return false;
    // "GABCD" fails here because its fourth character is a letter, so operatorCode keeps its
    // earlier value.
    if (!lf_isUpper(callsign[0]) || !lf_isUpper(callsign[1]) || !lf_isUpper(callsign[2])
        || !lf_isDigit(callsign[3]))
        return false;
    operatorCode = callsign.substr(0, 3);
    return true;
}

AircraftInfo::AircraftInfo(const FlightIdent& ident) : FlightIdent(ident)
{
    halfSpan = gf_halfSpanNm(type);
    const CategoryTimings& timings = gf_categoryTimings(gf_aircraftCategory(type));
    flareTicks = timings.flareTicks;
    derotateTicks = timings.derotateTicks;
    rotateTicks = timings.rotateTicks;
    climbPitchTicks = timings.climbPitchTicks;
    // The spread is applied in degrees, before conversion; Large's -6.0 alone would give about
    // -0.105 radians.
    rotatePitch = gf_randomSpread(timings.rotatePitchDegrees, 2.5) * lf_degToRad;
    climbPitch = gf_randomSpread(timings.climbPitchDegrees, 5.0) * lf_degToRad;
}

AIAircraft::AIAircraft(const AircraftInfo& info, std::int32_t number, const LatLon& position,
                       double heading, bool cargoStand)
    : AircraftInfo(info), standPosition(position), standHeading(heading), standNumber(number),
      standCargo(cargoStand)
{
}

} // namespace twk
