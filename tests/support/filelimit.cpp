#include "support/filelimit.h"

#include <signal.h>
#include <sys/resource.h>

namespace twk::testing {

void limitFileSize(std::size_t bytes, bool killed)
{
    struct sigaction action {};
    action.sa_handler = killed ? SIG_DFL : SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
    rlimit limit{};
    limit.rlim_cur = bytes;
    limit.rlim_max = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace twk::testing
