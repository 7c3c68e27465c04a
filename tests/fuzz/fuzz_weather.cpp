// One weather datagram handed to the weather receiver as its receive loop
// hands it on. Whatever it holds, the QNH the program uses stays a pressure.
#include "fuzzing.h"

#include "traffic/readers.h"
#include "traffic/rtlink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace twk;
    static const bool ready = [] {
        rtLocal = true; // no repeat suppression: every datagram is read
        gf_resetReaders();
        return true;
    }();
    (void)ready;
    if (size >= udpBufferSize)
        return 0;
    qnhReceiver.deliver(reinterpret_cast<const char*>(data), size);
    const int qnh = currentQnh.load();
    fuzz::require(qnh >= 930 && qnh <= 1080, "QNH within 930..1080 hPa");
    fuzz::require(qnhReceiver.lastQnh.load() == qnh, "the last reading is the one in use");
    return 0;
}
