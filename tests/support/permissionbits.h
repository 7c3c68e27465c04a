#pragma once
// Root opens every folder whatever its permission bits. While a
// PermissionBitsHold lives, the thread that made it, and the threads that
// thread starts, lack the two capabilities that let it, so that a folder
// without permissions cannot be opened there, as for any other user. They
// stay permitted and come back at its end. Linux only: Windows has no
// permission bits to hold to.
#ifdef __linux__
#include <linux/capability.h>

namespace twk::testing {

class PermissionBitsHold {
public:
    PermissionBitsHold();
    ~PermissionBitsHold();
    PermissionBitsHold(const PermissionBitsHold&) = delete;
    PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;

    bool held() const { return held_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool held_ = false;
};

} // namespace twk::testing
#endif
