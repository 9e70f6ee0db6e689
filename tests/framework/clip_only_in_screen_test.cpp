// PlioOnlyInScreenDrawNode: the subtree is skipped while the node's own rectangle is off the
// window, whatever its children's positions, and drawn as soon as it overlaps.
#include <gtest/gtest.h>

#include "Classes/framework/PlioOnlyInScreenDrawNode.h"
#include "tests/framework/clip_fixture.h"

namespace {

using engine::Rect;
using engine::Vec2;
using testing_support::kBlack;
using testing_support::kRed;

class OnlyInScreenTest : public clip_testing::GLSceneTest {};

TEST_F(OnlyInScreenTest, JustOffTheLeftEdgeDrawsNothingOfItsSubtree) {
    PlioOnlyInScreenDrawNode* node = PlioOnlyInScreenDrawNode::create();
    node->setContentSize(engine::Size(50.f, 50.f));
    node->setPosition(-50.5f, 20.f);  // its right edge at -0.5
    // The child sits back inside the screen, at x 9.5 .. 29.5.
    node->addChild(solid(kRed, 60.f, 0.f, 20.f, 20.f));
    scene_->addChild(node);
    engine::Image image = frame();
    EXPECT_EQ(at(image, 20, 30), kBlack);

    node->setPosition(-49.f, 20.f);  // one point on screen
    image = frame();
    EXPECT_EQ(at(image, 20, 30), kRed);
}

TEST_F(OnlyInScreenTest, RectangleFollowsEveryAncestorsScaleAndFlip) {
    engine::Node* holder = engine::Node::create();
    holder->setScale(2.f, -1.f);
    holder->setPosition(10.f, 90.f);
    scene_->addChild(holder);
    PlioOnlyInScreenDrawNode* node = PlioOnlyInScreenDrawNode::create();
    node->setContentSize(engine::Size(30.f, 20.f));
    node->setPosition(5.f, 10.f);
    holder->addChild(node);
    // x: 10 + 2 * (5 .. 35) = 20 .. 80; y: 90 - (10 .. 30) = 60 .. 80.
    EXPECT_EQ(node->getWorldRect(), Rect(20.f, 60.f, 60.f, 20.f));
    EXPECT_TRUE(PlioOnlyInScreenDrawNode::isOnScreen(node->getWorldRect()));
    holder->setPosition(-70.f, 90.f);  // x -60 .. 0: touching the edge shows nothing
    EXPECT_FALSE(PlioOnlyInScreenDrawNode::isOnScreen(node->getWorldRect()));
    EXPECT_FALSE(PlioOnlyInScreenDrawNode::isOnScreen(Rect(0.f, 100.f, 10.f, 10.f)));  // above
    EXPECT_TRUE(PlioOnlyInScreenDrawNode::isOnScreen(Rect(199.f, 99.f, 10.f, 10.f)));
    EXPECT_FALSE(node->hasClippingArea());
}

}  // namespace
