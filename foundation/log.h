#pragma once
// Log.txt: the program's one diagnostic channel. Whole lines from any thread;
// lines written while the log is not open are dropped.
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace twk {

inline constexpr std::string_view warningMarker = "===> ";

extern std::ofstream logFile;
extern std::mutex logMutex;

// Rotates Log0.txt -> Log00.txt, Log.txt -> Log0.txt, opens Log.txt truncated
// and writes the header line. Throws SysErrorException 40 when it cannot.
void gf_openLog();
// Flushes and closes the log; later lines are dropped.
void gf_closeLog();
// Flushes the buffered lines (the main loop does this every 30 s).
void gf_flushLog();
bool gf_logIsOpen();

void lf_rotateBackups(const std::string& path);

void gf_log(std::string_view text);
void gf_logLine(const std::string& text);
void gf_logWarning(std::string_view text);
void gf_logIndented(std::string_view text);
void lf_logFlush(std::string_view text);

} // namespace twk
