#pragma once
// Text encodings at the system boundary, text file readers and writers.
// Inside the program texts are UTF-8 byte strings; UTF-16 texts are
// std::u16string (WCHAR is char16_t).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/exceptions.h"

namespace pugi {
class xml_document;
}

namespace win32 {

// "Input string too long: size_t-length doesn't fit into int."
std::overflow_error gf_inputTooLongError();

// Strict conversions: an invalid sequence throws Utf8ConversionException
// with errorCode 1113; a text longer than INT_MAX units throws the overflow
// error above.
std::u16string gf_wideFromUtf8(std::string_view text);
std::string gf_utf8FromWide(std::u16string_view text);

// Windows-1252 bytes to UTF-8 (the five bytes that code page leaves
// unassigned become the C1 controls of the same number, as on Windows).
std::string gf_utf8FromAnsi(std::string_view text);

} // namespace win32

namespace twk {

enum class TextEncoding : int {
    ANSI = 0,
    Unicode = 1, // UTF-16 little-endian
    Unicode_big_endian = 2,
    UTF8_with_BOM = 3,
    UTF8_without_BOM = 4, // never detected: such a file counts as ANSI
    none_found = 5,
};

// A known folder of the user (CSIDL_APPDATA, CSIDL_LOCAL_APPDATA); an empty
// path when the system has none.
std::filesystem::path gf_knownFolder(int csidl);

// The encoding by the file's byte-order mark; none_found (with a log line)
// when the file cannot be opened.
TextEncoding gf_detectEncoding(const std::filesystem::path& path);
// Appends the file's lines as UTF-8, without line ends. False when the file
// cannot be opened or a UTF-16 line cannot be converted (the message line
// says so; the lines before it stay).
bool gf_readLinesByEncoding(TextEncoding encoding, const std::filesystem::path& path,
                            std::vector<std::string>& lines);

// gf_detectEncoding and gf_readLinesByEncoding in one read of the file: the
// file's encoding (none_found when it cannot be opened, with the detection's
// log line) and whether its lines were read, which are appended as the
// reader by encoding appends them (the lines before a UTF-16 line that
// cannot be converted stay). For the readers of many files, such as the
// livery scan, which would otherwise open each file twice.
struct TextRead {
    TextEncoding encoding = TextEncoding::none_found;
    bool read = false;
};
TextRead gf_readTextLines(const std::filesystem::path& path, std::vector<std::string>& lines);

// Every line of a byte stream, without its line end (LF or CR LF).
void lf_readAllLines(std::istream& in, std::vector<std::string>& lines);
// Every line of a UTF-16 byte stream (after its byte-order mark), converted
// to UTF-8 without its line end. Throws Utf8ConversionException at a line
// that cannot be converted; the lines before it stay.
void lf_readAllWideLines(std::istream& in, bool bigEndian, std::vector<std::string>& lines);
// Every line of the stream up to its end, split at line feeds; the stream's
// error state is cleared afterwards.
std::list<std::string> gf_readLinesToList(std::istream& in);

// A file read whole into lines of bytes, without any conversion.
struct TextFile {
    TextFile() = default;
    explicit TextFile(std::filesystem::path filePath) : path(std::move(filePath)) {}

    // The lines, or null when the file cannot be opened or holds no line.
    std::vector<std::string>* read(std::size_t reserve);

    std::filesystem::path path;
    std::vector<std::string> lines;
};

// An output file stream in text mode that flushes and closes itself. It
// writes into the file in place: a file that replaces a previous version
// goes through gf_writeFileAtomically instead.
class OutputFile : public std::ofstream {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() override;

    // Opens for writing, truncating; false when it cannot.
    bool open(const std::filesystem::path& path);
};

// How far a replacing write makes sure of the disk. `flushed` forces the new
// file to the disk before it takes the target's place, so a power loss keeps
// one of the two whole. `renamedOnly` leaves the flush to the system: readers
// still see the old or the new file whole, but a power loss just after may
// leave neither. Only for files that are made again anyway, such as the
// generated airport files that every airport scan deletes and remakes, where
// thousands of flushes would cost far more than the scan itself.
enum class WriteDurability { flushed, renamedOnly };

// A name of its own for a temporary file of this process beside `target`:
// "<target>.<pid>-<n><ending>" (".tmp" for gf_writeFileAtomically, ".part"
// for downloads). A crash leaves such files behind; so the first call in a
// process for a folder and an ending removes the stale ones of that naming
// there: those of a process that no longer runs, and those unwritten for
// staleTemporaryAge (their process id now names another process). A file
// that a running writer is writing is never touched. Any thread.
std::filesystem::path gf_temporaryBeside(const std::filesystem::path& target, std::string_view ending);
inline constexpr std::chrono::hours staleTemporaryAge{1};

// Replaces the file with the bytes, whole or not at all: they go into a new
// file beside it (gf_temporaryBeside), which is forced to the disk (see
// WriteDurability) and only then moved over the target in one step. Whatever fails on the way (no
// room, no access, a crash halfway), the previous file stays as it was;
// false then. Every file the program rewrites goes through here.
bool gf_writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                            WriteDurability durability = WriteDurability::flushed);

// Write the text / each line with a line end as the file's new content
// (gf_writeFileAtomically); false, and the file left as it was, when it
// cannot be written.
bool gf_writeText(std::string_view text, const std::filesystem::path& path,
                  WriteDurability durability = WriteDurability::flushed);
bool gf_writeLines(const std::vector<std::string>& lines, const std::filesystem::path& path);
bool gf_writeList(const std::list<std::string>& lines, const std::filesystem::path& path);

// The document in the XML library's default form: an XML declaration, one
// element a line, tab indentation, UTF-8.
std::string gf_xmlText(const pugi::xml_document& document);
// Saves the document in that form through gf_writeFileAtomically.
bool gf_saveXmlFile(const pugi::xml_document& document, const std::filesystem::path& path,
                    WriteDurability durability = WriteDurability::flushed);
// gf_saveXmlFile, and the outcome logged.
void gf_saveXml(const pugi::xml_document& document, const std::filesystem::path& path);

// Regular files (links followed) directly in the folder; 0 when the path is
// missing or no folder. A folder that cannot be listed throws.
int gf_countFiles(const std::filesystem::path& folder);

} // namespace twk
