/*
 * Takes the list of liveries through LiveriesScanned.xml and back, and pins down the order in
 * which it is sorted. Writing and reading share the global liveryList and one path, so a test
 * fills the list or the file, calls one side and looks at the other. The folder number is lost on
 * the way, and a file without usable liveries ends in a numbered user error with the list empty.
 */
#include <fstream>
#include <list>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/exceptions.h"
#include "liveries_fixture.h"

namespace twk::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Binary mode keeps the text as given, without line ends being translated on Windows.
void writeScanned(const std::string& text)
{
    std::ofstream(liveriesScannedPath, std::ios::binary) << text;
}

std::string readScanned()
{
    std::ifstream in(liveriesScannedPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares field by field because the order of LiveryData can't tell: it ignores folderNo and
// cargo, so two records that differ there would pass as equal.
bool same(const LiveryData& a, const LiveryData& b)
{
    return a.airline == b.airline && a.type == b.type && a.title == b.title && a.atcid == b.atcid
        && a.folderNo == b.folderNo && a.cargo == b.cargo;
}

class ScannedLiveries : public LiveriesTest {};

TEST_F(ScannedLiveries, OrderIsAirlineTypeAtcidTitleBytewise)
{
    // Each record is out of place for one reason: a shorter airline, an earlier type, a
    // registration, or the case of its title. X is a cargo livery of folder 2 and still comes
    // before Y, so neither field has a say.
    std::list<LiveryData> list{
        {"AAL", "B738", "A", "N123AA", 1, false},
        {"AAL", "B738", "Y", "", 1, false},
        {"AAL", "B738", "X", "", 2, true},
        {"AAL", "A320", "Z", "", 1, false},
        {"AAL", "B738", "x", "", 1, false},
        {"AA", "B738", "Q", "", 1, false},
    };
    list.sort();
    std::vector<std::string> titles;
    for (const LiveryData& livery : list)
        titles.push_back(livery.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Q", "Z", "X", "Y", "x", "A"}))
        << "the shorter airline first, then types, the liveries without registration first, capitals first";
    EXPECT_FALSE((LiveryData{"A", "B", "T", "", 1, false} < LiveryData{"A", "B", "T", "", 9, true}))
        << "folderNo and cargo take no part";
}

TEST_F(ScannedLiveries, WrittenAndReadBackGivesTheSameRecordsInOrder)
{
    // The records are listed in sorted order already, so the comparison below can go through both
    // lists side by side. The FedEx title holds quotes, an ampersand and angle brackets, which
    // must be escaped in the file and come back unchanged.
    const std::list<LiveryData> written{
        {"AAL", "B738", "American 737 ship 1", "", 3, false},
        {"AAL", "B738", "American 737 N921NN", "N921NN", 1, false},
        {"FDX", "B77W", "FedEx 777 \"Triple\" & <co>", "N850FD", 2, true},
        {"ZZZ", "C172", "Skyhawk white", "", 1, false},
    };
    liveryList = written;
    lf_writeLiveriesScanned();
    EXPECT_THAT(takeLog(), HasSubstr("4 liveries in " + liveriesScannedPath.string()));

    const std::string text = readScanned();
    EXPECT_THAT(text, HasSubstr("<liv airl=\"AAL\" type=\"B738\" title=\"American 737 ship 1\" atcid=\"\" />"))
        << "a pax livery has no cargo attribute, an empty registration an empty atcid";
    EXPECT_THAT(text, HasSubstr("<liv airl=\"FDX\" type=\"B77W\" cargo=\"true\" title="));
    EXPECT_THAT(text, HasSubstr("<meta>"));

    // The first round reads what was written from the original list, the second what was written
    // from the list just read, so a loss that only shows on rewriting is caught too.
    for (int round = 0; round < 2; ++round) {
        lf_readLiveriesScanned();
        ASSERT_EQ(liveryList.size(), written.size());
        auto read = liveryList.begin();
        // A copy, not a reference, since the folder number is set to 0 before comparing.
        for (LiveryData expected : written) {
            expected.folderNo = 0; // the file does not keep it
            EXPECT_TRUE(same(*read, expected)) << read->title;
            ++read;
        }
        EXPECT_THAT(takeLog(), HasSubstr("No scan done, 4 liveries read from " + liveriesScannedPath.string()));
        lf_writeLiveriesScanned(); // written again, read again: nothing changes
    }
    EXPECT_THAT(takeLog(), Not(HasSubstr("meta data incorrect?")));
}

TEST_F(ScannedLiveries, AttributesAreReadLeniently)
{
    // Yes, 1 and true mean cargo; false, an empty value and a missing attribute don't. The file
    // has no meta section, which brings a warning but doesn't stop the reading.
    writeScanned(R"(<?xml version="1.0"?>
<liveries>
	<liv airl="KLM" type="B738" cargo="Yes" title="t1" atcid="PH-BXA" />
	<liv airl="KLM" type="B738" cargo="1" title="t2" />
	<liv airl="KLM" type="B738" cargo="true" title="t3" atcid="" />
	<liv airl="KLM" type="B738" cargo="false" title="t4" atcid="" />
	<liv airl="KLM" type="B738" cargo="" title="t5" atcid="" />
	<other airl="XXX" />
	<liv airl="KLM" type="B738" />
</liveries>
)");
    lf_readLiveriesScanned();
    EXPECT_THAT(takeLog(), HasSubstr("===> meta data incorrect?")) << "read all the same";
    std::vector<std::pair<std::string, bool>> read;
    for (const LiveryData& livery : liveryList) {
        read.emplace_back(livery.title, livery.cargo);
        EXPECT_EQ(livery.folderNo, 0);
    }
    // Six records from seven elements: the one called other is skipped, while a liv without a
    // title is kept with an empty one.
    EXPECT_EQ(read, (std::vector<std::pair<std::string, bool>>{
                        {"t1", true}, {"t2", true}, {"t3", true}, {"t4", false}, {"t5", false}, {"", false}}));
    EXPECT_EQ(liveryList.front().atcid, "PH-BXA");
    EXPECT_EQ(std::next(liveryList.begin())->atcid, "") << "a missing atcid reads empty";
}

struct BadFileCase {
    const char* name;
    const char* text; // nullptr: no file at all
    const char* error;
};

class ScannedLiveriesBadFile : public ScannedLiveries, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(ScannedLiveriesBadFile, GivesItsErrorAndKeepsNothing)
{
    const BadFileCase& c = GetParam();
    // A record left from before, to show that a failed read empties the list instead of leaving
    // old liveries in it.
    liveryList = {{"OLD", "B738", "left from before", "", 1, false}};
    if (c.text != nullptr)
        writeScanned(c.text);
    const std::string path = liveriesScannedPath.string();
    try {
        lf_readLiveriesScanned();
        FAIL() << "no error";
    } catch (const UserErrorException& e) {
        // The expected text is a format string from the table, known only at run time, so
        // fmt::runtime is needed to get past the compile-time check.
        EXPECT_EQ(std::string(e.what()), fmt::format(fmt::runtime(c.error), path));
    }
    EXPECT_TRUE(liveryList.empty());
}

// A file that can't be parsed gives the same error 51 as a missing one. A file that parses is then
// told apart by whether the section is absent, 52, or there without a liv element, 53.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScannedLiveriesBadFile,
    ::testing::Values(BadFileCase{"missing", nullptr, "51: File {} not found"},
                      BadFileCase{"notWellFormed", "<liveries><liv airl=\"A\" type=\"B\" title=\"T\">",
                                  "51: File {} not found"},
                      BadFileCase{"noLiveriesSection", "<meta/><liv airl=\"A\" title=\"T\"/>",
                                  "52: {} does not contain a <liveries> section"},
                      BadFileCase{"emptyLiveries", "<liveries><other/></liveries>", "53: {} does not contain liveries"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty list is no error on the writing side: the call returns without a file or a log line.
TEST_F(ScannedLiveries, AnEmptyListWritesNoFile)
{
    liveryList.clear();
    lf_writeLiveriesScanned();
    EXPECT_FALSE(std::filesystem::exists(liveriesScannedPath));
    EXPECT_EQ(takeLog(), "");
}

} // namespace
} // namespace twk::testing
