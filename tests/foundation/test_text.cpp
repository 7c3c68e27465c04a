// UTF conversions, encoding detection, the line readers and the writers.
#include "foundation/text.h"

#include "foundation/log.h"
#include "support/filelimit.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/knownfolders.h"
#include "support/testing.h"
#include <pugixml.hpp>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace twk;
using Lines = std::vector<std::string>;

namespace {

// Opens in binary so that "\r\n" stays visible to the comparisons. A file that can't be opened
// gives an empty string, the same as an empty file, so a case that expects "" has to check that
// the file exists as well.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder per case, also the working folder (for Log.txt).
// The line end the writers give each line: the system's.
#ifdef _WIN32
const std::string eol = "\r\n";
#else
const std::string eol = "\n";
#endif

// The working folder belongs to the whole process, so cases of this fixture can't run side by side
// in threads of one process. Whatever a case leaves in folder goes with it in TearDown.
class TextFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the temporary folder is made: TearDown runs even when the assertion below
        // fails, and it needs a folder to go back to.
        previous = fs::current_path();
        folder = twk::testing::makeTempFolder("twk_text");
        ASSERT_FALSE(folder.empty());
        fs::current_path(folder);
    }
    void TearDown() override
    {
        // The log goes first and the working folder second, because Windows deletes neither an
        // open file nor the current folder of a process.
        gf_closeLog();
        fs::current_path(previous);
        // With an error code remove_all doesn't throw, so a folder that can't be deleted doesn't
        // fail the case.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // The name may hold a subfolder, as in "counted/one", but that folder must exist already. The
    // stream is a temporary that closes at the end of its statement, so the bytes are in the file
    // before the path is returned. An existing file is overwritten.
    fs::path write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // UTF-16 little-endian bytes of the units, with or without the mark.
    static std::string utf16le(const std::u16string& units, bool mark = true)
    {
        // Splitting by mask and shift gives the same bytes whatever the byte order of the machine:
        // U+20AC becomes AC 20. Without the mark the caller's encoding is the only hint to the
        // order.
        std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
        for (char16_t u : units) {
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
        return bytes;
    }
    // The counterpart with the high byte first, so U+20AC becomes 20 AC. The mark is always
    // written here.
    static std::string utf16be(const std::u16string& units)
    {
        std::string bytes("\xFE\xFF");
        for (char16_t u : units) {
            bytes += static_cast<char>(u >> 8);
            bytes += static_cast<char>(u & 0xFF);
        }
        return bytes;
    }
    // The log is still open and is read through a second stream, so it has to be flushed first.
    // Element 0 is the header that opening the log writes; the messages of a case start at 1.
    std::vector<std::string> logLines()
    {
        gf_flushLog();
        std::ifstream in(folder / "Log.txt");
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line))
            out.push_back(line);
        return out;
    }
    fs::path previous;
    fs::path folder;
};

} // namespace

// ---- conversions ----------------------------------------------------------------

TEST(TextConversion, Utf8ToUtf16AndBack)
{
    // The last row gives the length 3 explicitly, since a string built from the bare literal would
    // end at the null and hold only "a".
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {"", u""},
        {"KLM", u"KLM"},
        {"caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"}, // outside the BMP: a surrogate pair
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    // Each row is checked in both directions, so a new row must be text that converts back to
    // exactly the same bytes.
    for (const auto& [utf8, utf16] : cases) {
        EXPECT_EQ(win32::gf_wideFromUtf8(utf8), utf16);
        EXPECT_EQ(win32::gf_utf8FromWide(utf16), utf8);
    }
}

