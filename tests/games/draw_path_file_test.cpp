// The tracing figure file: sampling of straight and arc segments, the segment limit, and files
// that are broken in ways a hand-edited or truncated resource can be.
#include "Classes/games/DrawPathFile.h"

#include <gtest/gtest.h>

#include <sstream>

#include <json/reader.h>

#include "engine/platform/FileUtils.h"
#include "tests/support/TestSupport.h"

namespace {

using engine::Vec2;

// Checks how a figure's text becomes sampled drawing points, from single segments up to files on
// disk. Two anchors go straight into sampleSegment first, then parsed JSON goes through read, and
// at the end load takes files from a temporary resource root. A refused file shows up in three
// ways at once: a false return, a log line and an emptied figure.
Json::Value parse(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::istringstream in(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << text;
    return value;
}

// Neighbours lie 20 apart on a horizontal line, so a straight segment between them gets 20 / 5 = 4
// samples. A count of 0 gives "[]", which is still valid JSON.
std::string anchors(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ",";
        text += "{\"x\":" + std::to_string(i * 20) + ",\"y\":0}";
    }
    return text + "]";
}

TEST(DrawPathFileTest, StraightSegmentsAreSampledEveryFivePointsWithoutTheirEnd) {
    struct Case {
        Vec2 a, b;
        std::vector<Vec2> expected;
    };
    // The count is the distance divided by 5, rounded down, and the samples then share the whole
    // distance evenly. From (0,0) to (12,5) that is 13 / 5 = 2 samples, 6.5 apart, so the second
    // lies at (6, 2.5).
    const Case cases[] = {
        {{0, 0}, {12, 5}, {{0, 0}, {6, 2.5f}}},                // distance 13: two samples
        {{10, 10}, {10, 25}, {{10, 10}, {10, 15}, {10, 20}}},  // exactly 15: the end is left out
        {{0, 0}, {3, 4}, {{0, 0}}},                            // exactly 5: one sample
        {{0, 0}, {4.9f, 0}, {}},                               // shorter than a step: empty
        {{7, 7}, {7, 7}, {}},
    };
    for (const Case& c : cases) {
        const auto path = DrawPathFile::sampleSegment(c.a, c.b, false, 1);
        ASSERT_EQ(path.size(), c.expected.size()) << c.a.x << "," << c.a.y;
        for (size_t i = 0; i < path.size(); ++i) {
            EXPECT_FLOAT_EQ(path[i].x, c.expected[i].x);
            EXPECT_FLOAT_EQ(path[i].y, c.expected[i].y);
        }
    }
}

TEST(DrawPathFileTest, ArcsFollowTheOvalByHeightOddOnTheRightEvenOnTheLeft) {
    // The anchors' x values play no part.
    const auto right = DrawPathFile::sampleSegment({-40, 250}, {300, -190}, true, 1);
    const auto left = DrawPathFile::sampleSegment({0, 250}, {0, -190}, true, 2);
    // The step in height is 9: 440 / 9 rounds down to 48 samples, whose real spacing is then 440 /
    // 48 = 9.1667.
    ASSERT_EQ(right.size(), 48u);
    ASSERT_EQ(left.size(), 48u);
    EXPECT_FLOAT_EQ(right.front().y, 250.f);
    for (size_t j = 0; j < right.size(); ++j) {
        const double t = 250.0 + j * (-440.0 / 48.0);
        EXPECT_NEAR(right[j].y, t, 1e-3);
        // x comes from the height alone, as a parabola with its peak at 28.5 and zeros near 251.8
        // and −194.8, so heights from 250 to −190 stay on one side. At t = 250 the bracket is
        // −812.25 and x about 1.89.
        EXPECT_NEAR(right[j].x, -0.0023235787 * (t * t - 57 * t - 49062.25), 1e-3);
        EXPECT_GT(right[j].x, 0.f) << j;
        EXPECT_FLOAT_EQ(left[j].x, -right[j].x);
        if (j > 0) {
            EXPECT_NEAR(right[j - 1].y - right[j].y, 9.1667, 1e-3);
        }
    }
    // The widest point of the oval, and arcs upwards as well as downwards.
    const auto widest = DrawPathFile::sampleSegment({0, 28.5f}, {0, 48}, true, 1);
    ASSERT_FALSE(widest.empty());
    EXPECT_NEAR(widest.front().x, 115.9, 0.05);
    EXPECT_EQ(DrawPathFile::sampleSegment({0, 0}, {0, 8.9f}, true, 1).size(), 0u);
}

TEST(DrawPathFileTest, AFigureHasAtMostElevenSegmentsButKeepsEveryAnchor) {
    struct Case {
        int anchors;
        size_t segments;
    };
    // n anchors make n − 1 segments until the limit: 12 anchors reach it exactly, while 13 would
    // make 12 segments and lose one, though all 13 positions stay.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{12, 11}, Case{13, 11}}) {
        DrawFigure figure;
        ASSERT_TRUE(
            DrawPathFile::read(parse("{\"position\":" + anchors(c.anchors) + "}"), "t", figure));
        EXPECT_EQ(figure.positions.size(), size_t(c.anchors));
        EXPECT_EQ(figure.drawInfos.size(), c.segments) << c.anchors;
        for (const DrawInfo& info : figure.drawInfos)
            EXPECT_EQ(info.points.size(), 4u);
    }
}

