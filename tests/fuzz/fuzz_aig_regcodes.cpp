// input\regcodesAIG\AIG-regcodes.xml, which the start-up downloads and a user
// may edit: its don't-use titles read as before a scan, its registrations
// bound as the database build binds them. Whatever the file holds, every
// binding is a registration of 1 to 12 bytes viewing a stored title, the
// report holds exactly its lines, and a title to drop is named once.
#include "regcodes_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    fuzz::setUpRegcodes();
    fuzz::clearRegcodes();
    fuzz::writeFile(aigRegcodesPath, data, size);

    lf_readDontUseTitles();
    fuzz::requireDontUseTitlesOnce();

    lf_processOfflineRegcodes();
    fuzz::requireSoundTables();
    fuzz::require(!offlineRegcodeMessages.empty(), "the file is reported when it exists");
    return 0;
}
