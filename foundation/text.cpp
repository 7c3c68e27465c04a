/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and reads and writes whole files on top of
 * those conversions. The file readers work on raw bytes: UTF-16 is decoded line by line into
 * UTF-8, while other content passes through unconverted, less its line ends. The replacing writers
 * first build the full content in memory and then meet in gf_writeFileAtomically, which fills a
 * temporary file named by gf_temporaryBeside and moves it over the target. State that outlives a
 * call sits in gf_temporaryBeside: the folders already swept, under a mutex, and an atomic counter
 * for names.
 */
#include "foundation/text.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/log.h"
#include "foundation/messageline.h"

namespace fs = std::filesystem;

namespace win32 {

namespace {

// Compared with GetLastError below to tell malformed input from other conversion failures; callers
// see the same number in errorCode.
constexpr DWORD noUnicodeTranslation = 1113; // ERROR_NO_UNICODE_TRANSLATION

// Picks the message by direction and by failing step, but an invalid sequence gets its own message
// whichever step met it. The error code comes in as an argument, so GetLastError is read right
// after the failed call, before anything else can overwrite it.
[[noreturn]] void lf_throwConversion(ConversionKind kind, bool lengthStep, DWORD error)
{
    const bool toWide = kind == ConversionKind::utf8ToUtf16;
    const char* message = nullptr;
    if (error == noUnicodeTranslation)
        message = toWide ? "Invalid UTF-8 sequence found in input string."
                         : "Invalid UTF-16 sequence found in input string.";
    else if (lengthStep)
        message = toWide
            ? "Cannot get result string length when converting from UTF-8 to UTF-16 (MultiByteToWideChar failed)."
            : "Cannot get result string length when converting from UTF-16 to UTF-8 (WideCharToMultiByte failed).";
    else
        message = toWide ? "Cannot convert from UTF-8 to UTF-16 (MultiByteToWideChar failed)."
                         : "Cannot convert from UTF-16 to UTF-8 (WideCharToMultiByte failed).";
    throw Utf8ConversionException(message, error, kind);
}

} // namespace

std::overflow_error gf_inputTooLongError()
{
    return std::overflow_error("Input string too long: size_t-length doesn't fit into int.");
}

std::u16string gf_wideFromUtf8(std::string_view text)
{
    // The Windows conversion calls reject a length of 0 as an invalid parameter, so empty text
    // must be answered before them. It also makes a result of 0 below mean failure and nothing
    // else.
    if (text.empty())
        return {};
    // The API takes the length as an int, so a larger size would be cut by the cast below.
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        throw gf_inputTooLongError();
    const int length = static_cast<int>(text.size());
    // First of two calls: with no output buffer it returns the number of units needed.
    // MB_ERR_INVALID_CHARS makes bad bytes fail instead of being replaced. Because the length is
    // given explicitly, the text needs no terminating zero, zeros inside it are kept, and no
    // terminator is counted in the result.
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wideLength == 0)
        lf_throwConversion(ConversionKind::utf8ToUtf16, true, GetLastError());
    std::u16string wide(static_cast<std::size_t>(wideLength), u'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), wideLength) == 0)
        lf_throwConversion(ConversionKind::utf8ToUtf16, false, GetLastError());
    return wide;
}

std::string gf_utf8FromWide(std::u16string_view text)
{
    if (text.empty())
        return {};
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        throw gf_inputTooLongError();
    const int length = static_cast<int>(text.size());
    // The same two steps as in gf_wideFromUtf8. WC_ERR_INVALID_CHARS makes an unpaired surrogate
    // fail; without it, the surrogate would silently turn into a replacement character. The last
    // two arguments must be null for CP_UTF8.
    const int narrowLength =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (narrowLength == 0)
        lf_throwConversion(ConversionKind::utf16ToUtf8, true, GetLastError());
    std::string narrow(static_cast<std::size_t>(narrowLength), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, narrow.data(), narrowLength, nullptr,
                            nullptr)
        == 0)
        lf_throwConversion(ConversionKind::utf16ToUtf8, false, GetLastError());
    return narrow;
}

