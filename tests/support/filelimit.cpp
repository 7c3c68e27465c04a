#include "support/filelimit.h"

#include <cstdlib>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace twk::testing {

void limitFileSize(std::size_t bytes, bool killed)
{
#ifdef _WIN32
    // Never called there: the tests that would are Linux only.
    (void)bytes;
    (void)killed;
    std::abort();
#else
    struct sigaction action {};
    action.sa_handler = killed ? SIG_DFL : SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
    rlimit limit{};
    limit.rlim_cur = bytes;
    limit.rlim_max = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
#endif
}

} // namespace twk::testing
