// Foundation hot paths: UTF conversions at the window boundary, comma lists
// of dbase.xml and the UTF-16 line reader of the livery scan.
#include "foundation/strings.h"
#include "foundation/text.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each repeat is one line of 48 UTF-8 bytes that becomes 45 UTF-16 units: the é takes two bytes
// and the euro sign three, but one unit each, so the conversions also meet multi-byte sequences.
std::string lf_sampleText(std::size_t repeats)
{
    std::string text;
    for (std::size_t i = 0; i < repeats; ++i)
        text += "title=Airbus A320neo Lufthansa D-AINA caf\xC3\xA9 \xE2\x82\xAC\n";
    return text;
}

void BM_WideFromUtf8(benchmark::State& state)
{
    const std::string text = lf_sampleText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(win32::gf_wideFromUtf8(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WideFromUtf8)->Arg(1)->Arg(64)->Arg(4096);

void BM_Utf8FromWide(benchmark::State& state)
{
    // The input is converted once, before the loop, so only the way back to UTF-8 is timed.
    const std::u16string wide = win32::gf_wideFromUtf8(lf_sampleText(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(win32::gf_utf8FromWide(wide));
    // Counts UTF-16 units, not bytes: 64 repeats give 64 * 45 = 2880 items a round.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * wide.size()));
}
BENCHMARK(BM_Utf8FromWide)->Arg(1)->Arg(64)->Arg(4096);

void BM_SplitComma(benchmark::State& state)
{
    std::string list;
    // Entries have blanks on both sides and the list ends in a comma, as in " A320 , A321 ,"; the
    // codes repeat after ten.
    for (int i = 0; i < state.range(0); ++i)
        list += " A32" + std::to_string(i % 10) + " ,";
    for (auto _ : state)
        benchmark::DoNotOptimize(twk::gf_splitComma(list));
}
BENCHMARK(BM_SplitComma)->Arg(4)->Arg(64);

void BM_ReadWideLines(benchmark::State& state)
{
    const std::u16string wide = win32::gf_wideFromUtf8(lf_sampleText(static_cast<std::size_t>(state.range(0))));
    std::string bytes;
    for (char16_t unit : wide) {
        // Each line feed gets a carriage return unit before it, so lines end in CR LF.
        if (unit == u'\n') {
            bytes += '\r';
            bytes += '\0';
        }
        // Low byte first: the euro sign, 0x20AC, is stored as AC 20. No byte order mark is put in
        // front.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    for (auto _ : state) {
        // Reading uses the stream up, so every round makes a new one; its copy of the bytes is
        // part of the measured time.
        std::istringstream in(bytes);
        std::vector<std::string> lines;
        twk::lf_readAllWideLines(in, false, lines);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadWideLines)->Arg(16)->Arg(1024);

// Replacing a file whole, flushed to the disk: the cost of every settings
// save (parameters.xml is about 3 KB) and of the later report files.
void BM_WriteFileAtomically(benchmark::State& state)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "twk-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so from here on pattern holds the real folder name,
    // which the clean-up needs.
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path file = std::filesystem::path(pattern) / "parameters.xml";
    const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
    // The first round creates the file; later rounds replace it.
    for (auto _ : state)
        benchmark::DoNotOptimize(twk::gf_writeFileAtomically(file, bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    std::error_code ignored;
    // With an error code a failed removal doesn't throw.
    std::filesystem::remove_all(pattern, ignored);
}
BENCHMARK(BM_WriteFileAtomically)->Arg(3 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

} // namespace