TEST(DrawPathFileTest, ReadsModeAndCountsAndTreatsMissingValuesAsZero) {
    DrawFigure figure;
    ASSERT_TRUE(DrawPathFile::read(
        parse("{\"draw_mode\":1,\"position\":[{\"x\":5,\"y\":250},{\"y\":-190},{}],"
              "\"line_type_num\":3,\"pattern_num\":2,\"guide_num\":4}"),
        "t", figure));
    EXPECT_TRUE(figure.curveMode);
    ASSERT_EQ(figure.positions.size(), 3u);
    EXPECT_EQ(figure.positions[1], Vec2(0, -190));
    EXPECT_EQ(figure.positions[2], Vec2(0, 0));
    // The first arc spans 440 in height, hence 48 points; the second spans 190, and 190 / 9 rounds
    // down to 21. Counted from 1 the second is even, which puts it on the left with negative x.
    ASSERT_EQ(figure.drawInfos.size(), 2u);
    EXPECT_EQ(figure.drawInfos[0].points.size(), 48u);
    EXPECT_EQ(figure.drawInfos[1].points.size(), 21u);  // −190 up to 0: the left half
    EXPECT_LT(figure.drawInfos[1].points.back().x, 0.f);
    EXPECT_EQ(figure.lineTypeNum, 3);
    EXPECT_EQ(figure.patternNum, 2);
    EXPECT_EQ(figure.guideNum, 4);

    // No anchors at all, or "position" of another type: no segments, the numbers still read.
    for (const char* anchorsText : {"[]", "7", "{\"x\":1}"}) {
        // The figure still holds the anchors and arc mode of the read above, so these checks also
        // show that read clears what it replaces.
        ASSERT_TRUE(DrawPathFile::read(parse(std::string("{\"draw_mode\":0,\"position\":") +
                                             anchorsText + ",\"line_type_num\":5}"),
                                       "t", figure));
        EXPECT_FALSE(figure.curveMode);
        EXPECT_TRUE(figure.positions.empty());
        EXPECT_TRUE(figure.drawInfos.empty());
        EXPECT_EQ(figure.lineTypeNum, 5);
    }
}

TEST(DrawPathFileTest, BrokenFilesGiveTheEmptyFigureAndALogLine) {
    testing_support::TempDir dir;
    // load looks files up through this singleton, so its root is changed here and must be reset at
    // the end for later tests. The checks in between are EXPECTs, which do not return early and
    // skip that reset.
    engine::FileUtils::resetInstance();
    engine::FileUtils::getInstance()->setResourceRoot(dir.path());
    struct Case {
        const char* contents;  // none: no file at all
        const char* logged;
    };
    // Anchors are logged by their index from 0, so "anchor 1" is the second entry. A number can be
    // refused although it fits an int, as the last guide_num shows.
    const Case cases[] = {
        {nullptr, "cannot be read"},
        {"", "cannot be read"},
        {"{\"position\":[{\"x\":0,\"y\":0},{\"x\":12,", "cannot be read"},  // cut short
        {"[1,2]", "not a JSON object"},
        {"\"figure\"", "not a JSON object"},
        {"{\"draw_mode\":\"arc\"}", "draw_mode"},
        {"{\"draw_mode\":1e300}", "draw_mode"},
        {"{\"position\":[{\"x\":0,\"y\":0},[12,5]]}", "anchor 1"},
        {"{\"position\":[{\"x\":\"12\",\"y\":0}]}", "anchor 0"},
        {"{\"position\":[{\"x\":0,\"y\":0},{\"x\":1e9,\"y\":0}]}", "anchor 1"},
        {"{\"position\":[{\"x\":0,\"y\":true}]}", "anchor 0"},
        {"{\"line_type_num\":\"3\"}", "line_type_num"},
        {"{\"pattern_num\":-1}", "pattern_num"},
        {"{\"guide_num\":1000000000}", "guide_num"},
    };
    for (const Case& c : cases) {
        // draw_5 is rewritten for each case that has contents; draw_6 is never written, which
        // makes it the missing file.
        const std::string name = c.contents ? "config/draw_5.txt" : "config/draw_6.txt";
        if (c.contents) dir.write(name, c.contents);
        DrawFigure figure;
        figure.guideNum = 9;  // nothing of an earlier figure survives
        testing_support::LogCapture log;
        EXPECT_FALSE(DrawPathFile::load(name, figure)) << (c.contents ? c.contents : "none");
        EXPECT_TRUE(log.contains(c.logged)) << (c.contents ? c.contents : "none");
        EXPECT_TRUE(figure.positions.empty());
        EXPECT_TRUE(figure.drawInfos.empty());
        EXPECT_FALSE(figure.curveMode);
        EXPECT_EQ(figure.lineTypeNum + figure.patternNum + figure.guideNum, 0);
    }
    dir.write("config/draw_2.txt", "{\"position\":[{\"x\":0,\"y\":0},{\"x\":12,\"y\":5}]}");
    DrawFigure figure;
    EXPECT_TRUE(DrawPathFile::load("config/draw_2.txt", figure));
    EXPECT_EQ(figure.drawInfos.size(), 1u);
    engine::FileUtils::resetInstance();
}

}  // namespace
