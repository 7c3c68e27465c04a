#include "foundation/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

namespace twk {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double twoPi = 2.0 * std::numbers::pi;

// Rounding can push the argument of asin a hair past +-1 (antipodal points,
// the poles); that must give +-pi/2, not NaN.
double lf_safeAsin(double x)
{
    return std::asin(std::clamp(x, -1.0, 1.0));
}

} // namespace

double LatLon::bearingTo(const LatLon& to) const
{
    const double phi1 = lat * degToRad;
    const double phi2 = to.lat * degToRad;
    const double dLambda = (to.lon - lon) * degToRad;
    double theta = std::atan2(std::sin(dLambda) * std::cos(phi2),
                              std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda));
    if (theta < 0.0)
        theta += twoPi;
    // -0.0 + 2pi would be fine, but a tiny negative theta can round to exactly 2pi.
    if (theta >= twoPi)
        theta = 0.0;
    return theta;
}

double gf_distanceNm(const LatLon& a, const LatLon& b)
{
    const double phiA = a.lat * degToRad;
    const double phiB = b.lat * degToRad;
    const double sinDPhi = std::sin((phiA - phiB) / 2.0);
    const double sinDLambda = std::sin((a.lon - b.lon) * degToRad / 2.0);
    const double h = sinDPhi * sinDPhi + std::cos(phiA) * std::cos(phiB) * sinDLambda * sinDLambda;
    return twiceEarthRadiusNm * lf_safeAsin(std::sqrt(std::max(h, 0.0)));
}

LatLon gf_destinationPoint(const LatLon& from, double bearing, double feet)
{
    const double delta = feet * radiansPerFoot;
    const double phi1 = from.lat * degToRad;
    const double lambda1 = from.lon * degToRad;
    const double phi2 = lf_safeAsin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(bearing));
    const double dLambda = std::atan2(std::sin(bearing) * std::sin(delta) * std::cos(phi1),
                                      std::cos(delta) - std::sin(phi1) * std::sin(phi2));
    double lambda2 = pi - std::fmod(pi - lambda1 - dLambda, twoPi);
    if (lambda2 < -pi)
        lambda2 += twoPi;
    if (lambda2 > pi)
        lambda2 -= twoPi;
    // fmod leaves exactly 2pi or 0 on the antimeridian; -pi and +pi are the same meridian.
    if (lambda2 <= -pi)
        lambda2 = pi;
    return {phi2 * radToDeg, lambda2 * radToDeg};
}

double gf_angleDiff(double a, double b)
{
    if (a < b) {
        const double d = b - a;
        return d > pi ? d - twoPi : d;
    }
    if (a > b)
        return -gf_angleDiff(b, a);
    return 0.0;
}

bool QuadraticPath::positionAt(double t, LatLon& position, double& heading) const
{
    if (std::isnan(controlEast) || std::isnan(controlNorth))
        return false;
    if (t < tStart || t > tEnd)
        return false;
    const double u = (t - tStart) / (tEnd - tStart);
    if (!(u >= 0.0 && u <= 1.0)) // also rejects the NaN of an empty time span
        return false;

    const double a = 2.0 * u * (1.0 - u);
    const double b = u * u;
    const double east = a * controlEast + b * endEast;
    const double north = a * controlNorth + b * endNorth;
    const double dEast = 2.0 * (1.0 - u) * controlEast + 2.0 * u * (endEast - controlEast);
    const double dNorth = 2.0 * (1.0 - u) * controlNorth + 2.0 * u * (endNorth - controlNorth);

    heading = std::atan2(dEast, dNorth);
    if (heading < 0.0)
        heading += twoPi;
    if (heading >= twoPi)
        heading = 0.0;

    // Ground paths are a few hundred metres long; near a pole the cosine
    // would divide the east offset by almost nothing, so keep it bounded.
    const double cosLat = std::max(std::cos(originLat * degToRad), 1e-9);
    position.lat = originLat + north / metresPerDegree;
    double lon = originLon + east / (cosLat * metresPerDegree);
    // A stand next to the antimeridian must not give a longitude past +-180.
    if (lon > 180.0)
        lon -= 360.0;
    else if (lon <= -180.0)
        lon += 360.0;
    position.lon = lon;
    return true;
}

std::string gf_latLonText(const LatLon& position)
{
    return fmt::format("{:.6f},{:.6f}", position.lat, position.lon);
}

bool gf_isValidPosition(const LatLon& position)
{
    const bool nearZeroLat = position.lat >= 0.0 && position.lat <= 0.0009;
    const bool nearZeroLon = position.lon >= 0.0 && position.lon <= 0.05;
    return !(nearZeroLat && nearZeroLon);
}

} // namespace twk