TEST(TextConversion, InvalidUtf8ThrowsWithError1113)
{
    // One sample for each way to be malformed: C3 without its continuation byte, a continuation
    // byte alone, an overlong form of "/", an encoded surrogate (D800), a sequence cut short, FF,
    // which UTF-8 never uses, and U+110000, one past the last code point.
    const std::vector<std::string> invalid = {
        "\xC3\x28", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "ok\xFF", "\xF4\x90\x80\x80"};
    for (const std::string& text : invalid) {
        // Caught by hand rather than with EXPECT_THROW because the fields of the exception are
        // checked too. ADD_FAILURE doesn't end the case, so the remaining samples still run.
        try {
            (void)win32::gf_wideFromUtf8(text);
            ADD_FAILURE() << "no exception for " << ::testing::PrintToString(text);
        } catch (const win32::Utf8ConversionException& e) {
            EXPECT_EQ(e.errorCode, 1113u);
            EXPECT_EQ(e.kind, win32::ConversionKind::utf8ToUtf16);
            EXPECT_STREQ(e.what(), "Invalid UTF-8 sequence found in input string.");
        }
    }
}

TEST(TextConversion, InvalidUtf16ThrowsWithError1113)
{
    // A low surrogate alone, a high one at the end of the text, and a high one followed by an
    // ordinary unit. The third is built from single units because in a literal the escape \xD800
    // would take the following b as one more hex digit.
    const std::vector<std::u16string> invalid = {u"\xDC00", u"a\xD800", std::u16string{0xD800, u'b'}};
    for (const std::u16string& text : invalid) {
        try {
            (void)win32::gf_utf8FromWide(text);
            ADD_FAILURE() << "no exception";
        } catch (const win32::Utf8ConversionException& e) {
            EXPECT_EQ(e.errorCode, 1113u);
            // The error code is the same in both directions; kind and the text tell which
            // conversion failed.
            EXPECT_EQ(e.kind, win32::ConversionKind::utf16ToUtf8);
            EXPECT_STREQ(e.what(), "Invalid UTF-16 sequence found in input string.");
        }
    }
}

TEST(TextConversion, OverflowErrorText)
{
    // The error is obtained from the function that makes it, since provoking it through a
    // conversion would take an input longer than the largest int, over 2 GB.
    EXPECT_STREQ(win32::gf_inputTooLongError().what(), "Input string too long: size_t-length doesn't fit into int.");
}

TEST(TextConversion, AnsiIsWindows1252)
{
    // 80 and 9F are where Windows-1252 departs from Latin-1: they stand for the euro sign and a Y
    // with diaeresis, not for control characters.
    EXPECT_EQ(win32::gf_utf8FromAnsi("caf\xE9 \x80 \x9F"), "caf\xC3\xA9 \xE2\x82\xAC \xC5\xB8");
    EXPECT_EQ(win32::gf_utf8FromAnsi("\x81\x8D"), "\xC2\x81\xC2\x8D"); // unassigned bytes: C1 controls
    EXPECT_EQ(win32::gf_utf8FromAnsi(""), "");
    // Every E9 becomes two bytes, so 5000 bytes give 10000. A result buffer sized by the input
    // would be too small.
    const std::string longText(5000, '\xE9');
    EXPECT_EQ(win32::gf_utf8FromAnsi(longText).size(), 10000u);
}

TEST_F(TextFiles, KnownFolderComesFromTheSystemInUtf8)
{
    // The folder name holds a non-ASCII letter, so a path that came back in another encoding than
    // UTF-8 would not compare equal.
    const fs::path appData = folder / "conf \xC3\xA9";
    fs::create_directories(appData);
    twk::testing::setAppDataFolder(appData);
    const fs::path found = gf_knownFolder(CSIDL_APPDATA);
    // Put back before the checks, with no fatal assertion in between that could leave the case
    // early, so that later cases don't see this folder.
    twk::testing::restoreAppDataFolder();
    EXPECT_EQ(found, appData);
    // An id that names no folder gives an empty path, so callers have to test for that before they
    // append to it.
    EXPECT_TRUE(gf_knownFolder(12345).empty());
}

// ---- encoding detection ---------------------------------------------------------------

