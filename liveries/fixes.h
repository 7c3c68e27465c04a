#pragma once
// Corrections for the codes that installed liveries carry (input\fixes.xml):
// type designators that are no ICAO designator, and the operator codes of
// private and government aircraft, whose liveries are filed under "PVT".
//
// Filled once by the start-up, before any scan, and only read afterwards
// (also by the scan tasks, without a lock).
#include <set>
#include <string>
#include <unordered_map>

namespace twk {

// wrong type designator -> the ICAO type it stands for (a type of dbase.xml)
extern std::unordered_map<std::string, std::string> modelFixes;
// airline codes of private operators
extern std::set<std::string> pvtFixes;
// airline codes of government operators
extern std::set<std::string> govFixes;

// Reads input\fixes.xml; dbase.xml must have been read. True only when all
// three collections hold an entry. Faulty entries are logged and skipped.
// Throws UserErrorException 3 when the file cannot be loaded or parsed.
bool gf_readFixes();

} // namespace twk
