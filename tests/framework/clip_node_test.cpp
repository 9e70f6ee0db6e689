// PlioClipNode: content cut to the opaque pixels of the mask child, the alpha threshold,
// negative-z children drawn unclipped, and a node without a mask child.
#include <gtest/gtest.h>

#include "Classes/framework/PlioClipLayer.h"
#include "Classes/framework/PlioClipNode.h"
#include "engine/nodes/Sprite.h"
#include "tests/framework/clip_fixture.h"

namespace {

using engine::Vec2;
using testing_support::kBlack;
using testing_support::kBlue;
using testing_support::kGreen;
using testing_support::kRed;

// Draws a red layer through a mask with opaque, faint and transparent regions, then reads single
// screen pixels to see what survived. maskedRed adds the mask before the red fill, both at the
// default z, and puts the node into the running scene, so the next frame() draws it. The tests
// vary the threshold, add children at negative z, or move the node below eight nested clip layers.
class ClipNodeTest : public clip_testing::GLSceneTest {
protected:
    // A 40 x 40 mask at (20, 20): transparent 10 x 10 corners, the left half opaque and the
    // right half at alpha 100 (0.39).
    PlioClipNode* maskedRed(float threshold) {
        engine::Texture2D* texture = whiteTexture(40, 40, [](int x, int y) -> uint8_t {
            const bool cornerX = x < 10 || x >= 30;
            const bool cornerY = y < 10 || y >= 30;
            // Needs both bands at once, which leaves a plus shape. It is the same upside down, so
            // texture rows counted from the top and screen rows counted from the bottom agree.
            if (cornerX && cornerY) return 0;
            return x < 20 ? 255 : 100;
        });
        engine::Sprite* mask = engine::Sprite::createWithTexture(texture);
        // With the anchor at the corner, the position is the mask's bottom-left and it covers
        // 20..60 on both axes.
        mask->setAnchorPoint(Vec2(0.f, 0.f));
        mask->setPosition(20.f, 20.f);
        PlioClipNode* clip = PlioClipNode::create();
        clip->setAlphaThreshold(threshold);
        clip->addChild(mask);
        clip->addChild(solid(kRed, 0.f, 0.f, 100.f, 100.f));
        scene_->addChild(clip);
        return clip;
    }
};

TEST_F(ClipNodeTest, ContentShowsOnlyWhereTheMaskIsOpaque) {
    maskedRed(0.f);
    const engine::Image image = frame();
    EXPECT_EQ(at(image, 35, 40), kRed);    // left half
    EXPECT_EQ(at(image, 45, 40), kRed);    // faint right half still counts at threshold 0
    // Screen (23, 23) is 3 pixels into the mask on both axes, inside the 10-pixel corner; (33, 23)
    // below is 13 in on x and so passes.
    EXPECT_EQ(at(image, 23, 23), kBlack);  // bottom-left corner
    EXPECT_EQ(at(image, 56, 56), kBlack);  // top-right corner
    EXPECT_EQ(at(image, 33, 23), kRed);    // just beside the corner
    EXPECT_EQ(at(image, 10, 40), kBlack);  // outside the mask
    EXPECT_EQ(at(image, 80, 80), kBlack);
    EXPECT_EQ(renderer().stencilLevel(), -1);
}

TEST_F(ClipNodeTest, PixelsAtOrBelowTheThresholdDoNotCount) {
    maskedRed(0.5f);
    const engine::Image image = frame();
    EXPECT_EQ(at(image, 35, 40), kRed);
    // x 45 is mask column 25, in the right half, where 100 / 255 = 0.39 stays under 0.5.
    EXPECT_EQ(at(image, 45, 40), kBlack);
}

TEST_F(ClipNodeTest, NegativeZChildrenAreDrawnUnclipped) {
    PlioClipNode* clip = maskedRed(0.f);
    clip->addChild(solid(kBlue, 150.f, 0.f, 20.f, 20.f), -1);
    PlioClipNode* maskless = PlioClipNode::create();
    maskless->addChild(solid(kGreen, 180.f, 80.f, 10.f, 10.f), -2);
    scene_->addChild(maskless);
    const engine::Image image = frame();
    EXPECT_EQ(at(image, 160, 10), kBlue);
    EXPECT_EQ(at(image, 185, 85), kGreen);
    EXPECT_EQ(at(image, 35, 40), kRed);
}

TEST_F(ClipNodeTest, WithoutAFreeLevelOnlyTheUnclippedPartIsDrawn) {
    engine::Node* parent = scene_;
    for (int k = 0; k < 8; ++k) {
        // Each layer covers the whole 200 x 100 screen, so a black pixel below cannot come from
        // their bounds, only from the levels being used up.
        PlioClipLayer* layer = PlioClipLayer::create(engine::Color4B(0, 0, 0, 0), 200.f, 100.f);
        parent->addChild(layer);
        parent = layer;
    }
    PlioClipNode* clip = maskedRed(0.f);
    // Holds the node across the move, so that leaving the scene cannot destroy it before the new
    // parent takes its own reference.
    clip->retain();
    clip->removeFromParent();
    parent->addChild(clip);
    clip->release();
    clip->addChild(solid(kBlue, 150.f, 0.f, 20.f, 20.f), -1);
    const engine::Image image = frame();
    EXPECT_EQ(at(image, 160, 10), kBlue);
    EXPECT_EQ(at(image, 35, 40), kBlack);
}

TEST(ClipNodeSettingsTest, ThresholdOutsideTheRangeIsClamped) {
    engine::AutoreleasePool pool;
    PlioClipNode* clip = PlioClipNode::create();
    clip->setAlphaThreshold(3.f);
    EXPECT_EQ(clip->getAlphaThreshold(), 1.f);
    clip->setAlphaThreshold(-1.f);
    EXPECT_EQ(clip->getAlphaThreshold(), 0.f);
    EXPECT_FALSE(clip->hasClippingArea());
}

}  // namespace