std::string gf_utf8FromAnsi(std::string_view text)
{
    // Windows-1252 is Latin-1 but for 0x80..0x9F, where it has these; the
    // five it leaves unassigned keep the C1 control of their number.
    static constexpr char16_t upper[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    // Only a first guess at the size: most non-ASCII bytes need two output bytes, but some table
    // entries need three, and the string grows then.
    out.reserve(text.size() * 2);
    for (const char c : text) {
        // Through unsigned char, because a plain char may be signed; 0x80 would then be negative
        // and fail the range test for the table.
        const auto byte = static_cast<unsigned char>(c);
        // Bytes outside 0x80..0x9F are their own code point. For example, 0xE9 stays 0xE9 and is
        // written as C3 A9, while 0x80 becomes 0x20AC and is written as E2 82 AC.
        const char16_t unit = byte >= 0x80 && byte < 0xA0 ? upper[byte - 0x80] : char16_t{byte};
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit < 0x800) {
            out += static_cast<char>(0xC0 | (unit >> 6));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            // Three bytes are the longest form needed, since no value here exceeds 16 bits and the
            // table holds no surrogates.
            out += static_cast<char>(0xE0 | (unit >> 12));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

} // namespace win32

namespace twk {

namespace {

// The path as UTF-8 in a plain std::string, for log lines and for gf_wideFromUtf8. path.string()
// would use the system's narrow encoding on Windows instead, which cannot hold every name.
std::string lf_pathText(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// For lines already split at the line feed: removes one carriage return at the end, so "a\r\r"
// keeps its first one and a carriage return in the middle stays.
void lf_dropCarriageReturn(std::string& line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

} // namespace

fs::path gf_knownFolder(int csidl)
{
    // SHGetFolderPathW is given no size and expects room for MAX_PATH characters.
    char16_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return {};
    // The view ends at the first zero, so the unused rest of the buffer does not get into the
    // path.
    const std::string text = win32::gf_utf8FromWide(std::u16string_view(buffer));
    // Built from char8_t so that the path reads the bytes as UTF-8; from plain char, Windows would
    // take them in its narrow encoding.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

TextEncoding gf_detectEncoding(const fs::path& path)
{
    std::u16string widePath;
    try {
        widePath = win32::gf_wideFromUtf8(lf_pathText(path));
    } catch (const win32::Utf8ConversionException& e) {
        gf_logLine(fmt::format("cannot open file {} for character encoding, err: {}", lf_pathText(path), e.errorCode));
        return TextEncoding::none_found;
    }
    const HANDLE file =
        CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) {
        gf_logLine(fmt::format("cannot open file {} for character encoding, err: {}", lf_pathText(path), GetLastError()));
        return TextEncoding::none_found;
    }
    // Three bytes: "EF BB" is a UTF-8 mark only when "BF" follows.
    unsigned char bytes[3] = {};
    DWORD count = 0;
    // A failed read counts as zero bytes and ends as ANSI, not none_found, which is kept for a
    // file that cannot be opened.
    if (!ReadFile(file, bytes, sizeof bytes, &count, nullptr))
        count = 0;
    CloseHandle(file);

    // The count guards each test, so a file shorter than a mark never matches it.
    // lf_encodingOfStart applies the same rules to bytes in memory; the two must stay alike, or
    // gf_readTextLines would report another encoding than this function.
    if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return TextEncoding::Unicode;
    if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return TextEncoding::Unicode_big_endian;
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return TextEncoding::UTF8_with_BOM;
    // Reached by every file without one of the three marks, including an empty one and UTF-8
    // without a mark.
    return TextEncoding::ANSI;
}

void lf_readAllLines(std::istream& in, std::vector<std::string>& lines)
{
    std::string line;
    while (std::getline(in, line)) {
        lf_dropCarriageReturn(line);
        lines.push_back(std::move(line));
        // A moved-from string has unspecified content; this puts it back into a known state.
        line.clear();
    }
    // The loop ends with the fail and end-of-file bits set, and while the fail bit stands, later
    // reads and seeks on the stream do nothing.
    in.clear();
}

namespace {

// The lines of UTF-16 bytes (after their mark), as lf_readAllWideLines reads them.
void lf_wideLinesOf(std::string_view bytes, bool bigEndian, std::vector<std::string>& lines)
{
    // Lines are gathered as UTF-16 and converted whole, so both halves of a surrogate pair are
    // together when gf_utf8FromWide sees them.
    std::u16string line;
    auto finishLine = [&] {
        // Only a carriage return before the line feed is dropped; a line
        // with a bare line feed keeps its last character.
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        // The conversion may throw, and does so before anything is appended, so lines holds
        // exactly the lines before the bad one.
        lines.push_back(win32::gf_utf8FromWide(line));
        line.clear();
    };
    // Steps through whole two-byte units; a single byte left at the end is not read.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // Example: the bytes 41 00 in little-endian and 00 41 in big-endian both give 0x0041. The
        // line feed is looked for in the unit, not in the bytes, because 0x0A can also be half of
        // another character, as in 0x010A.
        const auto unit = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
        if (unit == u'\n')
            finishLine();
        else
            line += unit;
    }
    // A last line without a line feed still counts, while text that ends in one adds no empty
    // line, which matches std::getline.
    if (!line.empty())
        finishLine();
}

// The lines of bytes split at line feeds, as lf_readAllLines reads them.
void lf_byteLinesOf(std::string_view bytes, std::vector<std::string>& lines)
{
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        // Steps over the line feed. "a\nb" gives "a" from 0..1 and "b" from 2..3; start is then 4,
        // past the size of 3, and the loop ends. For "a\n", start is 2, equal to the size, so no
        // empty line follows.
        start = end + 1;
    }
}

TextEncoding lf_encodingOfStart(std::string_view bytes)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE)
        return TextEncoding::Unicode;
    if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF)
        return TextEncoding::Unicode_big_endian;
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return TextEncoding::UTF8_with_BOM;
    return TextEncoding::ANSI;
}

} // namespace

