// input\fixes.xml, which the user may edit: read as the start-up reads it.
// A file that cannot be read throws the start-up's error 3; one that is
// read keeps only fixes that can apply: a wrong type fixed to a known type,
// and private and government codes that are no airline codes, none empty.
#include "fuzzing.h"

#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "liveries/fixes.h"
#include "refdata/dbase.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    static const bool once = [] {
        fixesPath = fuzz::workFolder() / "fixes.xml";
        knownTypes = {"A20N", "A388", "B744", "B77L", "B77W", "DH8D"};
        icaoAirlines = {"BAW", "KLM", "PVT", "RCH", "ZZZ"};
        return true;
    }();
    (void)once;
    modelFixes.clear();
    pvtFixes.clear();
    govFixes.clear();
    fuzz::writeFile(fixesPath, data, size);
    bool complete = false;
    try {
        complete = gf_readFixes();
    } catch (const UserErrorException& e) {
        fuzz::require(std::strncmp(e.what(), "3: ", 3) == 0, "an unreadable file is error 3");
        return 0;
    }
    fuzz::require(complete == (!modelFixes.empty() && !pvtFixes.empty() && !govFixes.empty()),
                  "complete when all three hold a fix");
    for (const auto& [wrong, correct] : modelFixes) {
        fuzz::require(!wrong.empty(), "a type fix has a wrong type");
        fuzz::require(knownTypes.contains(correct), "a type fix gives a known type");
    }
    for (const auto* fixes : {&pvtFixes, &govFixes})
        for (const std::string& code : *fixes) {
            fuzz::require(!code.empty(), "an operator fix has a code");
            fuzz::require(!icaoAirlines.contains(code), "an operator fix is no airline code");
        }
    return 0;
}
