#pragma once
// Small numeric helpers of the live aircraft motion model: angle wrapping,
// tick rounding and the travel time of a leg. Every value the motion model
// derives from a report passes through these, so none of them ever hands
// back an infinite or not-a-number result for finite input.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace twk {

inline constexpr double motionPi = std::numbers::pi;
inline constexpr double motionTwoPi = 2.0 * std::numbers::pi;
inline constexpr double ticksPerHour = 360000.0; // one tick = 10 ms
// No leg is planned longer than a week of ticks (the longest wait a
// made-up report asks for); a slower speed is taken as that long.
inline constexpr double longestLegTicks = 60480000.0;
// A segment never lasts fewer ticks than this, even when its report is overdue.
inline constexpr std::int32_t shortestSegmentTicks = 25;

// An angle brought into [0, 2pi); 0 for one that is not finite.
inline double gf_wrapHeading(double angle)
{
    if (!std::isfinite(angle))
        return 0.0;
    if (angle >= 0.0 && angle < motionTwoPi)
        return angle;
    if (angle >= motionTwoPi && angle < 2.0 * motionTwoPi)
        return angle - motionTwoPi;
    if (angle < 0.0 && angle >= -motionTwoPi) {
        const double up = angle + motionTwoPi;
        return up >= motionTwoPi ? 0.0 : up; // -1e-17 + 2pi rounds to 2pi
    }
    const double r = std::fmod(angle, motionTwoPi);
    return r < 0.0 ? gf_wrapHeading(r + motionTwoPi) : r;
}

// A turn brought into (-pi, pi], positive clockwise; 0 for one that is not
// finite.
inline double gf_wrapTurn(double angle)
{
    if (!std::isfinite(angle))
        return 0.0;
    double r = std::fmod(angle, motionTwoPi);
    if (r > motionPi)
        r -= motionTwoPi;
    else if (r <= -motionPi)
        r += motionTwoPi;
    return r;
}

// Ticks rounded to the nearest whole tick, halves away from zero, within
// [-longestLegTicks, longestLegTicks]; 0 for not a number.
inline std::int32_t gf_roundTicks(double ticks)
{
    if (std::isnan(ticks))
        return 0;
    return static_cast<std::int32_t>(std::lround(std::clamp(ticks, -longestLegTicks, longestLegTicks)));
}

// The ticks needed to cover distanceNm at speedKnots, rounded; `fallback`
// when the speed gives no time at all (zero, negative or not a number).
inline std::int32_t gf_travelTicks(double distanceNm, double speedKnots, std::int32_t fallback)
{
    if (!(speedKnots > 0.0))
        return fallback;
    const double ticks = distanceNm * ticksPerHour / speedKnots;
    if (std::isnan(ticks))
        return fallback;
    return gf_roundTicks(ticks);
}

// The remaining ticks of a segment whose next report is due at dueTick.
inline std::int32_t gf_remainingTicks(std::int32_t dueTick, std::int32_t now)
{
    const std::int64_t left = static_cast<std::int64_t>(dueTick) - now;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(left, shortestSegmentTicks, std::numeric_limits<std::int32_t>::max()));
}

} // namespace twk