void lf_readAllWideLines(std::istream& in, bool bigEndian, std::vector<std::string>& lines)
{
    // Reads from the stream's current position, so a mark the caller has already consumed is not
    // part of the bytes.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Comes before the conversion, so the stream's state is reset even when a line throws.
    in.clear();
    lf_wideLinesOf(bytes, bigEndian, lines);
}

std::list<std::string> gf_readLinesToList(std::istream& in)
{
    std::list<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lf_dropCarriageReturn(line);
        lines.push_back(std::move(line));
        line.clear();
    }
    in.clear(); // the caller may go on using the stream
    return lines;
}

bool gf_readLinesByEncoding(TextEncoding encoding, const fs::path& path, std::vector<std::string>& lines)
{
    // Binary, because a text-mode stream would translate line ends and could stop at a 0x1A byte,
    // which would corrupt UTF-16.
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return false;

    if (encoding == TextEncoding::Unicode || encoding == TextEncoding::Unicode_big_endian) {
        // The byte order is the mark's; without a mark, the one the encoding names.
        bool bigEndian = encoding == TextEncoding::Unicode_big_endian;
        char mark[2] = {};
        in.read(mark, 2);
        const auto m0 = static_cast<unsigned char>(mark[0]);
        const auto m1 = static_cast<unsigned char>(mark[1]);
        if (in.gcount() == 2 && m0 == 0xFF && m1 == 0xFE)
            bigEndian = false;
        else if (in.gcount() == 2 && m0 == 0xFE && m1 == 0xFF)
            bigEndian = true;
        else {
            // No mark, so the two bytes are content and must be read again. The clear has to come
            // first: a file shorter than two bytes leaves the fail bit set, and seekg would then
            // not move.
            in.clear();
            in.seekg(0);
        }
        try {
            lf_readAllWideLines(in, bigEndian, lines);
        } catch (const win32::Utf8ConversionException& e) {
            gf_showMessage(fmt::format("conversion from error from utf16 to utf8, code: {}", e.errorCode), true);
            return false;
        } catch (const std::runtime_error& e) {
            // Takes the overflow error for a line too long for int, since std::overflow_error is a
            // runtime_error.
            gf_showMessage(std::string("conversion from error from utf16 to utf8: ") + e.what(), true);
            return false;
        }
        return true;
    }

    // The caller's list may already hold lines, so the first line of this file is at this index
    // and not at 0.
    const std::size_t firstNew = lines.size();
    lf_readAllLines(in, lines);
    if (encoding == TextEncoding::UTF8_with_BOM && lines.size() > firstNew) {
        // Only a whole mark is removed.
        std::string& first = lines[firstNew];
        // The mark is checked because the encoding is the caller's word here; the file itself may
        // have none. With encodings other than UTF8_with_BOM, a mark stays in the first line.
        if (first.size() >= 3 && first.compare(0, 3, "\xEF\xBB\xBF") == 0)
            first.erase(0, 3);
    }
    return true;
}

