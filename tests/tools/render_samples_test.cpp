// The built-in samples drawn headless and checked pixel by pixel: premultiplied blending,
// nested stencil masks, a render texture's round trip through a PNG, a label, batching, and
// the capture of the running scene.
#include <gtest/gtest.h>

#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "tools/samples/RenderSamples.h"
#include "tests/engine/render_support.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace engine;
using namespace render_testing;

class SampleTest : public RenderTest {
protected:
    Image renderSample(const std::string& name, FrameStats* stats = nullptr) {
        samples::Options options;
        options.renderTextureFile = dir_.path() + name + ".rt.png";
        RefPtr<Scene> scene = samples::create(name, Size(float(width_), float(height_)), options);
        EXPECT_TRUE(scene) << name;
        if (!scene) return Image();
        return render(scene.get(), stats);
    }
    testing_support::TempDir dir_;
};

TEST_F(SampleTest, BlendDrawsHalfRedOverBlueAsPremultiplied) {
    FrameStats stats;
    Image image = renderSample("blend", &stats);
    EXPECT_TRUE(near(at(image, 60, 60), Color4B(128, 0, 127, 255)));
    EXPECT_TRUE(near(at(image, 150, 150), kBlue));
    // Edges: the red layer spans [10, 110).
    EXPECT_TRUE(near(at(image, 10, 10), Color4B(128, 0, 127, 255)));
    EXPECT_TRUE(near(at(image, 9, 60), kBlue));
    EXPECT_TRUE(near(at(image, 110, 60), kBlue));
    // Two colour quads, one program and blend: one batch.
    EXPECT_EQ(stats.drawCalls, 1u);
    EXPECT_EQ(stats.quads, 2u);
}

TEST_F(SampleTest, StencilShowsOnlyTheIntersectionOfNestedMasks) {
    Image image = renderSample("stencil");
    struct Case {
        int x, y;
        bool white;
    } cases[] = {
        {100, 100, true},  {149, 149, true},  {125, 125, true},  // inside both masks
        {99, 125, false},  {125, 99, false},                     // inner only / outside outer
        {150, 125, false}, {125, 150, false},                    // outer only
        {60, 60, false},   {10, 10, false},   {250, 200, false},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(near(at(image, c.x, c.y), c.white ? kWhite : kBlack))
            << "(" << c.x << "," << c.y << ")";
    }
    EXPECT_EQ(renderer().stencilLevel(), -1);
}

TEST_F(SampleTest, RenderTextureRoundTripsThroughAnUprightPng) {
    Image image = renderSample("rendertexture");
    EXPECT_TRUE(near(at(image, 16, 24), kRed));
    EXPECT_TRUE(near(at(image, 16, 8), kBlack));
    EXPECT_TRUE(near(at(image, 48, 24), kBlack));
    EXPECT_TRUE(near(at(image, 70, 24), kBlack));

    Image saved;
    ASSERT_TRUE(saved.loadFile(dir_.path() + "rendertexture.rt.png"));
    ASSERT_EQ(saved.width(), 64);
    ASSERT_EQ(saved.height(), 32);
    EXPECT_TRUE(near(saved.pixel(0, 0), kRed));  // rows from the top
    EXPECT_TRUE(near(saved.pixel(31, 15), kRed));
    EXPECT_TRUE(near(saved.pixel(32, 0), kTransparent));
    EXPECT_TRUE(near(saved.pixel(0, 31), kTransparent));
}

TEST_F(SampleTest, LabelIsWhiteInsideItsBoxAndNothingOutside) {
    Image image = renderSample("label");
    int whiteInside = 0, litOutside = 0;
    // The text is about 170 × 40 points around the centre; anything lit far from it is wrong.
    const Rect box(width_ / 2.f - 100.f, height_ / 2.f - 25.f, 200.f, 50.f);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const Color4B c = at(image, x, y);
            const bool lit = c.r > 8 || c.g > 8 || c.b > 8;
            if (box.containsPoint(Vec2(float(x), float(y)))) {
                if (c.r > 250 && c.g > 250 && c.b > 250) ++whiteInside;
            } else if (lit) {
                ++litOutside;
            }
        }
    }
    EXPECT_GT(whiteInside, 50);
    EXPECT_EQ(litOutside, 0);
}

TEST_F(SampleTest, ThousandSpritesOfOneTextureAreOneDrawCall) {
    FrameStats stats;
    Image image = renderSample("sprites", &stats);
    EXPECT_EQ(stats.drawCalls, 1u);
    EXPECT_EQ(stats.quads, 1000u);
    ASSERT_FALSE(image.empty());

    // The same frame with batching off: a draw call per sprite, the same picture.
    renderer().setBatchingEnabled(false);
    FrameStats unbatched;
    Image again = renderSample("sprites", &unbatched);
    EXPECT_EQ(unbatched.drawCalls, 1000u);
    EXPECT_EQ(again.data(), image.data());
}

TEST_F(SampleTest, CaptureOfTheRunningSceneIsTheFrameTheDirectorDraws) {
    // Half the design on the whole frame: a design point is two pixels.
    Director* director = Director::getInstance();
    director->setDesignResolutionSize(float(width_) / 2.f, float(height_) / 2.f,
                                      ResolutionPolicy::ShowAll);
    samples::Options options;
    options.renderTextureFile = dir_.path() + "capture.rt.png";
    RefPtr<Scene> scene = samples::create("blend", director->getWinSize(), options);
    ASSERT_TRUE(scene);
    director->runWithScene(scene);
    director->mainLoop(0.f);
    FrameStats stats;
    Image image = captureRunningScene(renderer(), &stats);
    ASSERT_EQ(image.width(), width_);
    ASSERT_EQ(image.height(), height_);
    EXPECT_TRUE(near(at(image, 120, 120), Color4B(128, 0, 127, 255)));  // design (60, 60)
    EXPECT_TRUE(near(at(image, 300, 200), kBlue));
    EXPECT_TRUE(near(at(image, 18, 60), kBlue));  // design (9, 30)
    EXPECT_EQ(stats.quads, 2u);
}

TEST_F(SampleTest, UnknownSampleIsNone) {
    testing_support::LogCapture log;
    EXPECT_EQ(samples::create("nope", Size(10.f, 10.f)), nullptr);
    EXPECT_TRUE(log.contains("nope"));
}

}  // namespace
