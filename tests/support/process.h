#pragma once
// A child process for tests that run a program for real: its own
// environment additions, working folder and output file, signals, and a
// bounded wait for its end. One that still runs when the object goes is
// stopped and reaped, so a failed test leaves no process behind.
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace twk::testing {

class Process {
public:
    // args[0] is the program's path. `env` sets or replaces variables of
    // this process's environment; an empty `workingFolder` keeps this
    // process's; standard output and error go to `output` (truncated), or
    // stay this process's when it is empty.
    explicit Process(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                     const std::filesystem::path& workingFolder = {}, const std::filesystem::path& output = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    // The signal the destructor stops a still running process with.
    void setStopSignal(int number) { stopSignal_ = number; }
    // Sends a signal while the process has not been seen to end.
    void signal(int number) const;
    // The exit status once the process has ended within the deadline
    // (128 + the signal when a signal ended it); nothing while it runs.
    std::optional<int> wait(std::chrono::milliseconds deadline);

private:
    pid_t pid_ = -1;
    int stopSignal_ = SIGKILL;
    std::optional<int> status_;
};

} // namespace twk::testing