TextRead gf_readTextLines(const fs::path& path, std::vector<std::string>& lines)
{
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return {gf_detectEncoding(path), false}; // which logs why, as the detection alone does
    // The whole file is loaded once, and both detection and splitting work on these bytes. The
    // resulting lines must match those of gf_readLinesByEncoding for the same file.
    std::string bytes;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // An empty file, or one whose size cannot be told (tellg gives -1), leaves the bytes empty:
    // the result is ANSI, read, with no lines added.
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        in.read(bytes.data(), size);
        // Cuts the buffer to what was really read, so that no zero bytes trail the text if the
        // file got shorter in between.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    const TextEncoding encoding = lf_encodingOfStart(bytes);
    if (encoding == TextEncoding::Unicode || encoding == TextEncoding::Unicode_big_endian) {
        try {
            // substr(2) cannot go out of range, because either UTF-16 result requires at least the
            // two bytes of the mark.
            lf_wideLinesOf(std::string_view(bytes).substr(2), encoding == TextEncoding::Unicode_big_endian, lines);
        } catch (const win32::Utf8ConversionException& e) {
            gf_showMessage(fmt::format("conversion from error from utf16 to utf8, code: {}", e.errorCode), true);
            return {encoding, false};
        } catch (const std::runtime_error& e) {
            gf_showMessage(std::string("conversion from error from utf16 to utf8: ") + e.what(), true);
            return {encoding, false};
        }
        return {encoding, true};
    }
    const std::size_t firstNew = lines.size();
    lf_byteLinesOf(bytes, lines);
    // The index exists and the line has at least three bytes: detection found the whole mark, and
    // none of its bytes is a line feed or carriage return. A file of just the mark gives one empty
    // line.
    if (encoding == TextEncoding::UTF8_with_BOM)
        lines[firstNew].erase(0, 3); // the mark begins the first line
    return {encoding, true};
}

std::vector<std::string>* TextFile::read(std::size_t reserve)
{
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return nullptr;
    lines.reserve(reserve);
    lf_readAllLines(in, lines);
    in.close();
    // The pointer is to this object's own member, so it is valid only as long as the TextFile
    // lives.
    return lines.empty() ? nullptr : &lines;
}

OutputFile::~OutputFile()
{
    try {
        // A stream whose exception mask is set can throw from flush or close, and an exception
        // leaving a destructor would end the program.
        if (is_open()) {
            flush();
            close();
        }
    } catch (...) {
        // Closing at the end of a scope reports nothing.
    }
}

bool OutputFile::open(const fs::path& path)
{
    std::ofstream::open(path, std::ios::out | std::ios::trunc);
    if (!is_open()) {
        // A failed open sets the fail bit; cleared, the object can be used for another try.
        clear();
        return false;
    }
    return true;
}

namespace {

// The line end of a text-mode stream on this platform.
#ifdef _WIN32
constexpr std::string_view lf_lineEnd = "\r\n";
#else
// Spelled out because the content goes to WriteFile as raw bytes, where no text-mode stream would
// turn "\n" into this.
constexpr std::string_view lf_lineEnd = "\n";
#endif

// The largest chunk handed to one write call.
constexpr std::size_t lf_writeChunk = 1u << 20;

// Works for a vector, a list or an array of string views, as it needs only data() and size() of
// each element. Every line gets a line end, the last one too; no lines at all give an empty file.
template <typename Lines>
bool lf_writeAll(const Lines& lines, const fs::path& path, WriteDurability durability = WriteDurability::flushed)
{
    std::string text;
    for (const auto& line : lines) {
        text.append(line.data(), line.size());
        text += lf_lineEnd;
    }
    return gf_writeFileAtomically(path, text, durability);
}

// Lets the XML library save into a string. It may hand over the document in several pieces, so
// each is appended; the string must outlive the writer, which holds a reference.
class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& text) : text_(text) {}
    void write(const void* data, std::size_t size) override { text_.append(static_cast<const char*>(data), size); }

