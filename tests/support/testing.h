#pragma once
// Small helpers the tests share: fresh temporary folders, whole files as
// text, bounded waits, and free loopback ports.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace twk::testing {

namespace fs = std::filesystem;

// A new, empty folder below the temporary folder, named <stem>-<number>,
// made by this call; empty when none could be made.
fs::path makeTempFolder(const std::string& stem);

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const fs::path& path);
// The whole file as text: its line ends, the system's (CR LF on Windows),
// read as "\n".
std::string readTextFile(const fs::path& path);

// How often `part` stands in `text`, not overlapping.
int countOf(const std::string& text, const std::string& part);

// Polls `done` until it holds (true) or `deadline` has passed (false).
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline,
               std::chrono::milliseconds poll = std::chrono::milliseconds(50));

// Waits until `file` holds `text` at least `times` times.
bool waitForText(const fs::path& file, const std::string& text, std::chrono::milliseconds deadline,
                 int times = 1);

// The system's separator between the parts of a path, as a text ("\\" on
// Windows), for the path texts a test expects.
inline const std::string separator(1, static_cast<char>(fs::path::preferred_separator));

// A loopback port of the given socket type (SOCK_STREAM, SOCK_DGRAM) that
// was free a moment ago. The kernel hands out ephemeral ports in turn, so a
// test running in parallel does not get the same one soon.
int freePort(int type);

// Sets the process's environment variable, or removes it with nullopt.
void setEnvironment(const std::string& name, const std::optional<std::string>& value);

// Whether a folder's POSIX permissions keep this process out: not for root,
// and not on Windows, which has none.
bool posixPermissionsHold();

} // namespace twk::testing
