#pragma once
// Registrations bound to livery titles, the special liveries that only a
// registration may give out, and the titles the scan must not use.
//
// The bindings come from three sources, bound in this order while the livery
// database is built, a later one replacing what an earlier one bound to the
// same registration: the liveries' own atc ids, AIG-regcodes.xml and the
// user's *.TXT files in input\my_regcodes. Start-up thread only; the matching
// reads the tables afterwards without a lock.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace twk {

// registration -> title (a view of a stored title); byte-wise keys.
extern std::unordered_map<std::string, std::string_view> regcodeTitles;
// Titles the pick rule never hands out: one entry per special binding, so a
// title of several special registrations stands here several times.
extern std::vector<std::string_view> specialTitles;
// Titles the scan drops, in the order read (a title two files name stands
// here twice). Filled just before a scan, emptied when it ends.
extern std::vector<std::string> dontUseTitles;
// The lines of output\info\OfflineRegcodes.txt, in the order produced.
extern std::vector<std::string> offlineRegcodeMessages;

// Longest registration a registration file may bind, in bytes.
inline constexpr std::size_t maxRegcodeLength = 12;

// Database build, first: the registrations named by the liveries' own atc
// ids. The first livery of the list keeps a registration that two liveries
// name; the others are reported in output\errors\InlineRegcodes.txt.
void lf_collectInlineRegcodes();
// Database build, second: AIG-regcodes.xml and the *.TXT files, with their
// report output\info\OfflineRegcodes.txt.
void lf_processOfflineRegcodes();

// Whether a downloaded AIG-regcodes.xml is one this reader can use: XML with
// its root element and at least one titled livery; `reason` says why not.
bool gf_checkAigRegcodesFile(const std::filesystem::path& file, std::string& reason);
// The bindings of input\regcodesAIG\AIG-regcodes.xml.
void lf_readAigRegcodes();
// The bindings of the *.TXT files of input\my_regcodes.
void lf_readMyRegcodes();

// Before a scan, when input\regcodesAIG\AIG-regcodes.xml exists: appends the
// titles of its <livery> elements without registrations to dontUseTitles.
void lf_readDontUseTitles();
// Before a scan, when input\my_regcodes holds a regular file (gf_countFiles):
// appends the one-field titles of its *.TXT files to dontUseTitles.
void lf_readMyDontUseTitles();

} // namespace twk
