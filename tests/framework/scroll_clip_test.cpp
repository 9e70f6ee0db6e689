// The scroll view's scissor clipping: its own rectangle, nesting inside another view (the
// intersection, and the outer rectangle back for later siblings), and clipping switched off.
#include <gtest/gtest.h>

#include "Classes/framework/PlioScrollView.h"
#include "tests/framework/clip_fixture.h"

namespace {

using engine::Size;
using testing_support::kBlack;
using testing_support::kBlue;
using testing_support::kGreen;
using testing_support::kRed;

class ScrollClipTest : public clip_testing::GLSceneTest {
protected:
    // A view of w x h at a position, its container a 400 x 400 node filled with one colour.
    PlioScrollView* view(engine::Node* parent, float x, float y, float w, float h,
                         const engine::Color4B& fill) {
        engine::Node* container = engine::Node::create();
        container->setContentSize(Size(400.f, 400.f));
        PlioScrollView* v = PlioScrollView::create(Size(w, h), container);
        v->setPosition(x, y);
        v->setContentOffset(engine::Vec2(-100.f, -100.f));  // content spans -100 .. 300
        container->addChild(solid(fill, 0.f, 0.f, 400.f, 400.f));
        parent->addChild(v);
        return v;
    }
};

TEST_F(ScrollClipTest, DrawingStaysInsideTheView) {
    PlioScrollView* outer = view(scene_, 20.f, 20.f, 100.f, 50.f, kRed);
    engine::Image image = frame();
    EXPECT_EQ(at(image, 21, 21), kRed);
    EXPECT_EQ(at(image, 119, 69), kRed);
    EXPECT_EQ(at(image, 18, 40), kBlack);
    EXPECT_EQ(at(image, 122, 40), kBlack);
    EXPECT_EQ(at(image, 60, 72), kBlack);
    EXPECT_FALSE(renderer().isScissorEnabled());

    outer->setClippingToBounds(false);
    image = frame();
    EXPECT_EQ(at(image, 10, 10), kRed);
}

TEST_F(ScrollClipTest, NestedViewsIntersectAndTheOuterRectangleComesBack) {
    PlioScrollView* outer = view(scene_, 20.f, 20.f, 100.f, 50.f, kRed);
    engine::Node* content = outer->getContainer();
    // In the container (offset -100): the inner view spans 100..200 x 50..100 on screen.
    view(content, 180.f, 130.f, 100.f, 50.f, kBlue);
    // A strip after the inner view, clipped by the outer view only.
    content->addChild(solid(kGreen, 0.f, 100.f, 400.f, 10.f));
    // A view wholly outside the outer one draws nothing.
    view(content, 250.f, 80.f, 40.f, 20.f, kBlue);

    const engine::Image image = frame();
    EXPECT_EQ(at(image, 110, 60), kBlue);   // inside both
    EXPECT_EQ(at(image, 90, 60), kRed);     // outer only
    EXPECT_EQ(at(image, 130, 60), kBlack);  // inner only
    EXPECT_EQ(at(image, 60, 25), kGreen);   // the strip spans y 20..30
    EXPECT_EQ(at(image, 10, 25), kBlack);
    EXPECT_EQ(at(image, 160, 25), kBlack);
    EXPECT_EQ(at(image, 180, 10), kBlack);  // the view outside spans 170..210 x 0..20
    EXPECT_FALSE(renderer().isScissorEnabled());
}

}  // namespace
