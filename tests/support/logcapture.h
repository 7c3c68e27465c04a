#pragma once
// The program's log written into a file of the test's own, so that a test
// can read what was logged.
#include <filesystem>
#include <string>

namespace twk::testing {

class LogCapture {
public:
    // Points the log at `file`, empty.
    void open(const std::filesystem::path& file);
    void close();
    // The log so far; the log starts empty again afterwards.
    std::string take();

private:
    std::filesystem::path file_;
};

} // namespace twk::testing
