// The installed time source: every clock reading follows it, and removing it brings the
// system clocks back.
#include "engine/platform/TimeSource.h"

#include <gtest/gtest.h>

#include <ctime>

namespace ts = engine::timesource;

TEST(TimeSourceTest, EveryReadingFollowsTheInstalledSource) {
    double now = 1700000000.25;
    ts::setSource([&now] { return now; });
    EXPECT_DOUBLE_EQ(ts::secondsSince1970(), 1700000000.25);
    EXPECT_EQ(ts::wallMicros(), 1700000000250000);
    const int64_t before = ts::steadyMillis();
    now += 1.5;
    EXPECT_EQ(ts::steadyMillis() - before, 1500);
    EXPECT_EQ(ts::wallMicros(), 1700000001750000);

    ts::setSource(nullptr);
    EXPECT_FALSE(ts::hasSource());
    const double system = double(std::time(nullptr));
    EXPECT_NEAR(ts::secondsSince1970(), system, 5.0);
}
