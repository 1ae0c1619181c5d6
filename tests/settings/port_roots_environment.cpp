// Every test of the settings program scans an empty made-up tree unless it builds its own,
// so that no test probes the serial ports of the machine it runs on.
#include <gtest/gtest.h>

#include <memory>

#include "port_tree.h"

namespace {

class EmptyPortTree : public testing::Environment {
public:
    void SetUp() override { tree = std::make_unique<PortTree>(); }
    void TearDown() override { tree.reset(); }

private:
    std::unique_ptr<PortTree> tree;
};

const testing::Environment* const kEmptyPortTree =
    testing::AddGlobalTestEnvironment(new EmptyPortTree);

} // namespace
