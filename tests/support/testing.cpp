/*
 * Gives tests their temporary folders, file contents, bounded waits, ports and environment
 * changes. The text wait is built from the others: waitUntil polls, and each poll reads the whole
 * file again with readFile and counts matches with countOf. Failures come back as an empty path,
 * an empty string or false.
 */
#include "support/testing.h"

#include "platform/simstandin/standin_net.h"

#include <cstdlib>
#ifndef _WIN32
#include <unistd.h>
#endif
#include <random>
#include <fstream>
#include <sstream>
#include <thread>

namespace twk::testing {

fs::path makeTempFolder(const std::string& stem)
{
    // A new folder of this process's own: a name nobody has taken.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = fs::temp_directory_path() / (stem + "-" + std::to_string(random() % 1000000000));
        std::error_code error;
        // An existing folder makes this return false, so a name collision just draws another
        // number. The error-code overload keeps other failures from throwing; they use up the 100
        // attempts and end in the empty path.
        if (fs::create_directory(folder, error))
            return folder;
    }
    return {};
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string readTextFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    // The search resumes behind the whole match: "aa" in "aaaa" is found at 0 and 2, giving 2.
    // `part` must not be empty, or the position would never advance.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline,
               std::chrono::milliseconds poll)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        // Checked only after `done` has failed, so `done` runs at least once even with a zero
        // deadline. The wait can overrun by about one poll and the time `done` takes.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

bool waitForText(const fs::path& file, const std::string& text, std::chrono::milliseconds deadline, int times)
{
    // A file that does not exist yet reads as empty, so the wait may begin before its writer has
    // created it.
    return waitUntil([&] { return countOf(readFile(file), text) >= times; }, deadline);
}

int freePort(int type)
{
    namespace net = simstandin::net;
    net::start();
    const int fd = static_cast<int>(::socket(AF_INET, type, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(net::native(fd), reinterpret_cast<sockaddr*>(&address), sizeof address);
    net::socklen_t length = sizeof address;
    ::getsockname(net::native(fd), reinterpret_cast<sockaddr*>(&address), &length);
    // Closing releases the port, so the caller can bind it, but nothing reserves it until then.
    net::closeSocket(fd);
    return ntohs(address.sin_port);
}

// On Windows an empty value removes the variable, so there nullopt and an empty string have the
// same effect; elsewhere an empty string leaves the variable set but empty.
void setEnvironment(const std::string& name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
#endif
}

bool posixPermissionsHold()
{
#ifdef _WIN32
    return false;
#else
    return ::geteuid() != 0;
#endif
}

} // namespace twk::testing
