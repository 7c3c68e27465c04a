/*
 * Turns airport data into XML text and back into nodes, and gives tests plain lists and tuples to
 * compare. A typical path builds the text with airportFileText, parses it with parseInto and then
 * reads names or values from the document. The readers rely on pugixml's null nodes, so a missing
 * element yields an empty result and not a crash.
 */
#pragma once
// Parking files for the tests: documents as text, their parkpos elements and
// attribute lists, and the comparison of stands field by field.
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "airports/parkingfile.h"
#include "foundation/text.h"
#include "traffic/parkstate.h"

namespace twk::testing {

inline constexpr double radiansPerDegree = 0.017453292519943295;

inline std::string airportFileText(const AirportFileData& data, bool learned)
{
    pugi::xml_document document;
    // Not fatal, since GoogleTest's ASSERT macros need a function returning void; after a failure
    // the text of whatever was built is still returned.
    EXPECT_TRUE(lf_buildAirportDocument(document, data, learned));
    return gf_xmlText(document);
}

// Fills the caller's document because ASSERT_TRUE rules out a return value.
inline void parseInto(pugi::xml_document& document, const std::string& text)
{
    ASSERT_TRUE(document.load_string(text.c_str())) << text;
}

// The nodes are handles into the document and must not outlive it.
inline std::vector<pugi::xml_node> parkposOf(const pugi::xml_document& document)
{
    std::vector<pugi::xml_node> nodes;
    for (const pugi::xml_node node : document.child("parkpositions").children("parkpos"))
        nodes.push_back(node);
    return nodes;
}

inline std::vector<std::string> attributeNames(pugi::xml_node node)
{
    std::vector<std::string> names;
    for (const pugi::xml_attribute attribute : node.attributes())
        names.emplace_back(attribute.name());
    return names;
}

// The parameter names in file order.
inline std::vector<std::string> parameterNames(const pugi::xml_document& document)
{
    std::vector<std::string> names;
    for (const pugi::xml_node node : document.child("parameters").children("parameter"))
        names.emplace_back(node.attribute("name").value());
    return names;
}

inline std::string parameterValue(const pugi::xml_document& document, const std::string& name)
{
    // A missing parameter and an empty value both give an empty string.
    return document.child("parameters").find_child_by_attribute("parameter", "name", name.c_str())
        .attribute("value")
        .value();
}

inline auto optionFields(const StandOption& o)
{
    return std::make_tuple(o.airline, o.type, o.registration, o.csBefore, o.csAfter, o.hours.toBits(), o.id, o.day,
                           o.learned, o.soft);
}

inline void expectSameStands(const std::vector<Stand>& got, const std::vector<Stand>& want)
{
    // Fatal, because the loop indexes `want` by the size of `got`.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Stand& g = got[i];
        const Stand& w = want[i];
        SCOPED_TRACE("stand " + w.id);
        EXPECT_EQ(g.id, w.id);
        // Allows only a few units in the last place, so a coordinate rounded on its way through a
        // file fails.
        EXPECT_DOUBLE_EQ(g.latitude, w.latitude);
        EXPECT_DOUBLE_EQ(g.longitude, w.longitude);
        EXPECT_DOUBLE_EQ(g.heading, w.heading);
        EXPECT_DOUBLE_EQ(g.radius, w.radius);
        EXPECT_EQ(std::make_tuple(g.cargo, g.ramp, g.heli, g.manual, g.radius_change, g.cargo_change),
                  std::make_tuple(w.cargo, w.ramp, w.heli, w.manual, w.radius_change, w.cargo_change));
        // Leaves the whole function on a mismatch, so later stands are not compared.
        ASSERT_EQ(g.options.size(), w.options.size());
        for (std::size_t k = 0; k < g.options.size(); ++k)
            EXPECT_EQ(optionFields(g.options[k]), optionFields(w.options[k])) << "option " << k;
    }
}

} // namespace twk::testing
