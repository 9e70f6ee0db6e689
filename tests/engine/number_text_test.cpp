// Checked number parsing: whole texts only, overflow and range refused, sizes as "WxH".
#include "engine/base/NumberText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NumberText, IntegersMustBeWholeAndInRange) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // 2147483648 is one above the largest int. 4294967396 is 2^32 + 100, which a parser that wraps
    // at 32 bits would take for 100. Signs, spaces and trailing characters are refused, apart from
    // a leading minus.
    const Case cases[] = {
        {"0", true, 0},           {"-12", true, -12},       {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"4294967396", false, 0}, {"99999999999999999999", false, 0},
        {"", false, 0},           {"+3", false, 0},         {" 3", false, 0},
        {"3 ", false, 0},         {"3.0", false, 0},        {"12abc", false, 0},
        {"-", false, 0},          {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        // 77 is not the value of any case, so a failed parse that still writes its output is
        // noticed.
        int out = 77;
        EXPECT_EQ(engine::parseInteger(c.text, -1000, 2147483647, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 77) << c.text;  // untouched on failure
    }
    int out = 0;
    // Each text is a good integer one step outside the limits -1000 and 10, so it is the range
    // check that refuses it.
    EXPECT_FALSE(engine::parseInteger("-1001", -1000, 10, out));
    EXPECT_FALSE(engine::parseInteger("11", -1000, 10, out));
}

TEST(NumberText, NumbersMustBeFiniteAndInRange) {
    double out = 0.0;
    EXPECT_TRUE(engine::parseNumber("2.5", 0.0, 10.0, out));
    EXPECT_EQ(out, 2.5);
    // Exponents are accepted, and the upper limit belongs to the range: 1e1 is exactly 10.0.
    EXPECT_TRUE(engine::parseNumber("1e1", 0.0, 10.0, out));
    EXPECT_EQ(out, 10.0);
    for (const char* bad : {"1e400", "inf", "nan", "-0.5", "10.01", "", "2s", "0x1p3", " 1"}) {
        // Set again for each text so that a value written by one failure cannot hide in the next
        // check.
        out = 7.0;
        EXPECT_FALSE(engine::parseNumber(bad, 0.0, 10.0, out)) << bad;
        EXPECT_EQ(out, 7.0) << bad;
    }
}

TEST(NumberText, SizesAreTwoCheckedSides) {
    int w = 0;
    int h = 0;
    EXPECT_TRUE(engine::parseSizeText("1366x768", 8192, w, h));
    EXPECT_EQ(w, 1366);
    EXPECT_EQ(h, 768);
    // The separator may also be a capital X.
    EXPECT_TRUE(engine::parseSizeText("8X9", 8192, w, h));
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 9);
    // A side that wrapped at 32 bits would turn 4294967396 into 100 and pass. "0x10" is a width of
    // zero and not a hexadecimal number, and 8193 is one above the limit.
    for (const char* bad : {"4294967396x100", "100x4294967396", "0x10", "10x0", "-5x10", "8193x10",
                            "10x10x", "10", "x10", "10x", "10 x 10", "1.5x2"}) {
        // Both outputs must stay as they were even when one side is good, as the width is in
        // "100x4294967396".
        w = h = 1;
        EXPECT_FALSE(engine::parseSizeText(bad, 8192, w, h)) << bad;
        EXPECT_EQ(w, 1) << bad;
        EXPECT_EQ(h, 1) << bad;
    }
}

}  // namespace