private:
    std::string& text_;
};

// The file the new content goes beside: a link is followed, so that the file
// it names is replaced and the link stays.
fs::path lf_replacedFile(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_symlink(path, error))
        return path;
    // If the link cannot be resolved, for instance because its file is gone, the link's own path
    // is used.
    const fs::path target = fs::canonical(path, error);
    return error ? path : target;
}

// The process id in a name "<name>.<pid>-<n><ending>"; none when the name
// is not of that form.
std::optional<DWORD> lf_temporaryWriter(std::string_view name, std::string_view ending)
{
    if (name.size() <= ending.size() || !name.ends_with(ending))
        return std::nullopt;
    name.remove_suffix(ending.size());
    // The last dot is the right one, as the target's name may have dots itself. With the ending
    // ".tmp", "list.txt.4120-7.tmp" becomes "list.txt.4120-7"; the part after the last dot is
    // "4120-7", which gives the count "7" and the process id 4120.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    const std::string_view numbers = name.substr(dot + 1);
    const std::size_t dash = numbers.find('-');
    const std::string_view count = dash == std::string_view::npos ? std::string_view() : numbers.substr(dash + 1);
    // Also turns away a name without a dash, whose count is empty, so dash is a real position from
    // here on.
    if (count.empty() || !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    DWORD pid = 0;
    const auto [end, error] = std::from_chars(numbers.data(), numbers.data() + dash, pid);
    // The digits must reach right up to the dash: "41x-7" stops early and an id too large for a
    // DWORD reports an error. Being strict matters, since a name that passes may be deleted.
    if (dash == 0 || error != std::errc() || end != numbers.data() + dash)
        return std::nullopt;
    return pid;
}

// True only when the system clearly says so. A refused or failed query counts as running, so that
// a doubtful file is kept.
bool lf_processEnded(DWORD pid)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER; // no such process; any other refusal: it runs
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) != FALSE && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

// The stale temporary files of the naming in the folder, removed; their
// paths.
std::vector<fs::path> lf_removeStaleTemporaries(const fs::path& folder, std::string_view ending)
{
    std::vector<fs::path> removed;
    const DWORD self = GetCurrentProcessId();
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    // The error_code forms keep a folder that cannot be listed from throwing; the sweep just ends
    // there, with what it has removed so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto writer = lf_temporaryWriter(it->path().filename().string(), ending);
        std::error_code ignored;
        // Folders and links are left alone even if their name fits the pattern.
        if (!writer || !it->is_regular_file(ignored) || it->is_symlink(ignored))
            continue;
        const fs::file_time_type written = it->last_write_time(ignored);
        // last_write_time resets the error code, so this test is about that call; a file whose age
        // is unknown is not removed for its age.
        const bool unwritten = !ignored && now - written > staleTemporaryAge;
        // Age alone is enough, whoever the id names. A younger file goes only if its writer is
        // another process that has ended. Only files really deleted are listed for the log.
        if ((unwritten || (*writer != self && lf_processEnded(*writer))) && fs::remove(it->path(), ignored))
            removed.push_back(it->path());
    }
    return removed;
}

} // namespace

fs::path gf_temporaryBeside(const fs::path& target, std::string_view ending)
{
    static std::mutex mutex;
    static std::set<std::pair<fs::path, std::string>> swept;
    static std::atomic<unsigned> made{0};
    // A bare file name has no parent path, and an empty path could not be listed.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code error;
    // Different spellings of a folder, such as "a/./b" and "a/b", become one key, so it is swept
    // once.
    const fs::path key = fs::absolute(folder, error).lexically_normal();
    std::vector<fs::path> removed;
    {
        // Held during the sweep, so a second thread asking for the same folder waits until the old
        // files are gone. The logging happens after it is released.
        std::lock_guard lock(mutex);
        if (swept.emplace(key, std::string(ending)).second)
            removed = lf_removeStaleTemporaries(folder, ending);
    }
    for (const fs::path& file : removed)
        gf_logLine(fmt::format("stale temporary file \"{}\" removed", lf_pathText(file)));
    fs::path temporary = target;
    // The id separates processes and the counter separates calls within this one. For process
    // 4120, the first call for "list.txt" with ".tmp" gives "list.txt.4120-1.tmp". This only makes
    // up the name; creating the file is the caller's part.
    temporary += fmt::format(".{}-{}{}", GetCurrentProcessId(), ++made, ending);
    return temporary;
}

