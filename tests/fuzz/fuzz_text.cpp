// The text decoders behind every text-file reader: the encoding found by the
// byte-order mark, the line readers of each encoding, the plain line readers,
// and the UTF-8, UTF-16 and Windows-1252 conversions on the raw bytes.
// Conversions that succeed must agree with each other: strict UTF-8 and
// UTF-16 convert back to what they came from, and both ways of reading
// Windows-1252 give the same text.
#include "fuzzing.h"

#include <windows.h>

#include "foundation/strings.h"
#include "foundation/text.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace twk;
using fuzz::require;

void lf_readFile(const std::filesystem::path& path, std::string_view bytes)
{
    const TextEncoding found = gf_detectEncoding(path);
    require(found != TextEncoding::none_found, "a written file has an encoding");
    std::vector<std::string> lines;
    gf_readLinesByEncoding(found, path, lines);
    for (const TextEncoding encoding : {TextEncoding::ANSI, TextEncoding::Unicode, TextEncoding::Unicode_big_endian,
                                        TextEncoding::UTF8_with_BOM}) {
        lines.clear();
        gf_readLinesByEncoding(encoding, path, lines);
    }

    // What the UserCfg.opt reader does with its lines.
    TextFile file(path);
    if (const std::vector<std::string>* read = file.read(32))
        for (const std::string& line : *read)
            (void)gf_unquote(line);

    std::istringstream in{std::string(bytes)};
    (void)gf_readLinesToList(in);
}

void lf_convert(std::string_view bytes)
{
    try {
        const std::u16string wide = win32::gf_wideFromUtf8(bytes);
        require(win32::gf_utf8FromWide(wide) == bytes, "valid UTF-8 converts back unchanged");
    } catch (const win32::Utf8ConversionException&) {
    }

    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i])
                                         | static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    try {
        const std::string narrow = win32::gf_utf8FromWide(units);
        require(win32::gf_wideFromUtf8(narrow) == units, "valid UTF-16 converts back unchanged");
    } catch (const win32::Utf8ConversionException&) {
    }

    const std::string ansi = win32::gf_utf8FromAnsi(bytes);
    if (bytes.empty())
        return;
    // The system's own reading of the ANSI code page.
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    require(length == static_cast<int>(bytes.size()), "one UTF-16 unit per Windows-1252 byte");
    std::u16string system(static_cast<std::size_t>(length), u'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), system.data(), length);
    require(win32::gf_wideFromUtf8(ansi) == system, "both Windows-1252 readings agree");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path path = fuzz::workFolder() / "text.txt";
    fuzz::writeFile(path, data, size);
    const std::string_view bytes = fuzz::asText(data, size);
    lf_readFile(path, bytes);
    lf_convert(bytes);
    return 0;
}
