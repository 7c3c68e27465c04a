#include "airports/bglreader.h"

#include "foundation/random.h"

namespace twk {

bool lf_hasAirportSection(const std::filesystem::path&) { return false; }

void lf_toParkingPositions(const std::filesystem::path&) { const TaskSlotRelease release; }

bool lf_readBglWords(const std::filesystem::path&, BglWords&) { return false; }

std::vector<AirportRecordRef> lf_findAirportRecords(const BglWords&) { return {}; }

std::pair<std::string, bool> lf_decodeIdentifierOrRegionCode(uint32_t) { return {{}, false}; }

std::string lf_parkingNamePrefix(uint8_t) { return {}; }

double lf_bglLongitude(uint32_t) { return 0.0; }
double lf_bglLatitude(uint32_t) { return 0.0; }

int32_t lf_readAirportAltitude(const std::vector<uint32_t>&, std::size_t) { return 0; }

bool lf_readAirportSubrecords(const std::vector<uint32_t>&, std::size_t, std::size_t, AirportFileData&,
                              AirportRecordState&, const std::filesystem::path&)
{
    return false;
}

void lf_readHelipad(const std::vector<uint32_t>&, std::size_t, std::size_t, AirportFileData&, AirportRecordState&) {}

void lf_readTaxiwayParkings(const std::vector<uint32_t>&, std::size_t, std::size_t, AirportFileData&,
                            std::set<std::string>&, bool&, const std::filesystem::path&)
{
}

} // namespace twk
