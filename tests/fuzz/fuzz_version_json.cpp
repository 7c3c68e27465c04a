// version.json as the download server gives it, read from the file the
// download wrote: the first line alone names the version (a version text or
// a one-line JSON object), whatever follows it and whichever line ends the
// file has; a first line longer than any version names none. The version
// texts themselves are fuzz_version_text's.
#include "fuzzing.h"

#include "refdata/download.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    const std::filesystem::path file = fuzz::workFolder() / "version.json";
    fuzz::writeFile(file, data, size);
    const Version read = gf_readVersionFile(file);

    std::string_view first = fuzz::asText(data, size);
    first = first.substr(0, first.find('\n'));
    const bool tooLong = first.size() > versionFileLimit; // no version is that long, and no more is read
    if (!first.empty() && first.back() == '\r')
        first.remove_suffix(1);
    fuzz::require(read == (tooLong ? Version() : Version(first)), "the version of the first line alone");
    return 0;
}
