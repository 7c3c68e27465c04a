/*
 * Gives the update calls bodies that do nothing and answer false or empty text.
 */
#include "refdata/seams.h"

namespace twk {

void gf_updateAigRegcodes() {}
void gf_updateDbase() {}
void gf_checkProgramVersion(const std::string&) {}
bool gf_updateArchive() { return false; }
bool gf_archiveFoldersMissing() { return false; }
std::string gf_newVersionsText() { return {}; }

} // namespace twk
