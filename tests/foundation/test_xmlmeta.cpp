/*
 * Exercises the writing and checking of the meta header and the attribute getters, on XML
 * documents held in memory. Headers come from gf_writeMetaHeader or from literal text parsed by
 * lf_parse, and gf_checkMetaHeader then judges them. Its warning is observed through LogCapture,
 * which points the shared twk::logFile at a temporary file, so a capture has to exist before the
 * check whose output is wanted and ends with its scope.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/log.h"
#include "foundation/timeutil.h"
#include "foundation/xmlmeta.h"

namespace {

// Points Log.txt at a file of this test and gives back what was written.
class LogCapture {
public:
    // The process id and the counter keep the file name apart from those of other running test
    // processes and of earlier captures. Captures must not overlap, since opening a file stream
    // that is already open fails.
    LogCapture()
        : path_(std::filesystem::temp_directory_path()
                / ("twk_xmlmeta_log_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++) + ".txt"))
    {
        std::lock_guard lock(twk::logMutex);
        twk::logFile.open(path_, std::ios::trunc);
    }
    // Leaves logFile closed, whatever it was before the capture. The inner block gives the mutex
    // back before the file is removed.
    ~LogCapture()
    {
        {
            std::lock_guard lock(twk::logMutex);
            twk::logFile.close();
        }
        std::filesystem::remove(path_);
    }
    std::string text()
    {
        {
            std::lock_guard lock(twk::logMutex);
            // Lines still in the stream's buffer would be missing when the file is read through
            // the separate stream below.
            twk::logFile.flush();
        }
        std::ifstream in(path_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

pugi::xml_document lf_parse(const char* text)
{
    pugi::xml_document doc;
    // A fatal ASSERT needs a function returning void, so a text that does not parse is reported
    // here and the caller goes on.
    EXPECT_TRUE(doc.load_string(text));
    return doc;
}

TEST(MetaHeader, WrittenHeaderHasTheFourEntriesInOrderAndPassesTheCheck)
{
    pugi::xml_document doc;
    const std::string before = twk::gf_utcDateText();
    ASSERT_TRUE(twk::gf_writeMetaHeader(doc));
    const pugi::xml_node meta = doc.first_child();
    EXPECT_STREQ(meta.name(), "meta");
    std::vector<std::string> names;
    for (pugi::xml_node info : meta.children("info"))
        names.push_back(info.attribute("name").value());
    EXPECT_EQ(names, (std::vector<std::string>{"author", "version", "date", "copyright"}));
    EXPECT_STREQ(meta.first_child().attribute("value").value(), "Tarnwick");
    // The entries are reached by position from here on, so these checks rely on the order compared
    // above.
    const pugi::xml_node version = meta.child("info").next_sibling();
    EXPECT_STREQ(version.attribute("value").value(), "9.0.1");
    const std::string date = version.next_sibling().attribute("value").value();
    // The writing may fall either side of midnight UTC.
    EXPECT_TRUE(date == before || date == twk::gf_utcDateText()) << date;
    EXPECT_EQ(std::string(meta.last_child().attribute("value").value()), twk::metaCopyright.value.get());

    LogCapture log;
    EXPECT_TRUE(twk::gf_checkMetaHeader(doc));
    EXPECT_EQ(log.text(), "");
}

TEST(MetaHeader, WriterAppendsAsTheLastChildOfAnElement)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("airport");
    root.append_child("first");
    ASSERT_TRUE(twk::gf_writeMetaHeader(root));
    EXPECT_STREQ(root.last_child().name(), "meta");
}

TEST(MetaHeader, WriterFailsOnANodeThatTakesNoChildren)
{
    pugi::xml_node none;
    EXPECT_FALSE(twk::gf_writeMetaHeader(none));
}

TEST(MetaHeader, IncompleteOrNestedHeadersFailWithOneWarning)
{
    // In turn: no date entry, a meta below another root so that /meta does not match, no meta at
    // all, and a name that differs only in case.
    const char* cases[] = {
        R"(<meta><info name="author" value="Tarnwick"/><info name="version" value="9.0.1"/></meta>)",
        R"(<root><meta><info name="author" value="a"/><info name="date" value="d"/><info name="version" value="v"/></meta></root>)",
        R"(<other/>)",
        R"(<meta><info name="Author" value="a"/><info name="date" value="d"/><info name="version" value="v"/></meta>)",
    };
    for (const char* text : cases) {
        pugi::xml_document doc = lf_parse(text);
        // A new capture for each text keeps the logs apart; one line is expected even for the text
        // that lacks every entry.
        LogCapture log;
        EXPECT_FALSE(twk::gf_checkMetaHeader(doc)) << text;
        EXPECT_EQ(log.text(), "===> meta data incorrect?\n") << text;
    }
}

TEST(MetaHeader, AnEntryWithoutValueCountsAsPresent)
{
    pugi::xml_document doc = lf_parse(
        R"(<meta><info name="author"/><info name="date" value="Jan  8, 2024"/><info name="version" value=""/></meta>)");
    std::string value = "stale";
    EXPECT_TRUE(twk::lf_readMetaInfo(doc, "author", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(twk::gf_checkMetaHeader(doc));
    EXPECT_FALSE(twk::lf_readMetaInfo(doc, "copyright", value));
    EXPECT_EQ(value, "");
}

TEST(MetaHeader, XPathIsBuiltFromItsPieces)
{
    EXPECT_EQ(twk::lf_metaXPath("date"), "/meta/info[@name='date']");
}

TEST(MetaHeader, ChecksOnSeveralThreadsAtOnceAgree)
{
    pugi::xml_document good;
    ASSERT_TRUE(twk::gf_writeMetaHeader(good));
    pugi::xml_document bad = lf_parse(R"(<meta><info name="author" value="x"/></meta>)");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // In the same round, threads with even and odd t take opposite documents. The
                // lambda copies t because the loop goes on changing it; the two shared documents
                // are only read, and each round writes to a document of its own.
                const bool expectGood = (t + i) % 2 == 0;
                if (twk::gf_checkMetaHeader(expectGood ? good : bad) != expectGood)
                    ++wrong;
                pugi::xml_document written;
                if (!twk::gf_writeMetaHeader(written))
                    ++wrong;
            }
        });
    // Joining comes before the count is read and before the documents the threads refer to go out
    // of scope.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(AttributeGetters, TextDoubleAndBool)
{
    pugi::xml_document doc = lf_parse(R"(<e a="yes" b="True" c="1" d="no" f="0" g="" h="2.5e1" i="12abc" j="abc" k="  7.5"/>)");
    const pugi::xml_node e = doc.child("e");
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(twk::gf_attributeBool(e, name)) << name;
    for (const char* name : {"d", "f", "g", "missing"})
        EXPECT_FALSE(twk::gf_attributeBool(e, name)) << name;
    // Exponents are understood (2.5e1 is 25), a leading number is taken from 12abc, blanks in
    // front are skipped, and text without a number reads as 0, just like a missing attribute.
    EXPECT_EQ(twk::gf_attributeDouble(e, "h"), 25.0);
    EXPECT_EQ(twk::gf_attributeDouble(e, "i"), 12.0);
    EXPECT_EQ(twk::gf_attributeDouble(e, "j"), 0.0);
    EXPECT_EQ(twk::gf_attributeDouble(e, "k"), 7.5);
    EXPECT_EQ(twk::gf_attributeDouble(e, "missing"), 0.0);
    EXPECT_EQ(twk::gf_attributeText(e, "a"), "yes");
    EXPECT_EQ(twk::gf_attributeText(e, "missing"), "");

    // A default-made node refers to nothing; the getters must answer as they do for a missing
    // attribute.
    const pugi::xml_node empty;
    EXPECT_EQ(twk::gf_attributeText(empty, "a"), "");
    EXPECT_EQ(twk::gf_attributeDouble(empty, "a"), 0.0);
    EXPECT_FALSE(twk::gf_attributeBool(empty, "a"));
}

} // namespace