bool gf_writeFileAtomically(const fs::path& path, std::string_view bytes, WriteDurability durability)
{
    // The link is resolved before the temporary name is made, so that the temporary file lies in
    // the real file's folder. The move must stay on one volume, as its flags do not allow a copy.
    const fs::path target = lf_replacedFile(path);
    const fs::path temporary = gf_temporaryBeside(target, ".tmp");
    std::u16string targetName;
    std::u16string temporaryName;
    try {
        targetName = win32::gf_wideFromUtf8(lf_pathText(target));
        temporaryName = win32::gf_wideFromUtf8(lf_pathText(temporary));
    } catch (const std::exception&) {
        return false; // a name the system cannot take
    }
    // A new file of its own: never one that someone placed there before.
    const HANDLE file = CreateFileW(temporaryName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool complete = true;
    // For 2,500,000 bytes this writes 1,048,576 twice and then 402,848. A short write counts as
    // failure and ends the loop. Empty content skips the loop, and the target becomes an empty
    // file.
    for (std::size_t offset = 0; complete && offset < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min(bytes.size() - offset, lf_writeChunk));
        DWORD done = 0;
        complete = WriteFile(file, bytes.data() + offset, chunk, &done, nullptr) != FALSE && done == chunk;
        offset += done;
    }
    const bool flushed = durability == WriteDurability::flushed;
    // Must come before the move: otherwise the new name could reach the disk ahead of the content.
    complete = complete && (!flushed || FlushFileBuffers(file) != FALSE);
    // CloseHandle stands first so that it runs even after a failed write. The file was opened
    // without sharing, so neither the move nor the delete could work while the handle is open.
    complete = CloseHandle(file) != FALSE && complete;
    const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | (flushed ? MOVEFILE_WRITE_THROUGH : 0);
    if (complete && MoveFileExW(temporaryName.c_str(), targetName.c_str(), moveFlags) != FALSE)
        return true;
    DeleteFileW(temporaryName.c_str()); // gone already when only the last flush failed
    return false;
}

std::string gf_xmlText(const pugi::xml_document& document)
{
    // Gathered in memory first, so that the file step gets the complete document in one piece.
    std::string text;
    StringWriter writer(text);
    document.save(writer);
    return text;
}

bool gf_saveXmlFile(const pugi::xml_document& document, const fs::path& path, WriteDurability durability)
{
    // Goes past lf_writeAll on purpose: the XML text already has its line ends, which stay plain
    // line feeds.
    return gf_writeFileAtomically(path, gf_xmlText(document), durability);
}

bool gf_writeText(std::string_view text, const fs::path& path, WriteDurability durability)
{
    // Treated as a single line: one line end is added after the text, and line ends inside it stay
    // as they are.
    const std::string_view single[] = {text};
    return lf_writeAll(single, path, durability);
}

bool gf_writeLines(const std::vector<std::string>& lines, const fs::path& path)
{
    return lf_writeAll(lines, path);
}

bool gf_writeList(const std::list<std::string>& lines, const fs::path& path)
{
    return lf_writeAll(lines, path);
}

// The caller learns nothing of a failure except through the log; gf_saveXmlFile returns it.
void gf_saveXml(const pugi::xml_document& document, const fs::path& path)
{
    if (gf_saveXmlFile(document, path))
        gf_logLine(fmt::format("\"{}\" saved", lf_pathText(path)));
    else
        gf_logLine(fmt::format("could not save to \"{}\"", lf_pathText(path)));
}

int gf_countFiles(const fs::path& folder)
{
    std::error_code error;
    // The error_code form makes a missing or unreachable path count as no folder; the listing
    // below uses the throwing forms.
    if (!fs::is_directory(folder, error))
        return 0;
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            ++count;
    return count;
}

} // namespace twk
