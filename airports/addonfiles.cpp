#include "airports/addonfiles.h"

namespace twk {

void lf_readAirportRecord(std::size_t, const std::vector<uint32_t>&, std::size_t, const std::string&,
                          const std::filesystem::path&)
{
}

bool lf_linkArchived(AirportFileData&, int&, const std::filesystem::path&) { return false; }

std::optional<std::filesystem::path> lf_linkArchivedSimaddon(const AirportFileData&) { return std::nullopt; }

std::optional<std::filesystem::path> lf_linkArchivedThirdParty(const std::string&, const AirportFileData&)
{
    return std::nullopt;
}

void lf_resolveDuplicateIds(AirportFileData&) {}

void lf_generateAirportFile(AirportFileData&) {}

void lf_stripToCommunity(std::string& path)
{
    const auto at = path.find("Community");
    if (at != std::string::npos)
        path.erase(0, at);
}

} // namespace twk
