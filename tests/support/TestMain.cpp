// The gtest entry point of every suite: engine logs stay quiet unless a test captures them.
#include <gtest/gtest.h>

#include "engine/base/Log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    engine::setLogLevel(engine::LogLevel::Error);
    return RUN_ALL_TESTS();
}
