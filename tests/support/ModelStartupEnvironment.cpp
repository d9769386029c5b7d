// Starts the model side before the first test, once the test main has made the Qt application, for the tests
// that use the model.

#include "TestSupport.h"
#include "model/ModelStartup.h"

#include <gtest/gtest.h>

namespace {

class ModelStartupEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (testsupport::modelSideWanted())
            qv::startModelSide();
    }
};

[[maybe_unused]] ::testing::Environment *const s_environment =
    ::testing::AddGlobalTestEnvironment(new ModelStartupEnvironment);

} // namespace