TEST_F(TextFiles, DetectionByTheByteOrderMark)
{
    // ANSI is the answer for any row without a whole mark, the empty file and single bytes
    // included. "\xFF\xFE" and "A" are separate literals because A is a hex digit and would
    // otherwise become part of the escape.
    const std::vector<std::pair<std::string, TextEncoding>> cases = {
        {"", TextEncoding::ANSI},
        {"A", TextEncoding::ANSI},
        {"\xFF", TextEncoding::ANSI},
        {"\xFF\xFE", TextEncoding::Unicode},
        {"\xFF\xFE" "A\0", TextEncoding::Unicode},
        {"\xFE\xFF", TextEncoding::Unicode_big_endian},
        {"\xEF\xBB\xBF", TextEncoding::UTF8_with_BOM},
        {"\xEF\xBB\xBFtext", TextEncoding::UTF8_with_BOM},
        {"\xEF\xBB", TextEncoding::ANSI},    // half a mark is no mark
        {"\xEF\xBB\x41", TextEncoding::ANSI}, // nor is EF BB with another byte
        {"plain text", TextEncoding::ANSI},
    };
    int n = 0;
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(gf_detectEncoding(write("f" + std::to_string(n++), bytes)), expected)
            << ::testing::PrintToString(bytes);
}

// none_found means that the file could not be opened, which keeps it apart from an empty file,
// reported as ANSI. The log has to be open before the call; its header makes the message the
// second line.
TEST_F(TextFiles, DetectionOfAMissingFileIsLogged)
{
    gf_openLog();
    const fs::path missing = folder / "missing.cfg";
    EXPECT_EQ(gf_detectEncoding(missing), TextEncoding::none_found);
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "cannot open file " + missing.string() + " for character encoding, err: 2");
}

// ---- readers ------------------------------------------------------------------------------

TEST_F(TextFiles, Utf16LinesLoseOnlyTheirLineEnds)
{
    // The encoding is what the caller claims and isn't derived from the bytes, so a row can
    // contradict its own mark.
    struct Case {
        std::string bytes;
        TextEncoding encoding;
        Lines lines;
    };
    // A line end closes a line and doesn't open another: "A\r\nB\r\n" gives two lines, not three,
    // while "x\r\n\r\ny" keeps its empty middle line. A file with nothing but the mark gives no
    // line at all, unlike the UTF-8 reader below.
    const std::vector<Case> cases = {
        {utf16le(u"A\r\nB\r\n"), TextEncoding::Unicode, {"A", "B"}},
        {utf16le(u"AB\nCD"), TextEncoding::Unicode, {"AB", "CD"}},  // bare line feeds keep the last character
        {utf16le(u"x\r\n\r\ny"), TextEncoding::Unicode, {"x", "", "y"}},
        {utf16le(u"caf\u00E9\r\n\U0001F600=1"), TextEncoding::Unicode, {"caf\xC3\xA9", "\xF0\x9F\x98\x80=1"}},
        {utf16be(u"title=\u20AC\r\nB"), TextEncoding::Unicode_big_endian, {"title=\xE2\x82\xAC", "B"}},
        {utf16le(u"le\n"), TextEncoding::Unicode_big_endian, {"le"}}, // the mark decides the order
        {utf16le(u"no mark\n", false), TextEncoding::Unicode, {"no mark"}},
        {utf16le(u""), TextEncoding::Unicode, {}},
        {utf16le(u"odd") + "\x41", TextEncoding::Unicode, {"odd"}}, // a half unit at the end is dropped
    };
    int n = 0;
    for (const Case& c : cases) {
        Lines lines;
        // The result is true for every row, so a dropped half unit at the end doesn't count as a
        // failure.
        EXPECT_TRUE(gf_readLinesByEncoding(c.encoding, write("u" + std::to_string(n++), c.bytes), lines));
        EXPECT_EQ(lines, c.lines) << "case " << n - 1;
    }
}

// Lines reach the caller one by one as they are converted. The two before the lone surrogate stay,
// while the bad line and "last" behind it are missing. The result is then the only sign that the
// list is incomplete.
TEST_F(TextFiles, Utf16LoneSurrogateStopsTheReadingAndIsReported)
{
    gf_openLog();
    std::u16string units = u"first\r\nsecond\r\nbad ";
    units += char16_t{0xDC00};
    units += u"\r\nlast\r\n";
    Lines lines;
    EXPECT_FALSE(gf_readLinesByEncoding(TextEncoding::Unicode, write("bad.cfg", utf16le(units)), lines));
    EXPECT_EQ(lines, (Lines{"first", "second"}));
    EXPECT_EQ(logLines().back(), "conversion from error from utf16 to utf8, code: 1113");
}

