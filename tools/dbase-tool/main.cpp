// dbase-tool: makes the program's default dbase.xml from public reference
// tables.
//
//   dbase-tool build <data folder> <readable.xml>
//       icao_types.tsv, similar_types.txt, airlines.csv and wingspans.csv of
//       the data folder -> dbase.xml with plain codes (for reading and review)
//   dbase-tool scramble <readable.xml> <dbase.xml>
//       the readable form -> the stored form that the program reads, every
//       type code, airline code and registration in the program's scrambled form
//
// Aircraft categories follow from the ICAO class and wake category:
//   rotorcraft        class H (helicopter), G (gyroplane) or T (tilt-rotor)
//   heavy             wake category H or J
//   buzjet            jets whose maker/model names a business jet (list below)
//   high_performance  other single-engine jets, the multi-engine combat and
//                     training jets listed below, and other light jets
//   large             other jets and all other aircraft of wake category M
//   (light)           everything else: in no category section
// Cargo types are the types whose model name says cargo or freighter; cargo
// operators the airlines whose name says cargo or freight. The airline codes
// are those of the table and the livery scan's "ZZZ" (generic) and "PVT"
// (private and government operators).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "csvreader.h"
#include "refdata/scramble.h"

namespace {

// Maker:model fragments of business jets in ICAO Doc 8643.
const std::vector<std::string> businessJetNames = {
    "Citation", "Gulfstream", "DASSAULT:Falcon", "DASSAULT:Mystere", "LEARJET:", "LEAR JET:", "Challenger",
    "BOMBARDIER:BD-700", "Phenom", "Legacy", "Praetor", "HS-125", "BAe-125", "Hawker 4000", "Hawker 400",
    "Hawker 200", "Beechjet", "Premier", "HondaJet", "ECLIPSE:", "Westwind", "1125 Astra", "1126 Galaxy",
    "Sabreliner", "Sabre 75", "Sabre 80", "Jetstar", "Jet Commander", "Commodore Jet", "MU-300 Diamond",
    "Corvette", "PILATUS:PC-24", "CIRRUS:SF-50", "SJ-30", "HFB-320 Hansa", "MS-760 Paris", "VISIONAIRE:",
    "SPECTRUM:", "FJ-100", "AdamJet", "TJ-1500", "G-180 SPn"};
// A model name that marks an airliner even when a business version shares the designator.
const std::vector<std::string> airlinerNames = {"Regional Jet"};

// Multi-engine combat and training jets (single-engine jets count without a list).
const std::set<std::string> combatJets = {
    "A10", "A3", "A37", "A6", "AJET", "AT3", "B21", "BUC", "CKUO", "CNBR", "E530", "EUFI", "F1", "F117", "F14",
    "F15", "F18H", "F18S", "F22", "F4", "F5", "F5SA", "FOUG", "IL28", "J20", "J8A", "J8B", "JAGR", "JH7", "KAAN",
    "KF21", "L15", "LTNG", "M346", "METR", "MG19", "MG25", "MG29", "MG31", "MG44", "MT2", "Q5", "RFAL", "S37",
    "SATA", "SB05", "SU24", "SU25", "SU27", "SU57", "T2", "T22M", "T37", "T38", "T4", "TOR", "TU16", "TU22",
    "VAUT", "Y130", "YK28", "YURO"};

struct TypeInfo {
    std::string cls; // like L2J
    std::string wtc; // L, M, H, J, L/M
    std::vector<std::string> names; // maker:model
};

bool lf_containsAny(const std::string& text, const std::vector<std::string>& fragments)
{
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](const std::string& f) { return text.find(f) != std::string::npos; });
}

std::string lf_lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::ifstream lf_open(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return in;
}

std::string lf_join(const std::vector<std::string>& codes, std::size_t from, std::size_t count)
{
    std::string text;
    for (std::size_t i = from; i < codes.size() && i < from + count; ++i) {
        if (!text.empty())
            text += ",";
        text += codes[i];
    }
    return text;
}

// A section of comma lists, 20 codes an element, so that the file stays readable.
void lf_addListSection(pugi::xml_document& doc, const char* section, const char* child, const char* attribute,
                       const std::set<std::string>& codes)
{
    pugi::xml_node node = doc.append_child(section);
    const std::vector<std::string> list(codes.begin(), codes.end());
    for (std::size_t i = 0; i < list.size(); i += 20)
        node.append_child(child).append_attribute(attribute) = lf_join(list, i, 20).c_str();
}

