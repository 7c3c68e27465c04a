// The registration tables. Their readers (the liveries' atc ids and the
// registration files) come with the livery scan; until then the tables stay
// as the database build leaves them: empty, so the registration step of the
// matching finds nothing and no title is special.
#include "liveries/regcodes.h"

namespace twk {

std::unordered_map<std::string, std::string_view> regcodeTitles;
std::vector<std::string_view> specialTitles;
std::vector<std::string> dontUseTitles;

void lf_collectInlineRegcodes() {}

void lf_processOfflineRegcodes() {}

} // namespace twk
