#pragma once
// The update checks of the start-up: the registration codes file
// AIG-regcodes.xml and the reference database dbase.xml are fetched when the
// server offers a newer version or the installed file is missing, and a
// newer program release has its installer fetched and unpacked beside the
// program (the user runs it; the program never does). The "Check version"
// command only reports what is newer.
//
// A downloaded file replaces the installed one only after it has been
// checked, and its stored version changes only once it is in place: a bad
// download keeps the old file and its version, and is tried again at the
// next check.
#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/version.h"

namespace twk {

class ZipArchive;

void gf_updateAigRegcodes();
void gf_updateDbase();
// Throws UserErrorException 99 once the installer of a newer release has
// been unpacked: the start-up stops there and shows the notice.
void gf_checkProgramVersion(const std::filesystem::path& installPath);
bool lf_downloadInstaller(const Version& version);
// Writes the archive's one entry to install_new_version.exe; sets `written`
// when it is there whole.
void lf_extractInstaller(bool& written, const ZipArchive& archive, std::uint64_t index, const std::string& archiveName);
// The newer versions of the program and its data, one text; empty when
// everything is up to date.
std::string gf_newVersionsText();

// Whether a downloaded AIG-regcodes.xml may replace the installed one; a
// refusal says why in `reason`. Until a check is set, a file passes when it
// is XML with the registration file's root element. The registration reader
// may set a check of its own (through the wiring of the layers).
using RegcodesFileCheck = bool (*)(const std::filesystem::path& file, std::string& reason);
void gf_setRegcodesFileCheck(RegcodesFileCheck check);
bool lf_regcodesFileIsXml(const std::filesystem::path& file, std::string& reason);

} // namespace twk