TEST_F(TextFiles, ByteReadersKeepBytesAndDropOnlyAWholeUtf8Mark)
{
    struct Case {
        std::string bytes;
        TextEncoding encoding;
        Lines lines;
    };
    // Nothing is converted here: E9 comes out as the single byte E9, and turning it into UTF-8 is
    // left to the caller. The bytes EF BB 41 were looked at as a possible mark and must come back
    // as text. A mark followed by nothing gives one empty line, an empty file none. A carriage
    // return is dropped only in front of a line feed, so "a\rb" stays whole.
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBF" "abc\r\ndef", TextEncoding::UTF8_with_BOM, {"abc", "def"}},
        {"\xEF\xBB\xBF", TextEncoding::UTF8_with_BOM, {""}},
        {"\xEF\xBB\x41" "BC\n", TextEncoding::UTF8_with_BOM, {"\xEF\xBB\x41" "BC"}},
        {"ab\n", TextEncoding::UTF8_with_BOM, {"ab"}},
        {"caf\xE9\r\n\r\nx\n", TextEncoding::ANSI, {"caf\xE9", "", "x"}},
        {"\xEF\xBB\xBFkept", TextEncoding::ANSI, {"\xEF\xBB\xBFkept"}},
        {"a\rb\n", TextEncoding::UTF8_without_BOM, {"a\rb"}},
        {"z", TextEncoding::none_found, {"z"}},
        {"", TextEncoding::ANSI, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        Lines lines;
        EXPECT_TRUE(gf_readLinesByEncoding(c.encoding, write("b" + std::to_string(n++), c.bytes), lines));
        EXPECT_EQ(lines, c.lines) << "case " << n - 1;
    }
}

// The one read of a file gives what its detection and its reading by that
// encoding give, byte for byte, whatever the file holds.
TEST_F(TextFiles, OneReadGivesWhatDetectionAndReadingGive)
{
    // The surrogate is in the second line, so both ways of reading should fail with "first"
    // already delivered.
    std::u16string lone = u"first\r\nbad ";
    lone += char16_t{0xDC00};
    lone += u"\r\nlast";
    // The rows name no expected lines, because the two-step way is the reference; what that way
    // should give is fixed by the cases above. Besides the marks, the list leans on odd endings
    // such as "a\n\n", "a\r\r\n" and "end\r", where two readers could easily differ.
    const std::vector<std::string> files = {
        "", "A", "\xFF", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF", "\xEF\xBB", "\xEF\xBB\x41" "BC\n",
        "\xEF\xBB\xBF" "abc\r\ndef", "caf\xE9\r\n\r\nx\n", "a\rb\n", "\n", "a\n\n", "a\r\r\n", "end\r",
        utf16le(u"A\r\nB\r\n"), utf16le(u"AB\nCD"), utf16le(u"x\r\n\r\ny"),
        utf16le(u"caf\u00E9\r\n\U0001F600=1"), utf16be(u"title=\u20AC\r\nB"), utf16le(u"odd") + "\x41",
        utf16le(u""), utf16le(lone),
    };
    int n = 0;
    for (const std::string& bytes : files) {
        const fs::path file = write("one" + std::to_string(n++), bytes);
        // Both lists start with an entry, so the comparison also shows that neither way clears
        // what the caller had.
        Lines twoSteps{"before"};
        const TextEncoding encoding = gf_detectEncoding(file);
        const bool read = gf_readLinesByEncoding(encoding, file, twoSteps);
        Lines oneRead{"before"};
        const TextRead result = gf_readTextLines(file, oneRead);
        EXPECT_EQ(result.encoding, encoding) << ::testing::PrintToString(bytes);
        EXPECT_EQ(result.read, read) << ::testing::PrintToString(bytes);
        EXPECT_EQ(oneRead, twoSteps) << ::testing::PrintToString(bytes);
    }

    gf_openLog();
    Lines none;
    // A missing file is reported with the same message as by gf_detectEncoding, and read is false,
    // so the caller doesn't take the empty list for an empty file.
    const TextRead missing = gf_readTextLines(folder / "missing.cfg", none);
    EXPECT_EQ(missing.encoding, TextEncoding::none_found);
    EXPECT_FALSE(missing.read);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(logLines().back(), "cannot open file " + (folder / "missing.cfg").string() + " for character encoding, err: 2");
}