int lf_build(const std::string& dataFolder, const std::string& outPath)
{
    std::map<std::string, TypeInfo> types;
    {
        std::ifstream in = lf_open(dataFolder + "/icao_types.tsv");
        csvreader::Reader table(in, '\t');
        std::vector<std::string> f;
        table.next(f); // header
        while (table.next(f)) {
            if (f.size() < 5 || f[0].empty())
                continue;
            TypeInfo& info = types[f[0]];
            info.cls = f[1];
            info.wtc = f[2];
            info.names.push_back(f[3] + ":" + f[4]);
        }
    }

    std::set<std::string> all, highPerf, heavy, large, buzjet, rotorcraft, cargoTypes;
    for (const auto& [code, info] : types) {
        all.insert(code);
        std::string names;
        for (const auto& n : info.names)
            names += n + "|";
        if (lf_containsAny(lf_lower(names), {"cargo", "freighter"}))
            cargoTypes.insert(code);
        const char kind = info.cls.empty() ? '-' : info.cls[0];
        const char engine = info.cls.size() >= 3 ? info.cls[2] : '-';
        const char engines = info.cls.size() >= 2 ? info.cls[1] : '-';
        if (kind == 'H' || kind == 'G' || kind == 'T')
            rotorcraft.insert(code);
        else if (info.wtc == "H" || info.wtc == "J")
            heavy.insert(code);
        else if (engine == 'J') {
            if (lf_containsAny(names, businessJetNames) && !lf_containsAny(names, airlinerNames))
                buzjet.insert(code);
            else if (engines == '1' || combatJets.contains(code) || info.wtc == "L")
                highPerf.insert(code);
            else
                large.insert(code);
        } else if (info.wtc == "M")
            large.insert(code);
    }

    std::vector<std::vector<std::string>> groups;
    {
        std::ifstream in = lf_open(dataFolder + "/similar_types.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line[0] == '#')
                continue;
            std::vector<std::string> group;
            std::stringstream words(line);
            std::string code;
            while (words >> code)
                group.push_back(code);
            if (group.size() >= 2)
                groups.push_back(group);
        }
    }

    std::set<std::string> airlines, cargoOperators;
    {
        std::ifstream in = lf_open(dataFolder + "/airlines.csv");
        csvreader::Reader table(in);
        std::vector<std::string> f;
        table.next(f); // header
        while (table.next(f)) {
            if (f.size() < 3 || f[0].size() != 3)
                continue;
            airlines.insert(f[0]);
            const std::string name = lf_lower(f[2]);
            if (name.find("cargo") != std::string::npos || name.find("freight") != std::string::npos)
                cargoOperators.insert(f[0]);
        }
    }
    // The livery scan's own codes, which every airline check must pass: "ZZZ"
    // for a generic livery and "PVT", under which the liveries of private and
    // government operators are filed.
    airlines.insert("ZZZ");
    airlines.insert("PVT");

    std::vector<std::pair<std::string, std::string>> spans;
    {
        std::ifstream in = lf_open(dataFolder + "/wingspans.csv");
        csvreader::Reader table(in);
        std::vector<std::string> f;
        table.next(f); // header
        while (table.next(f)) {
            // Only designators the program knows: others would only be skipped at every start.
            if (f.size() >= 2 && all.contains(f[0]) && !f[1].empty())
                spans.emplace_back(f[0], f[1]);
        }
    }

    pugi::xml_document doc;
    doc.append_child(pugi::node_comment)
        .set_value(" Tarnwick default reference data: ICAO Doc 8643 type designators, similar-type groups,"
                   " OpenFlights airline codes and FAA wing spans ");
    lf_addListSection(doc, "aircrafts", "aircraft", "types", all);
    lf_addListSection(doc, "high_performance", "hpf", "types", highPerf);
    lf_addListSection(doc, "heavy", "hvy", "types", heavy);
    lf_addListSection(doc, "large", "lar", "types", large);
    lf_addListSection(doc, "buzjet", "bzj", "types", buzjet);
    lf_addListSection(doc, "rotorcraft", "rot", "types", rotorcraft);
    lf_addListSection(doc, "cargo_types", "cargo_type", "types", cargoTypes);
    {
        pugi::xml_node node = doc.append_child("similar_types");
        for (const auto& group : groups)
            node.append_child("similar").append_attribute("types") = lf_join(group, 0, group.size()).c_str();
    }
    lf_addListSection(doc, "ICAO_airlines", "ICAO", "codes", airlines);
    lf_addListSection(doc, "cargo_operators", "ICAO", "codes", cargoOperators);
    doc.append_child("publishers");
    {
        pugi::xml_node node = doc.append_child("wingspans");
        for (const auto& [code, metres] : spans) {
            pugi::xml_node span = node.append_child("wingspan");
            span.append_attribute("type") = code.c_str();
            span.append_attribute("meters") = metres.c_str();
        }
    }
    doc.append_child("dbase");

    if (!doc.save_file(outPath.c_str(), "  ")) {
        std::cerr << "cannot write " << outPath << "\n";
        return 1;
    }
    std::cout << all.size() << " types (" << highPerf.size() << " high performance, " << heavy.size() << " heavy, "
              << large.size() << " large, " << buzjet.size() << " business jets, " << rotorcraft.size()
              << " rotorcraft), " << groups.size() << " similar groups, " << airlines.size() << " airlines, "
              << spans.size() << " wing spans -> " << outPath << "\n";
    return 0;
}

