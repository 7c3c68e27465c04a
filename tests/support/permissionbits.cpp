/*
 * Drops two capabilities from the calling thread and restores the saved sets on destruction.
 */
#include "support/permissionbits.h"

#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>

namespace twk::testing {

PermissionBitsHold::PermissionBitsHold()
{
    if (::syscall(SYS_capget, &header_, saved_) != 0)
        return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    // The permitted set stays whole, which is what lets the destructor raise both again.
    reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
    held_ = ::syscall(SYS_capset, &header_, reduced) == 0;
}

PermissionBitsHold::~PermissionBitsHold()
{
    if (held_)
        ::syscall(SYS_capset, &header_, saved_);
}

} // namespace twk::testing
#endif
