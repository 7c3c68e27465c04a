// input\fixes.xml: up to three top-level elements side by side, without a
// common root; of each name only the first counts.
#include "liveries/fixes.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "liveries/reports.h"
#include "refdata/dbase.h"

namespace twk {

std::unordered_map<std::string, std::string> modelFixes;
std::set<std::string> pvtFixes;
std::set<std::string> govFixes;

namespace {

// An entry without a wrong code would turn every empty airline code of a
// livery into "PVT", so it is refused rather than stored.
bool lf_hasWrongCode(const std::string& wrong)
{
    if (!wrong.empty())
        return true;
    gf_logWarning("fix without a wrong code skipped");
    return false;
}

void lf_readOperatorFixes(const pugi::xml_node element, std::set<std::string>& fixes, const char* kind)
{
    for (const pugi::xml_node fix : element.children("fix")) {
        const std::string wrong = fix.attribute("wrong").as_string();
        if (!lf_hasWrongCode(wrong))
            continue;
        if (icaoAirlines.contains(wrong)) {
            gf_logWarning(fmt::format("{} fix {} is an ICAO airline code? ", kind, wrong));
            continue;
        }
        if (!fixes.insert(wrong).second)
            gf_logWarning(fmt::format("wrong: {}, already exists, skipped", wrong));
    }
}

} // namespace

bool gf_readFixes()
{
    const std::string pathText = lf_scanPathText(fixesPath);
    pugi::xml_document doc;
    if (!doc.load_file(fixesPath.c_str()))
        throw UserErrorException(3, pathText + " (or sections of it) not found?");

    for (const pugi::xml_node fix : doc.child("fixes").children("fix")) {
        const std::string wrong = fix.attribute("wrong").as_string();
        const std::string correct = fix.attribute("correct").as_string();
        if (correct.empty() || !knownTypes.contains(correct)) {
            gf_logWarning(fmt::format("wrong fix {}->{}, the latter is not a valid model", wrong, correct));
            continue;
        }
        if (!lf_hasWrongCode(wrong))
            continue;
        if (!modelFixes.emplace(wrong, correct).second)
            gf_logWarning(fmt::format("wrong part of fix: {}, already exists, skipped", wrong));
    }
    lf_readOperatorFixes(doc.child("PVT_fixes"), pvtFixes, "PVT");
    lf_readOperatorFixes(doc.child("GOV_fixes"), govFixes, "GOV");

    gf_log(fmt::format("\"{}\" read", pathText));
    return !modelFixes.empty() && !pvtFixes.empty() && !govFixes.empty();
}

} // namespace twk
