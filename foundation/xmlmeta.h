#pragma once
// The meta header that the program's own XML data files begin with, and the
// typed attribute getters shared by the XML readers.
#include <string>

#include <pugixml.hpp>

#include "foundation/parameters.h"

namespace twk {

// The four header entries. The writer takes copyright from its object; the
// checker reports what it found per call, so these objects hold only the
// texts of a header being written. They are not settings.
extern StringParameter metaAuthor;    // "author"
extern StringParameter metaVersion;   // "version"
extern StringParameter metaDate;      // "date"
extern StringParameter metaCopyright; // "copyright"

// Appends <meta> with the info entries author, version, date and copyright
// as the node's last child; false when anything cannot be added.
bool gf_writeMetaHeader(pugi::xml_node node);
// True when the top-level <meta> holds author, date and version; otherwise
// the warning "meta data incorrect?" and false. Safe to run on several threads.
bool gf_checkMetaHeader(const pugi::xml_document& doc);

bool lf_addMetaInfo(pugi::xml_node meta, const std::string& name, const std::string& value);
std::string lf_metaXPath(const std::string& name);
// Reads the entry's value into `value`; false (and an empty value) when the
// document has no such entry.
bool lf_readMetaInfo(const pugi::xml_document& doc, const std::string& name, std::string& value);

// The element's first attribute of that name: its text ("" when missing);
// its text read as strtod does (0 when missing or not a number); true when the
// text begins with 1, t, T, y or Y.
std::string gf_attributeText(pugi::xml_node element, const char* name);
double gf_attributeDouble(pugi::xml_node element, const char* name);
bool gf_attributeBool(pugi::xml_node element, const char* name);

} // namespace twk
