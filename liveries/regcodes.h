#pragma once
// Registrations bound to livery titles, the special liveries that only a
// registration may give out, and the titles the scan must not use.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace twk {

// registration -> title (a view of a stored title); byte-wise keys.
extern std::unordered_map<std::string, std::string_view> regcodeTitles;
// Titles the pick rule never hands out.
extern std::vector<std::string_view> specialTitles;
// Titles the scan drops.
extern std::vector<std::string> dontUseTitles;

// The registrations named by the liveries' own atc ids.
void lf_collectInlineRegcodes();
// The registrations of the registration files.
void lf_processOfflineRegcodes();

} // namespace twk