TEST_F(TextFiles, ReadersOfAMissingFileGiveNothing)
{
    // One encoding for each kind of reading: plain bytes, UTF-16 units, and bytes behind a mark.
    for (TextEncoding encoding : {TextEncoding::ANSI, TextEncoding::Unicode, TextEncoding::UTF8_with_BOM}) {
        Lines lines;
        EXPECT_FALSE(gf_readLinesByEncoding(encoding, folder / "missing", lines));
        EXPECT_TRUE(lines.empty());
    }
    // Constructing a TextFile for a missing path doesn't throw; the null pointer from read is what
    // tells.
    TextFile file(folder / "missing");
    EXPECT_EQ(file.read(10), nullptr);
}

// The list isn't cleared, so a caller who reuses one gets the lines of both files. The mark is
// still dropped from the first new line, although that isn't the first in the list.
TEST_F(TextFiles, ReadersAppendToTheCallersLines)
{
    Lines lines{"kept"};
    EXPECT_TRUE(gf_readLinesByEncoding(TextEncoding::UTF8_with_BOM, write("x", "\xEF\xBB\xBFnew\n"), lines));
    EXPECT_EQ(lines, (Lines{"kept", "new"}));
}

TEST_F(TextFiles, TextFileTakesLinesAsBytes)
{
    // An empty file gives a null pointer just as a missing one does, so the caller can't tell the
    // two apart by the result.
    TextFile empty(write("empty", ""));
    EXPECT_EQ(empty.read(4), nullptr);

    // FF FE inside the file is plain content, and the bytes are neither decoded nor checked.
    TextFile file(write("UserCfg.opt", "InstalledPackagesPath \"D:\\MSFS\"\r\n\xFF\xFE raw\nlast"));
    std::vector<std::string>* lines = file.read(100);
    ASSERT_NE(lines, nullptr);
    // The pointer leads to the object's own member, so it is valid only as long as the TextFile
    // lives.
    EXPECT_EQ(lines, &file.lines);
    EXPECT_EQ(*lines, (Lines{"InstalledPackagesPath \"D:\\MSFS\"", "\xFF\xFE raw", "last"}));
    // The argument reserves room for that many lines; it is no limit and no promise of how many
    // there are.
    EXPECT_GE(file.lines.capacity(), 100u);
}

TEST(TextStreams, LinesOfAStream)
{
    std::istringstream in("a\r\n\nb");
    EXPECT_EQ(gf_readLinesToList(in), (std::list<std::string>{"a", "", "b"}));
    // Reading to the end leaves a stream in its end-of-file state, in which every further read
    // fails. The function has to clear that state, or the caller could not go on.
    EXPECT_TRUE(in.good()) << "the caller goes on using the stream";
    std::istringstream none("");
    EXPECT_TRUE(gf_readLinesToList(none).empty());
    std::istringstream bytes("x\ny\n");
    Lines lines;
    lf_readAllLines(bytes, lines);
    // The line feed at the very end adds no empty third line.
    EXPECT_EQ(lines, (Lines{"x", "y"}));
    EXPECT_FALSE(bytes.fail()); // the stream's state is cleared
}

// ---- writers ------------------------------------------------------------------------------

TEST_F(TextFiles, WritersEndEveryLineAndTruncate)
{
    // The old content is longer than anything written below, so a writer that didn't truncate
    // would leave a visible tail.
    const fs::path path = write("out.txt", "old content that is longer");
    // gf_writeText adds the line end itself; a text that already ends in one would get a second.
    EXPECT_TRUE(gf_writeText("one", path));
    EXPECT_EQ(readFile(path), "one" + eol);
    EXPECT_TRUE(gf_writeLines({"a", "", "b"}, path));
    EXPECT_EQ(readFile(path), "a" + eol + eol + "b" + eol);
    EXPECT_TRUE(gf_writeList({"x", "y"}, path));
    EXPECT_EQ(readFile(path), "x" + eol + "y" + eol);
    // Writing no lines empties the file but doesn't remove it. The check for existence is needed
    // because readFile gives "" for a missing file too.
    EXPECT_TRUE(gf_writeLines({}, path));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(readFile(path), "");
}

