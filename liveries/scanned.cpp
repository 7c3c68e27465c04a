// output\LiveriesScanned.xml: written at the end of a scan, read by the
// start-ups that do not scan.
#include "liveries/scanned.h"

#include <tuple>

#include <fmt/format.h>

#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "foundation/xmlmeta.h"

namespace twk {

// Holds the liveries of a scan in one list and carries them over to later runs as XML.
// lf_writeLiveriesScanned turns each record into a liv element through lf_writeLiv, and
// lf_readLiveriesScanned fills the list again by the same attribute names. The folder number is
// not stored, so a record read back has 0.
std::list<LiveryData> liveryList;

bool LiveryData::operator<(const LiveryData& other) const
{
    // Two records that differ only in cargo are equal here, which is why
    // lf_removeDuplicateLiveries compares that flag itself.
    return std::tie(airline, type, atcid, title) < std::tie(other.airline, other.type, other.atcid, other.title);
}

void lf_writeLiv(pugi::xml_node liveries, const LiveryData& livery)
{
    pugi::xml_node liv = liveries.append_child("liv");
    liv.append_attribute("airl") = livery.airline.c_str();
    liv.append_attribute("type") = livery.type.c_str();
    // The attribute is written for cargo liveries only; the other four are written even when
    // empty.
    if (livery.cargo)
        liv.append_attribute("cargo") = "true";
    liv.append_attribute("title") = livery.title.c_str();
    liv.append_attribute("atcid") = livery.atcid.c_str();
}

void lf_writeLiveriesScanned()
{
    // Writing nothing means that a later start-up without a scan finds no file and ends with
    // exception 51.
    if (liveryList.empty())
        return;
    pugi::xml_document doc;
    gf_writeMetaHeader(doc);
    pugi::xml_node liveries = doc.append_child("liveries");
    for (const LiveryData& livery : liveryList)
        lf_writeLiv(liveries, livery);
    gf_saveXml(doc, liveriesScannedPath);
    gf_log(fmt::format("{} liveries in {}", liveryList.size(), liveriesScannedPath.string()));
}

void lf_readLiveriesScanned()
{
    // Emptied before anything can fail, so that no error leaves the records of an earlier read
    // behind.
    liveryList.clear();
    const std::string pathText = liveriesScannedPath.string();
    pugi::xml_document doc;
    // The result is false for a file that is missing and also for one that is not well-formed XML.
    if (!doc.load_file(liveriesScannedPath.c_str()))
        throw UserErrorException(51, fmt::format("File {} not found", pathText));
    try {
        gf_checkMetaHeader(doc); // an incomplete header is only worth a warning
        const pugi::xml_node liveries = doc.child("liveries");
        if (!liveries)
            throw UserErrorException(52, fmt::format("{} does not contain a <liveries> section", pathText));
        for (const pugi::xml_node liv : liveries.children("liv")) {
            // The record is filled in place; a std::list does not move its elements.
            LiveryData& livery = liveryList.emplace_back();
            livery.airline = gf_attributeText(liv, "airl");
            livery.type = gf_attributeText(liv, "type");
            livery.title = gf_attributeText(liv, "title");
            livery.atcid = gf_attributeText(liv, "atcid");
            livery.cargo = gf_attributeBool(liv, "cargo");
        }
    } catch (const pugi::xpath_exception& e) {
        // An XPath error is only logged, and the records read before it stay. The exception 52
        // above is of another type and passes through.
        const char* description = e.result().description();
        gf_log(description != nullptr && *description != '\0' ? description : "No error");
    }
    if (liveryList.empty())
        throw UserErrorException(53, pathText + " does not contain liveries");
    gf_log(fmt::format("No scan done, {} liveries read from {}", liveryList.size(), pathText));
}

} // namespace twk
