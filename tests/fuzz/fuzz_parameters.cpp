// parameters.xml as the start of a run reads it: the load with its defaults
// and rewrite, the version update with its saves, and the archive version
// the start-up takes from it. Whatever the file holds, every number setting
// ends inside its range and the file written back stays in proportion.
#include "fuzzing.h"

#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/settings.h"
#include "foundation/version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    static const bool ready = [] {
        parametersFile = fuzz::workFolder() / "parameters.xml";
        parametersPath = parametersFile.string();
        // A version update deletes a downloaded installer: none here.
        newInstallerPath = fuzz::workFolder() / "install_new_version.exe";
        return true;
    }();
    (void)ready;

    fuzz::writeFile(parametersFile, data, size);
    gf_initParameters();
    (void)Version(ARCHIVE_VERSION.value.get());

    const ParameterLists lists = gf_parameterLists();
    for (const IntParameter* p : lists.ints)
        fuzz::require(p->value >= p->min && p->value <= p->max, "numbers within their range");
    for (const EditIntParameter* p : lists.editInts)
        fuzz::require(p->value >= p->min && p->value <= p->max, "numbers within their range");
    fuzz::require(lateralRangeNm.load() == LATERAL_RANGE.value
                      && lateralRangeMetres.load() == LATERAL_RANGE.value * 1852,
                  "the range mirrors follow LATERAL_RANGE");
    // Rewriting adds indentation, escapes and the missing entries, never
    // more than a few times what was read.
    std::error_code error;
    const std::uintmax_t written = std::filesystem::file_size(parametersFile, error);
    fuzz::require(!error && written <= 32 * size + 65536, "the rewritten file stays in proportion");
    return 0;
}
