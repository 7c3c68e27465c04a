#pragma once
// Calls into the update checks, which are not here yet; refdata/seams.cpp
// gives each the least behaviour that keeps a run sound (no downloads).
#include <string>

namespace twk {

void gf_updateAigRegcodes();
void gf_updateDbase();
void gf_checkProgramVersion(const std::string& installPath);
bool gf_updateArchive();
bool gf_archiveFoldersMissing();
// The newer versions of the program and its data, one text; empty when
// everything is up to date.
std::string gf_newVersionsText();

} // namespace twk
