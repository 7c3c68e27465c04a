#pragma once
// Great-circle geometry on latitude/longitude in degrees. Headings and
// bearings are radians, clockwise from true north; distances in nautical
// miles unless a name says otherwise. Everything here is pure and thread-safe.
#include <string>

namespace twk {

inline constexpr double degToRad = 0.017453292519943295;    // pi / 180
inline constexpr double radToDeg = 57.29577951308232;       // 180 / pi
inline constexpr double twiceEarthRadiusNm = 6875.493541569878; // 2 * 10800 / pi
inline constexpr double radiansPerFoot = 4.787404208238998e-8;
inline constexpr double metresPerDegree = 111132.95;

// A distance given in metres, in nautical miles (1852 m each): the form
// distances are kept and compared in.
constexpr double gf_metresToNm(double metres)
{
    return metres * (1.0 / 1852.0);
}

struct LatLon {
    double lat = 0.0; // degrees, north positive
    double lon = 0.0; // degrees, east positive

    // Initial great-circle bearing to `to`, radians in [0, 2pi); 0 for equal points.
    double bearingTo(const LatLon& to) const;

    friend bool operator==(const LatLon&, const LatLon&) = default;
};

// Haversine distance in nautical miles.
double gf_distanceNm(const LatLon& a, const LatLon& b);

// The point reached from `from` along `bearing` (radians) after `feet`.
// The longitude lies in (-180, 180]; a point on the antimeridian is +180.
LatLon gf_destinationPoint(const LatLon& from, double bearing, double feet);

// Signed turn from heading a to heading b (both in [0, 2pi)), positive
// clockwise, in [-pi, pi].
double gf_angleDiff(double a, double b);

// A quadratic Bezier curve in a flat local frame (metres east/north of the
// origin), run through in time; the curved ground path of a taxiing aircraft.
// A NaN in either control coordinate marks a path without a curve.
struct QuadraticPath {
    double originLat = 0.0;
    double originLon = 0.0;
    double tStart = 0.0;
    double endNorth = 0.0;
    double endEast = 0.0;
    double tEnd = 0.0;
    double controlEast = 0.0;
    double controlNorth = 0.0;

    // Position and heading (radians, [0, 2pi)) at time t; false outside the
    // path's time span or for a path without a curve.
    bool positionAt(double t, LatLon& position, double& heading) const;
};

// "52.308600,4.763900"
std::string gf_latLonText(const LatLon& position);

// False at or right next to (0, 0), where a missing position would land.
bool gf_isValidPosition(const LatLon& position);

} // namespace twk