TEST_F(TextFiles, WritersIntoAMissingFolderFailAndCreateNothing)
{
    // The writers don't create parent folders; a missing one is a failure that the result reports.
    const fs::path path = folder / "missing" / "out.txt";
    EXPECT_FALSE(gf_writeText("one", path));
    EXPECT_FALSE(gf_writeLines({"a"}, path));
    EXPECT_FALSE(gf_writeList({"a"}, path));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    OutputFile file;
    EXPECT_FALSE(file.open(path));
    // As the error state is already cleared, a failed open can't be recognised afterwards from the
    // stream, only from the result of open.
    EXPECT_FALSE(file.fail()); // error state cleared
}

TEST_F(TextFiles, OutputFileClosesItself)
{
    const fs::path path = folder / "closing.txt";
    {
        OutputFile file;
        ASSERT_TRUE(file.open(path));
        file << "kept";
    }
    EXPECT_EQ(readFile(path), "kept");
}

TEST_F(TextFiles, SaveXmlWritesTheDefaultFormAndLogs)
{
    gf_openLog();
    // The document holds no declaration; pugixml writes one on saving when there is none, and it
    // indents with a tab by default. That is why both appear in the expected text.
    pugi::xml_document document;
    document.append_child("parameters").append_child("parameter").append_attribute("name") = "LOG";
    const fs::path path = folder / "parameters.xml";
    gf_saveXml(document, path);
    EXPECT_EQ(readFile(path),
              "<?xml version=\"1.0\"?>\n<parameters>\n\t<parameter name=\"LOG\" />\n</parameters>\n");
    // The second save fails for want of its folder. It is reported in the log and doesn't throw.
    const fs::path unwritable = folder / "missing" / "x.xml";
    gf_saveXml(document, unwritable);
    const std::vector<std::string> lines = logLines();
    // The header and one line for each of the two saves.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "\"" + path.string() + "\" saved");
    EXPECT_EQ(lines[2], "could not save to \"" + unwritable.string() + "\"");
}

// ---- replacing a file whole ----------------------------------------------------------------

