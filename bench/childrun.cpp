/*
 * Keeps benchmark steps by name and runs one either in this process or in a new one. The parent's
 * side starts its own executable again with the step's name, reads the child's standard output
 * through a pipe and waits for it to exit. The child's side looks the name up in its own map, so
 * the step must be registered there before the look-up. A non-zero exit status makes the parent
 * discard the output.
 */
#include "childrun.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace twk_bench {

namespace {

// A local static is built on first use, so initializers of other files can register in whatever
// order they run.
std::map<std::string, ChildStep, std::less<>>& lf_steps()
{
    static std::map<std::string, ChildStep, std::less<>> steps;
    return steps;
}

} // namespace

// A name already taken keeps its first step, and the result is false.
bool gf_registerChildStep(std::string_view name, ChildStep step)
{
    return lf_steps().emplace(std::string(name), step).second;
}

int gf_runChildStep(std::string_view name)
{
    const auto found = lf_steps().find(name);
    if (found == lf_steps().end()) {
        std::fprintf(stderr, "no child step %.*s\n", static_cast<int>(name.size()), name.data());
        return 2;
    }
    const std::string line = found->second();
    std::printf("%s\n", line.c_str());
    // Flushing here lets a failed write show in the exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

std::optional<std::string> gf_runInChild(std::string_view name)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // After the dup2 the child needs only its standard output; a spare write end is not kept open.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::string program = self.string();
    std::string flag = "--child";
    std::string step(name);
    std::vector<char*> argv = {program.data(), flag.data(), step.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, read would never report the end of the output.
    close(pipeEnds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[256];
        // Reads to the end before waiting, so a child with much output cannot block on a full
        // pipe.
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
            if (n > 0)
                output.append(buffer, static_cast<std::size_t>(n));
            else if (errno != EINTR)
                break;
        }
    }
    close(pipeEnds[0]);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

} // namespace twk_bench
