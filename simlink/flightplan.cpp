// The flight-plan files of the live AI aircraft: one small AceXML plan per
// object in a folder of the program's own.
#include "simlink/flightplan.h"

#include <fstream>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/text.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

// The text of an element: the airport codes come from the network, so the
// markup characters are escaped, control characters (which XML cannot carry
// and which would break the line layout) are dropped, and a text that is not
// valid UTF-8 keeps only its ASCII characters.
std::string lf_xmlText(std::string_view text)
{
    bool utf8 = true;
    try {
        win32::gf_wideFromUtf8(text);
    } catch (const std::exception&) {
        utf8 = false;
    }
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || (!utf8 && byte >= 0x80))
            continue;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

bool lf_isInstrumentFlight(AircraftCategory category)
{
    return category == AircraftCategory::Buzjets || category == AircraftCategory::Large ||
           category == AircraftCategory::Heavy;
}

} // namespace

bool gf_createFlightPlanFolder()
{
    flightPlanFolder = appDataFolder / flightPlanFolderName;
    if (!fs::exists(appDataFolder))
        fs::create_directories(appDataFolder);
    if (!fs::exists(flightPlanFolder))
        fs::create_directory(flightPlanFolder);
    return fs::is_directory(flightPlanFolder);
}

bool gf_removeFlightPlanFolder()
{
    try {
        if (fs::exists(flightPlanFolder))
            fs::remove_all(flightPlanFolder);
        return !fs::exists(flightPlanFolder);
    } catch (const std::exception& e) {
        gf_log(fmt::format("gf_removeFlightPlanFolder: {}", e.what()));
        return false;
    }
}

std::string gf_flightPlanFileName(std::uint32_t objectId)
{
    return fmt::format("{}.pln", objectId);
}

bool gf_writeFlightPlan(const fs::path& path, AircraftCategory category, const std::string& origin,
                        const std::string& destination)
{
    // Written beside the plan and renamed over it, so that the simulator
    // never reads half a plan.
    fs::path temporary = path;
    temporary += ".tmp";
    {
        // Binary, with the CR LF written out: the plan is a Windows text file
        // whatever the platform's own line end.
        std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!out.is_open())
            return false;
        constexpr std::string_view crlf = "\r\n";
        out << R"(<?xml version="1.0" encoding="UTF-8"?>)" << crlf;
        out << R"(<SimBase.Document Type="AceXML" version="4,3">)" << crlf;
        out << "<FlightPlan.FlightPlan>" << crlf;
        out << "<FPType>" << (lf_isInstrumentFlight(category) ? "IFR" : "VFR") << "</FPType>" << crlf;
        out << "<DepartureID>" << lf_xmlText(origin) << "</DepartureID>" << crlf;
        out << "<DestinationID>" << lf_xmlText(destination) << "</DestinationID>" << crlf;
        out << "</FlightPlan.FlightPlan>" << crlf;
        out << "</SimBase.Document>" << crlf;
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

} // namespace twk