// The names in the folder, sorted.
Lines namesIn(const fs::path& folder)
{
    Lines names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The order in which a folder is listed isn't specified, so without sorting the comparisons
    // with fixed lists would fail at random.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(TextFiles, ReplacingAFileLeavesOnlyItsNewContent)
{
    const fs::path path = write("report.txt", "previous content, longer than the new one");
    EXPECT_TRUE(gf_writeFileAtomically(path, "new"));
    EXPECT_EQ(readFile(path), "new");
    // Saved twice, so that this mode is also tried on a file that already exists.
    EXPECT_TRUE(gf_writeText("renamed", folder / "renamed.txt", WriteDurability::renamedOnly));
    EXPECT_TRUE(gf_writeText("renamed again", folder / "renamed.txt", WriteDurability::renamedOnly));
    EXPECT_EQ(readFile(folder / "renamed.txt"), "renamed again" + eol);
    fs::remove(folder / "renamed.txt");
    // 3u << 20 is 3145728 bytes.
    EXPECT_TRUE(gf_writeFileAtomically(folder / "fresh.txt", std::string(3u << 20, 'x')));
    EXPECT_EQ(fs::file_size(folder / "fresh.txt"), 3u << 20) << "written in several chunks";
    // The comparison takes in every name in the folder, so renamed.txt had to go first, and the
    // log stays closed in this case since Log.txt would show up too.
    EXPECT_EQ(namesIn(folder), (Lines{"fresh.txt", "report.txt"})) << "no temporary file is left";

    // Through a link the file it names is replaced; the link stays.
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links are for administrators on Windows (and missing under Wine)";
#endif
    // A rename onto the link's own path would put a regular file in its place and leave report.txt
    // as it was, so the writer has to work on the path the link leads to.
    fs::create_symlink(path, folder / "link.txt");
    EXPECT_TRUE(gf_writeText("by the link", folder / "link.txt"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.txt"));
    EXPECT_EQ(readFile(path), "by the link" + eol);
}

// Cut short by POSIX's file size limit (RLIMIT_FSIZE, SIGXFSZ): Linux only.
#ifndef _WIN32
TEST_F(TextFiles, WritesThatFailHalfwayKeepThePreviousFile)
{
    // Hides the fixture's member of the same name, which TearDown still needs for the way back to
    // the old working folder.
    const std::string previous = "<?xml version=\"1.0\"?>\n<kept />\n";
    const fs::path path = write("kept.xml", previous);
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("replacement");
    // Every input has to be larger than the limit of 1000 bytes, or the write would succeed. 200
    // entries of at least 21 bytes make more than 4000.
    for (int i = 0; i < 200; ++i)
        root.append_child("entry").append_attribute("value") = i;
    // 300 lines of 18 characters and a line end come to 5700 bytes.
    const Lines lines(300, "a line of a report");
    struct Case {
        const char* name;
        std::function<bool()> write;
    };
    // All rows write to the same path, so each depends on the one before having left kept.xml
    // intact.
    const Case cases[] = {
        {"bytes", [&] { return gf_writeFileAtomically(path, std::string(5000, 'x')); }},
        {"text", [&] { return gf_writeText(std::string(5000, 'x'), path); }},
        {"lines", [&] { return gf_writeLines(lines, path); }},
        {"list", [&] { return gf_writeList(std::list<std::string>(lines.begin(), lines.end()), path); }},
        {"xml", [&] { return gf_saveXmlFile(document, path); }},
        // Left to the system to flush: still whole or not at all.
        {"bytes, flush left to the system",
         [&] { return gf_writeFileAtomically(path, std::string(5000, 'x'), WriteDurability::renamedOnly); }},
        {"xml, flush left to the system", [&] { return gf_saveXmlFile(document, path, WriteDurability::renamedOnly); }},
    };
    // The writes run in the child process of a death test, because the limit would otherwise hold
    // for the rest of the test program. In the first, exit code 0 stands for a write that returned
    // false and 1 for one that claimed success. In the second, the limit ends the process by a
    // signal, so none of the writer's own cleanup can run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A full disk: the write reports the failure.
        EXPECT_EXIT(
            {
                twk::testing::limitFileSize(1000, false);
                _exit(c.write() ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(readFile(path), previous);
        EXPECT_EQ(namesIn(folder), Lines{"kept.xml"}) << "the part written is removed";
        // A crash in the middle of the write.
        EXPECT_EXIT(
            {
                twk::testing::limitFileSize(1000, true);
                c.write();
                _exit(0);
            },
            ::testing::KilledBySignal(SIGXFSZ), "");
        EXPECT_EQ(readFile(path), previous);
        // The next row expects kept.xml alone after its first write, so the remains of this one
        // must go.
        for (const std::string& name : namesIn(folder))
            if (name != "kept.xml")
                fs::remove(folder / name); // what the crash left beside it
    }
}
#endif

// The crash below is POSIX's file size limit (SIGXFSZ): Linux only.
#ifndef _WIN32
// A crash in the middle of a save leaves its temporary file behind. The
// next process's first save into that folder removes it, and every other
// of that naming whose writer no longer runs or that nobody has written for
// an hour; one that a running writer may be writing stays, and so does
// everything not named so.
TEST_F(TextFiles, TemporaryFilesThatACrashLeftAreRemoved)
{
    gf_openLog();
    const fs::path path = write("parameters.xml", "<kept/>");
    EXPECT_EXIT(
        {
            twk::testing::limitFileSize(1000, true);
            gf_writeText(std::string(5000, 'x'), path);
            _exit(0);
        },
        ::testing::KilledBySignal(SIGXFSZ), "");
    Lines crashed;
    for (const std::string& name : namesIn(folder))
        if (name.ends_with(".tmp"))
            crashed.push_back(name);
    ASSERT_EQ(crashed.size(), 1u) << "what the crash left";
    // The writer's process id stands between the target's name and the first hyphen. With
    // "parameters.xml.4711-1.tmp" the prefix is 15 characters long and the hyphen is at 19, so the
    // four characters 4711 are taken. The child has ended, so this id belongs to no running
    // writer.
    const std::string gone = crashed[0].substr(std::string("parameters.xml.").size(),
                                               crashed[0].find('-') - std::string("parameters.xml.").size());
    const std::string self = std::to_string(getpid());
    const std::string running = "1"; // the first process runs as long as the system
    // Puts the last write one minute past the age limit, so that the file counts as stale whoever
    // its name points to.
    const auto aged = [&](const std::string& name) {
        const fs::path file = write(name, "old");
        fs::last_write_time(file, fs::file_time_type::clock::now() - staleTemporaryAge - std::chrono::minutes(1));
    };
    // Written just now and for another target: the ended writer alone has to be reason enough to
    // remove it.
    write("Log.txt." + gone + "-7.tmp", "of another file, by the same writer");
    aged("report.txt." + running + "-6.tmp"); // an old one: its id names another process now
    aged("report.txt." + self + "-5.tmp");
    // Each name misses one condition: another ending (.part, .old), no number after the hyphen, no
    // writer at all, or a writer that still runs while the file is fresh. One of them becomes a
    // folder below.
    const Lines kept = {"Log.txt", // Log.txt itself
                        "dir." + gone + "-1.tmp",
                        "parameters.xml",
                        "parameters.xml." + gone + "-1.part",
                        "parameters.xml." + gone + "-x.tmp",
                        "parameters.xml." + running + "-5.tmp",
                        "parameters.xml." + self + "-999999.tmp",
                        "parameters.xml.tmp",
                        "x." + gone + "-1.tmp.old"};
    // parameters.xml and Log.txt exist already and must not be overwritten, the log least of all
    // while it is open.
    for (const std::string& name : kept)
        if (!fs::exists(folder / name))
            write(name, "-");
    // A name that fits in every respect, but belongs to a folder: only files may be removed.
    fs::remove(folder / ("dir." + gone + "-1.tmp"));
    fs::create_directory(folder / ("dir." + gone + "-1.tmp"));

    // The cleaning belongs to a process's first save into a folder. The files above are therefore
    // laid out with the fixture's write; a gf_ writer used for them would have cleaned before the
    // scene was complete.
    EXPECT_TRUE(gf_writeText("<saved/>", path));

    Lines expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder), expected);
    EXPECT_EQ(readFile(path), "<saved/>\n");
    const Lines lines = logLines();
    for (const std::string& name : {crashed[0], "Log.txt." + gone + "-7.tmp", "report.txt." + running + "-6.tmp"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), "stale temporary file \"" + (folder / name).string() + "\" removed"),
                  lines.end())
            << name;
}
#endif

// ---- folders ------------------------------------------------------------------------------

TEST_F(TextFiles, CountFilesCountsRegularFilesDirectlyInside)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links are for administrators on Windows (and missing under Wine)";
#endif
    // A missing folder counts as 0 and isn't an error.
    EXPECT_EQ(gf_countFiles(folder / "missing"), 0);
    const fs::path counted = folder / "counted";
    fs::create_directories(counted / "sub");
    write("counted/one", "1");
    write("counted/two", "2");
    write("counted/sub/three", "3");
    write("counted/sub/four", "4");
    // Neither the subfolder nor the two files inside it count.
    EXPECT_EQ(gf_countFiles(counted), 2);
    fs::create_symlink(counted / "one", counted / "link-to-file");
    fs::create_symlink(counted / "sub", counted / "link-to-folder");
    fs::create_symlink(counted / "gone", counted / "dangling");
    // Links are followed: the one to a file adds 1 to the 2 from before, while the one to a folder
    // and the dangling one add nothing and must not cause an exception.
    EXPECT_EQ(gf_countFiles(counted), 3);
    // A path that names a file instead of a folder gives 0 as well.
    EXPECT_EQ(gf_countFiles(counted / "one"), 0);
}
