// The logger: threshold, capture, and a sink that logs itself.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"
#include "engine/base/Log.h"

namespace {

TEST(LogTest, ThresholdDropsLowerLinesAndTheSinkSeesTheRest) {
    testing_support::LogCapture capture;
    engine::setLogLevel(engine::LogLevel::Warn);
    ENGINE_LOGI("test", "quiet %d", 1);
    ENGINE_LOGW("test", "loud %d", 2);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].tag, "test");
    EXPECT_EQ(capture.lines()[0].text, "loud 2");
}

TEST(LogTest, ASinkThatLogsDoesNotDeadlockOrRecurse) {
    int calls = 0;
    // The sink and the level are global to the logger, so both are remembered here and put back at
    // the end.
    engine::LogSink previous =
        engine::setLogSink([&](engine::LogLevel, const std::string&, const std::string&) {
            // Counted before logging again, so a nested line that came back to this sink would
            // raise the count above 1.
            ++calls;
            ENGINE_LOGE("sink", "inside the sink");  // goes to stderr, not back here
        });
    const engine::LogLevel level = engine::logLevel();
    engine::setLogLevel(engine::LogLevel::Debug);
    ENGINE_LOGE("test", "outer");
    // The sink refers to the local calls, so it has to be taken out before this test returns.
    engine::setLogSink(previous);
    engine::setLogLevel(level);
    EXPECT_EQ(calls, 1);
}

TEST(LogTest, ThreadsLogWhileTheLevelChanges) {
    testing_support::LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                ENGINE_LOGE("thread", "line %d", i);
        });
    }
    // The level flips between Debug and Info while the threads run. Both let errors through, so no
    // line may be lost: 4 threads times 200 lines gives 800.
    for (int i = 0; i < 200; ++i)
        engine::setLogLevel(i % 2 ? engine::LogLevel::Debug : engine::LogLevel::Info);
    // The count is final only after each thread has been joined.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(capture.count("line "), 800u);
}

}  // namespace
