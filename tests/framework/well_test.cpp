// The WELL1024a step against the published reference vector kept in tests/framework/data.
#include "Classes/framework/Well1024a.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// Word j is 0x9E3779B9 * (j + 1) modulo 2^32, so j = 1 gives 0x3C6EF372. The stored vector belongs
// to this seed; change one and the other must follow.
Well1024a::State referenceSeed() {
    Well1024a::State words;
    for (uint32_t j = 0; j < Well1024a::kStateWords; ++j)
        words[j] = 0x9E3779B9u * (j + 1);
    return words;
}

struct Expected {
    uint32_t word;
    double unit;
};

// "step N: word unit" lines; comments start with "#".
std::map<int, Expected> readVector() {
    std::map<int, Expected> out;
    std::ifstream in(testing_support::sourceDir() + "/tests/framework/data/well1024a-vector.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        int step = 0;
        unsigned long word = 0;
        double unit = 0.;
        // Only a line that yields all three fields is kept. A malformed line, like a missing file,
        // raises no error here and shows up only as a wrong entry count in the test.
        if (std::sscanf(line.c_str(), "step %d: %lu %lf", &step, &word, &unit) == 3) {
            out[step] = Expected{static_cast<uint32_t>(word), unit};
        }
    }
    return out;
}

TEST(Well1024aTest, ReproducesTheReferenceVector) {
    const std::map<int, Expected> expected = readVector();
    ASSERT_EQ(expected.size(), 11u) << "reference vector missing or malformed";
    Well1024a well(referenceSeed(), 0);
    int checked = 0;
    for (int step = 1; step <= 1000; ++step) {
        const uint32_t word = well.next();
        auto it = expected.find(step);
        // Every step is drawn, even those without an entry, because each word depends on the state
        // left by the draws before it.
        if (it == expected.end()) continue;
        SCOPED_TRACE(step);
        EXPECT_EQ(word, it->second.word);
        // The divisor is 2^32, so a word of 0x80000000 corresponds to the unit value 0.5.
        EXPECT_DOUBLE_EQ(static_cast<double>(word) / 4294967296.0, it->second.unit);
        ++checked;
    }
    EXPECT_EQ(checked, 11);
}

TEST(Well1024aTest, ScaledDrawsStayBelowOneAndTheIndexWraps) {
    Well1024a::State ones;
    ones.fill(0xFFFFFFFFu);
    Well1024a well(ones, 33);  // reduced to 1
    EXPECT_EQ(well.index(), 1u);
    for (int i = 0; i < 100; ++i) {
        const double u = well.nextDouble();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    Well1024a a(referenceSeed()), b(referenceSeed());
    // Sixty-four draws go twice round the 32-word state, so the comparison also covers steps taken
    // after the index has wrapped.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(a.next(), b.next());
    EXPECT_EQ(a.state(), b.state());
}

}  // namespace
