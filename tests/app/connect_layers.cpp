// The app's tests run with the layers connected as the process start
// connects them.
#include <gtest/gtest.h>

#include "app/wiring.h"

namespace {

class ConnectedLayers : public ::testing::Environment {
public:
    void SetUp() override { twk::gf_connectLayers(); }
};

const ::testing::Environment* const connectedLayers =
    ::testing::AddGlobalTestEnvironment(new ConnectedLayers);

} // namespace
