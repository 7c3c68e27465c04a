/*
 * Spawns a child with posix_spawn and follows it to its end. The constructor stores the pid, or
 * leaves -1 when nothing was started. wait() fills status_ when it reaps the child; from then on
 * neither signal() nor the destructor sends anything, since the system may have given the pid to
 * another process.
 */
#include "support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/testing.h"

extern char** environ;

namespace twk::testing {

Process::Process(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                 const std::filesystem::path& workingFolder, const std::filesystem::path& output)
{
    if (args.empty())
        return;
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // An inherited entry gives way when env names the same variable, so the child sees one
        // value for it.
        if (!env.count(entry.substr(0, entry.find('='))))
            environment.push_back(entry);
    }
    for (const auto& [key, value] : env)
        environment.push_back(key + "=" + value);
    std::vector<char*> argv, envp;
    // These pointers lead into args and environment, which must stay unchanged until the spawn.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Copying descriptor 1 after it was opened makes both streams share one file offset, so
        // neither overwrites the other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Process::~Process()
{
    if (pid_ > 0 && !status_) {
        ::kill(pid_, stopSignal_);
        ::waitpid(pid_, nullptr, 0);
    }
}

void Process::signal(int number) const
{
    if (pid_ > 0 && !status_)
        ::kill(pid_, number);
}

std::optional<int> Process::wait(std::chrono::milliseconds deadline)
{
    if (pid_ <= 0)
        return std::nullopt;
    waitUntil(
        [&] {
            int status = 0;
            // WNOHANG returns 0 while the child runs, and the polling goes on. Exit code 3 gives
            // 3; an end by SIGKILL (9) gives 128 + 9 = 137.
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_.has_value();
        },
        deadline, std::chrono::milliseconds(10));
    return status_;
}

} // namespace twk::testing