template <class F>
void lf_scrambleList(pugi::xml_attribute attribute, F scramble)
{
    std::string out;
    std::stringstream in(attribute.value());
    std::string piece;
    bool first = true;
    while (std::getline(in, piece, ',')) {
        if (!first)
            out += ",";
        first = false;
        out += scramble(piece);
    }
    attribute.set_value(out.c_str());
}

void lf_scrambleSection(pugi::xml_document& doc, const char* section, const char* child, const char* attribute,
                        std::string (*scramble)(const std::string&))
{
    for (pugi::xml_node n = doc.child(section).child(child); n; n = n.next_sibling(child))
        if (pugi::xml_attribute a = n.attribute(attribute))
            lf_scrambleList(a, scramble);
}

void lf_scrambleAttribute(pugi::xml_node node, const char* name, std::string (*scramble)(const std::string&))
{
    if (pugi::xml_attribute a = node.attribute(name); a && *a.value())
        a.set_value(scramble(a.value()).c_str());
}

int lf_scramble(const std::string& inPath, const std::string& outPath)
{
    pugi::xml_document doc;
    if (const auto loaded = doc.load_file(inPath.c_str()); !loaded) {
        std::cerr << inPath << ": " << loaded.description() << "\n";
        return 1;
    }
    for (const char* section : {"aircrafts", "high_performance", "heavy", "large", "buzjet", "rotorcraft", "cargo_types",
                                "similar_types"}) {
        for (pugi::xml_node n = doc.child(section).first_child(); n; n = n.next_sibling())
            if (pugi::xml_attribute a = n.attribute("types"))
                lf_scrambleList(a, twk::gf_scrambleTypeCode);
    }
    lf_scrambleSection(doc, "ICAO_airlines", "ICAO", "codes", twk::gf_scrambleAirline);
    lf_scrambleSection(doc, "cargo_operators", "ICAO", "codes", twk::gf_scrambleAirline);
    for (pugi::xml_node n = doc.child("wingspans").child("wingspan"); n; n = n.next_sibling("wingspan"))
        lf_scrambleAttribute(n, "type", twk::gf_scrambleTypeCode);
    for (pugi::xml_node n = doc.child("dbase").child("db"); n; n = n.next_sibling("db")) {
        lf_scrambleAttribute(n, "reg", twk::gf_encryptRegcode);
        lf_scrambleAttribute(n, "airl", twk::gf_scrambleAirline);
        lf_scrambleAttribute(n, "opr", twk::gf_scrambleAirline);
        lf_scrambleAttribute(n, "type", twk::gf_scrambleTypeCode);
    }
    if (!doc.save_file(outPath.c_str(), "  ")) {
        std::cerr << "cannot write " << outPath << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 3 && args[0] == "build")
            return lf_build(args[1], args[2]);
        if (args.size() == 3 && args[0] == "scramble")
            return lf_scramble(args[1], args[2]);
    } catch (const std::exception& e) {
        std::cerr << "dbase-tool: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: dbase-tool build <data folder> <readable.xml>\n"
                 "       dbase-tool scramble <readable.xml> <dbase.xml>\n";
    return 2;
}
