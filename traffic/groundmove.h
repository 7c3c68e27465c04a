#pragma once
// Ground movement and the stand rules: the shape of a taxi segment, and the
// numbers they share (distances; tick counts and angle wrapping come from the
// motion model's helpers). Every helper's result is finite, whatever the
// input.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "foundation/geometry.h"
#include "traffic/live.h"
#include "traffic/motionmath.h"

namespace twk::groundmath {

inline constexpr double feetPerNm = 6076.11549;
inline constexpr double nm2m = gf_metresToNm(2.0);
inline constexpr double nm35m = gf_metresToNm(35.0);
inline constexpr double nm50m = gf_metresToNm(50.0);
inline constexpr double nm100m = gf_metresToNm(100.0);
// A turn without a curve is spread over the roll of at most this far.
inline constexpr double turnSpreadNm = gf_metresToNm(30.0);
inline constexpr double pi = std::numbers::pi;
inline constexpr double twoPi = 2.0 * std::numbers::pi;
// A due tick is never put further ahead than a week.
inline constexpr std::int32_t maxTravelTicks = 60480000;

inline std::int32_t roundTicks(double ticks)
{
    return gf_roundTicks(ticks);
}

// Ticks to cover distanceNm at speedKt. A speed that is not above 0 would
// never arrive: it counts as 1 kt, so the aircraft still gets somewhere.
inline std::int32_t travelTicks(double distanceNm, double speedKt)
{
    const double speed = speedKt > 0.0 ? speedKt : 1.0;
    return roundTicks(distanceNm * ticksPerHour / speed);
}

// Into (-pi, pi].
inline double wrapPi(double angle)
{
    return gf_wrapTurn(angle);
}

// Into [0, 2pi).
inline double wrapTwoPi(double angle)
{
    return gf_wrapHeading(angle);
}

// A longitude difference into (-180, 180], for points either side of the
// antimeridian.
inline double wrapLongitude(double degrees)
{
    if (!std::isfinite(degrees))
        return 0.0;
    double d = std::remainder(degrees, 360.0);
    if (d <= -180.0)
        d += 360.0;
    return d;
}

} // namespace twk::groundmath

namespace twk {

// The first step of a taxi segment start, given the turn at the next report
// (|turnAhead| in degrees): a slow sharp turn gets an extra report, a
// moderate one a curve through the next report, anything else a split where
// the speed changes.
void gf_shapeGroundTurn(LiveAircraft& aircraft, double turnAheadDegrees);

} // namespace twk
