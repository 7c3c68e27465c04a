#pragma once
// The reference data, fixes and empty report lists of a livery scan, for the
// tests of the scan's rules; what a test changes is put back afterwards.
#include <filesystem>
#include <list>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/catalogue.h"
#include "liveries/fixes.h"
#include "liveries/regcodes.h"
#include "liveries/reports.h"
#include "liveries/sections.h"
#include "liveries_fixture.h"
#include "refdata/dbase.h"

namespace twk::testing {

class ScanTest : public LiveriesTest {
protected:
    void SetUp() override
    {
        LiveriesTest::SetUp();
        savedKnownTypes = knownTypes;
        savedAirlines = icaoAirlines;
        savedModelFixes = modelFixes;
        savedPvtFixes = pvtFixes;
        savedGovFixes = govFixes;
        knownTypes = {"A20N", "A320", "A332", "B738", "B739", "B744", "B77L", "B77W", "C172", "C56X", "DH8D", "E190"};
        icaoAirlines = {"AAL", "BAW", "DLH", "EZY", "FDX", "KLM", "PVT", "RYR", "UAL", "ZZZ"};
        modelFixes = {{"B77F", "B77L"}, {"A32N", "A20N"}};
        pvtFixes = {"PRIV"};
        govFixes = {"CNV"};
        lf_clearScanLists();
        SUPPRESS_STUB.value = true;
        std::filesystem::create_directories(infoReportFolder);
        takeLog();
    }

    void TearDown() override
    {
        lf_clearScanLists();
        knownTypes = savedKnownTypes;
        icaoAirlines = savedAirlines;
        modelFixes = savedModelFixes;
        pvtFixes = savedPvtFixes;
        govFixes = savedGovFixes;
        SUPPRESS_STUB.value = true;
        LiveriesTest::TearDown();
    }

    // Every report line of the scan so far, each behind the name of its list,
    // in the order of the lists and, within a list, as appended.
    static std::vector<std::string> reportLines()
    {
        std::vector<std::string> lines;
        const auto add = [&](const char* name, const auto& list) {
            for (const std::string& line : list)
                lines.push_back(std::string(name) + ": " + line);
        };
        add("airline", invalidAirlineCodes);
        add("aircraft", invalidAircraftCodes);
        add("fix", codeFixes);
        add("cfg", invalidAircraftCfgFiles);
        add("section", incompleteFltsimSections);
        add("nofltsim", noFltsimSectionFiles);
        return lines;
    }

    // A record as "airline type title atcid [cargo] #folderNo".
    static std::string text(const LiveryData& r)
    {
        return r.airline + "|" + r.type + "|" + r.title + "|" + r.atcid + (r.cargo ? "|cargo" : "") + "|#"
               + std::to_string(r.folderNo);
    }

    static std::vector<std::string> texts(const std::list<LiveryData>& records)
    {
        std::vector<std::string> all;
        for (const LiveryData& r : records)
            all.push_back(text(r));
        return all;
    }

    // The lines of a text, split at line feeds (a last empty line dropped).
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> all;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                all.push_back(text.substr(start));
                break;
            }
            all.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return all;
    }

private:
    std::set<std::string> savedKnownTypes;
    std::set<std::string> savedAirlines;
    std::unordered_map<std::string, std::string> savedModelFixes;
    std::set<std::string> savedPvtFixes;
    std::set<std::string> savedGovFixes;
};

} // namespace twk::testing
