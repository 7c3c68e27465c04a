#pragma once
// Writes cut short, for the child process of a death test: from the call on,
// a write that would make any file longer than `bytes` fails as it does on a
// full disk (`killed` false: the write call reports the failure), or ends the
// process in the middle of that write (`killed` true: SIGXFSZ, as a crash
// would). The limit holds for the rest of the process. POSIX only: on
// Windows nothing calls it.
#include <cstddef>

namespace twk::testing {

void limitFileSize(std::size_t bytes, bool killed);


} // namespace twk::testing
