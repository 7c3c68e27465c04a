// dbase.xml, which the program also downloads: read as the start-up reads
// it, then asked what the program asks of it. A file that cannot be used
// throws (the start-up reports it); one that is read answers every query.
#include "fuzzing.h"

#include "refdata/dbase.h"

#include <cmath>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    const std::filesystem::path path = fuzz::workFolder() / "dbase.xml";
    fuzz::writeFile(path, data, size);
    try {
        gf_readDbase(path);
    } catch (const std::exception&) {
        return 0;
    }
    fuzz::require(!knownTypes.empty() && !icaoAirlines.empty(), "the required sections hold codes");
    for (const auto& [type, halfSpan] : halfSpans)
        fuzz::require(std::isfinite(halfSpan), "finite half spans");
    for (const std::string type : {"B738", "A388", "C172", "EC35", "ZZZZ", ""}) {
        (void)gf_aircraftCategory(type);
        (void)gf_isKnownType(type);
        (void)gf_halfSpanNm(type);
    }
    for (const std::string registration : {"PH-BXA", "PHBXA", "GABCD", "N12345", ""}) {
        (void)gf_airlineOfRegistration(registration);
        (void)gf_typeOfRegistration(registration);
        (void)gf_operatorOfRegistration(registration);
    }
    (void)gf_isKnownAirline("KLM");
    (void)gf_lookupPublisher("flytampa-airport-ehaa-amsterdam");
    return 0;
}
