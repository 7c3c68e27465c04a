#pragma once
// The program's own scrambled form of the codes stored in dbase.xml (type
// designators, airline codes, registrations) and of the daily date token.
// The reading direction turns stored codes into the plain codes that traffic
// data uses; the writing direction (used by the dbase tool and the date token)
// is its exact inverse. Characters outside the code alphabet (A-Z, 0-9, '-')
// pass unchanged, '+' and blanks among them.
#include <string>

namespace twk {

// Stored registration -> plain registration, same length.
std::string gf_decryptRegcode(const std::string& code);
// Plain upper-case code -> scrambled code, same length. A lower-case letter
// throws std::runtime_error("regcode encrypt error").
std::string gf_encryptRegcode(const std::string& code);
// Stored airline code (6 characters) -> plain 3-letter ICAO code. A 3-character
// text is taken as it stands (with a warning line); any other non-empty length
// throws std::runtime_error("decrypt airl \"...\" error").
std::string gf_decryptAirline(const std::string& code);
// Stored type code -> plain ICAO type designator (3 or 4 characters keep their
// length; any other length gives the designator of its first two positions).
std::string gf_encryptCode(const std::string& code);

// Writing direction of the two stored forms above, for producing dbase.xml.
// gf_scrambleAirline takes a 3-character code and gives 6 characters.
std::string gf_scrambleAirline(const std::string& plain);
// A plain designator of 1 to 4 characters gives a stored code of the same length.
std::string gf_scrambleTypeCode(const std::string& plain);

} // namespace twk
