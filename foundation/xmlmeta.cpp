/*
 * Writes and checks the meta header of XML files and reads typed attributes. The writer appends a
 * meta element and fills it through lf_addMetaInfo, while the checker looks up each entry by an
 * XPath from the document root. A header is therefore found only if the writer was given the
 * document itself as its node.
 */
#include "foundation/xmlmeta.h"

#include <cstdlib>

#include "foundation/log.h"
#include "foundation/timeutil.h"
#include "foundation/version.h"

namespace twk {

StringParameter metaAuthor{"author", ""};
StringParameter metaVersion{"version", ""};
StringParameter metaDate{"date", ""};
StringParameter metaCopyright{"copyright", "Copyright (c) the Tarnwick authors. All rights reserved."};

// pugixml reports a failed append as an empty handle, so each step is tested; after a failure the
// partly built entry stays in the tree.
bool lf_addMetaInfo(pugi::xml_node meta, const std::string& name, const std::string& value)
{
    pugi::xml_node info = meta.append_child("info");
    if (!info)
        return false;
    pugi::xml_attribute nameAttribute = info.append_attribute("name");
    if (!nameAttribute || !nameAttribute.set_value(name.c_str()))
        return false;
    pugi::xml_attribute valueAttribute = info.append_attribute("value");
    return valueAttribute && valueAttribute.set_value(value.c_str());
}

bool gf_writeMetaHeader(pugi::xml_node node)
{
    pugi::xml_node meta = node.append_child("meta");
    if (!meta)
        return false;
    const std::string version = programVersion.toString();
    const std::string date = gf_utcDateText();
    // The chain stops at the first entry that fails, leaving the earlier ones in place.
    return lf_addMetaInfo(meta, "author", "Tarnwick") && lf_addMetaInfo(meta, "version", version)
        && lf_addMetaInfo(meta, "date", date) && lf_addMetaInfo(meta, "copyright", metaCopyright.value.get());
}

// "date" gives /meta/info[@name='date']. The name goes in unescaped, so it must hold no
// apostrophe.
std::string lf_metaXPath(const std::string& name)
{
    std::string path;
    for (const char* piece : {"/", "meta", "/", "info", "[", "@", "name", "=", "'"})
        path += piece;
    path += name;
    path += "'";
    path += "]";
    return path;
}

bool lf_readMetaInfo(const pugi::xml_document& doc, const std::string& name, std::string& value)
{
    const pugi::xpath_node found = doc.select_node(lf_metaXPath(name).c_str());
    if (!found) {
        value.clear();
        return false;
    }
    // An entry without a value attribute yields "" and still counts as found.
    value = found.node().attribute("value").value();
    return true;
}

bool gf_checkMetaHeader(const pugi::xml_document& doc)
{
    // Kept per call: checks of several airport files run at the same time.
    std::string author, date, version;
    if (lf_readMetaInfo(doc, "author", author) && lf_readMetaInfo(doc, "date", date)
        && lf_readMetaInfo(doc, "version", version))
        return true;
    gf_logWarning("meta data incorrect?");
    return false;
}

std::string gf_attributeText(pugi::xml_node element, const char* name)
{
    return element.attribute(name).value();
}

double gf_attributeDouble(pugi::xml_node element, const char* name)
{
    const pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute)
        return 0.0;
    return std::strtod(attribute.value(), nullptr);
}

bool gf_attributeBool(pugi::xml_node element, const char* name)
{
    // A missing attribute reads as "", so index 0 is the terminator and the result is false.
    const char c = element.attribute(name).value()[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

} // namespace twk
