// A *.TXT file of input\my_regcodes, written by the user with any editor: its
// don't-use titles read as before a scan, its lines bound as the database
// build binds them. Whatever the file holds, every binding is a registration
// of 1 to 12 bytes viewing a stored title, the report holds exactly its
// lines, a title to drop is longer than 8 bytes, trimmed and named once, and
// a second copy of the file changes no binding.
#include "regcodes_fuzzing.h"

#include <map>

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::map<std::string, std::string_view> bindings()
{
    return {twk::regcodeTitles.begin(), twk::regcodeTitles.end()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    fuzz::setUpRegcodes();
    fuzz::clearRegcodes();
    const std::filesystem::path copy = myRegcodesFolder / "z-copy.TXT";
    std::filesystem::remove(copy);
    fuzz::writeFile(myRegcodesFolder / "codes.txt", data, size);

    lf_readMyDontUseTitles();
    fuzz::requireDontUseTitlesOnce();
    for (const std::string& title : dontUseTitles) {
        fuzz::require(title.size() > 8, "a don't-use title is longer than 8 bytes");
        fuzz::require(!blank(title.front()) && !blank(title.back()), "a don't-use title is trimmed");
    }

    lf_processOfflineRegcodes();
    fuzz::requireSoundTables();
    fuzz::require(!offlineRegcodeMessages.empty(), "the folder is reported when it holds a file");
    const auto once = bindings();

    fuzz::clearRegcodes();
    fuzz::writeFile(copy, data, size);
    lf_processOfflineRegcodes();
    fuzz::requireSoundTables();
    fuzz::require(bindings() == once, "the same lines again bind the same");
    return 0;
}
