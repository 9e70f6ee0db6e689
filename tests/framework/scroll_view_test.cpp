// PlioScrollView: bounds and bounce limits, the drag threshold, the release velocity, the glide
// and the return onto a bound under a fixed frame time, zoom, fingers and the clipping queries.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Classes/framework/PlioScene.h"
#include "Classes/framework/PlioScrollView.h"
#include "Classes/framework/PlioUtil.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/input/InputInjector.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Device.h"

namespace {

using engine::Director;
using engine::Node;
using engine::Size;
using engine::Vec2;
namespace input = engine::input;

int64_t g_now = 0;
int64_t fakeClock() {
    return g_now;
}

constexpr float kDt = 1.f / 60.f;

class CountingDelegate : public PlioScrollViewDelegate {
public:
    void scrollViewDidScroll(PlioScrollView*) override { ++scrolls; }
    void scrollViewDidZoom(PlioScrollView*) override { ++zooms; }
    int scrolls = 0;
    int zooms = 0;
};

class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::getInstance()->reset();
        engine::Device::reset();
        engine::Device::setDPI(160.f);  // threshold: 7 points at one pixel per point
        g_now = 0;
        PlioScrollView::setClock(&fakeClock);
        scene_ = engine::Scene::create();
        Director::getInstance()->runWithScene(scene_);
        frames(1);
    }
    void TearDown() override {
        PlioScrollView::setClock(nullptr);
        Director::getInstance()->reset();
        engine::Device::reset();
        pool_.drain();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            Director::getInstance()->mainLoop(kDt);
    }
    // Runs frames until both glides have stopped; answers how many it took.
    int settle(int limit = 600) {
        int n = 0;
        while (n < limit) {
            frames(1);
            ++n;
            if (!view_->isGliding()) break;
        }
        return n;
    }

    // A 300 x 400 view at (100, 100) on a container of the given size, showing its top.
    PlioScrollView* makeView(const Size& content) {
        Node* container = Node::create();
        container->setContentSize(content);
        view_ = PlioScrollView::create(Size(300.f, 400.f), container);
        view_->setPosition(100.f, 100.f);
        view_->setContentOffset(view_->minContainerOffset());
        scene_->addChild(view_);
        return view_;
    }

    // A drag from (250, y0) in steps of `step` points, `ms` apart, then a release.
    void flick(float y0, float step, int moves, int ms) {
        input::pressAt(Vec2(250.f, y0));
        float y = y0;
        for (int i = 0; i < moves; ++i) {
            g_now += ms;
            y += step;
            input::moveTo(Vec2(250.f, y));
        }
        input::releaseAt(Vec2(250.f, y));
    }

    engine::AutoreleasePool pool_;
    engine::Scene* scene_ = nullptr;
    PlioScrollView* view_ = nullptr;
};

TEST_F(ScrollViewTest, BoundsFollowContentAndViewSizes) {
    struct Case {
        Size content;
        Vec2 lower, upper;
    };
    const std::vector<Case> cases = {
        {Size(300.f, 1000.f), Vec2(0.f, -600.f), Vec2(0.f, 0.f)},
        // Shorter than the view: both vertical bounds keep the content's top at the view's top.
        {Size(300.f, 100.f), Vec2(0.f, 300.f), Vec2(0.f, 300.f)},
        {Size(800.f, 400.f), Vec2(-500.f, 0.f), Vec2(0.f, 0.f)},
    };
    for (const Case& c : cases) {
        makeView(c.content);
        EXPECT_EQ(view_->minContainerOffset(), c.lower)
            << c.content.width << "x" << c.content.height;
        EXPECT_EQ(view_->maxContainerOffset(), c.upper)
            << c.content.width << "x" << c.content.height;
        view_->removeFromParent();
    }
}

TEST_F(ScrollViewTest, OffsetIsLimitedByTheBounceDistancesTimesTheContainerScale) {
    makeView(Size(600.f, 1000.f));
    view_->setContentOffset(Vec2(50.f, -900.f));
    EXPECT_EQ(view_->getContentOffset(), Vec2(0.f, -600.f));
    view_->setHeadBounceHeight(100.f);
    view_->setTailBounceHeight(40.f);
    view_->setHeadBounceWidth(10.f);
    view_->setTailBounceWidth(20.f);
    view_->setContentOffset(Vec2(50.f, -900.f));
    EXPECT_EQ(view_->getContentOffset(), Vec2(10.f, -700.f));
    view_->setContentOffset(Vec2(-900.f, 500.f));
    EXPECT_EQ(view_->getContentOffset(), Vec2(-320.f, 40.f));
    view_->getContainer()->setScale(2.f);  // 1200 x 2000 on screen
    view_->setContentOffset(Vec2(-5000.f, -5000.f));
    EXPECT_EQ(view_->getContentOffset(), Vec2(-900.f - 40.f, -1600.f - 200.f));
}

TEST_F(ScrollViewTest, ShortContentCannotMoveVerticallyWithoutBounce) {
    makeView(Size(300.f, 100.f));
    const Vec2 start = view_->getContentOffset();
    EXPECT_EQ(start, Vec2(0.f, 300.f));  // the top left
    flick(200.f, 30.f, 5, 16);
    settle();
    EXPECT_EQ(view_->getContentOffset(), start);
    flick(400.f, -30.f, 5, 16);
    settle();
    EXPECT_EQ(view_->getContentOffset(), start);
}

TEST_F(ScrollViewTest, FingerMustPassTheDragThresholdAndTheFirstMoveDoesNotJump) {
    makeView(Size(300.f, 2000.f));
    const Vec2 start = view_->getContentOffset();
    // 7/160 inch at 160 dpi and one pixel per point is 7 points.
    input::pressAt(Vec2(250.f, 300.f));
    g_now += 16;
    input::moveTo(Vec2(250.f, 306.5f));
    EXPECT_FALSE(view_->isTouchMoved());
    EXPECT_EQ(view_->getContentOffset(), start);
    input::releaseAt(Vec2(250.f, 306.5f));
    settle();
    EXPECT_EQ(view_->getContentOffset(), start);

    input::pressAt(Vec2(250.f, 300.f));
    g_now += 16;
    input::moveTo(Vec2(250.f, 307.5f));  // the drag starts: this move counts as nothing
    EXPECT_TRUE(view_->isTouchMoved());
    EXPECT_EQ(view_->getContentOffset(), start);
    g_now += 16;
    input::moveTo(Vec2(270.f, 317.5f));  // vertical view: the x part is dropped
    EXPECT_EQ(view_->getContentOffset(), start + Vec2(0.f, 10.f));
    input::releaseAt(Vec2(270.f, 317.5f));
}

TEST_F(ScrollViewTest, ThresholdScalesWithDensity) {
    makeView(Size(300.f, 2000.f));
    engine::Device::setDPI(320.f);  // now 14 points
    input::pressAt(Vec2(250.f, 300.f));
    input::moveTo(Vec2(250.f, 310.f));
    EXPECT_FALSE(view_->isTouchMoved());
    input::moveTo(Vec2(250.f, 315.f));
    EXPECT_TRUE(view_->isTouchMoved());
    input::releaseAt(Vec2(250.f, 315.f));
}

TEST_F(ScrollViewTest, ReleaseVelocityComesFromTheLastThreeMoves) {
    makeView(Size(300.f, 20000.f));
    // Moves carry the interval measured at the previous move: the drag start records (0, 0)
    // with 0 ms, then 20 points per 10 ms.
    flick(110.f, 20.f, 6, 10);
    EXPECT_FLOAT_EQ(view_->getVelocityY(), 2000.f);
    EXPECT_EQ(view_->getVelocityX(), 0.f);
    EXPECT_TRUE(view_->isGliding());
}

TEST_F(ScrollViewTest, ReleaseWithoutMoveGivesNoVelocity) {
    makeView(Size(300.f, 2000.f));
    const Vec2 start = view_->getContentOffset();
    input::tap(Vec2(250.f, 300.f));
    EXPECT_EQ(view_->getVelocityY(), 0.f);
    settle();
    EXPECT_EQ(view_->getContentOffset(), start);
    EXPECT_FALSE(view_->isGliding());
}

TEST_F(ScrollViewTest, FastFlickGlidesAsIfAtTheSpeedLimit) {
    makeView(Size(300.f, 20000.f));
    struct Run {
        float distance;
        int frames;
    };
    std::vector<Run> runs;
    for (float step : {45.f, 60.f, 90.f}) {  // 9000, 12000 and 18000 points per second
        view_->setContentOffset(view_->minContainerOffset());
        flick(110.f, step, 4, 5);
        EXPECT_FLOAT_EQ(view_->getVelocityY(), PlioScrollView::kMaxReleaseSpeed);
        const float released = view_->getContentOffset().y;
        const int n = settle();
        runs.push_back(Run{view_->getContentOffset().y - released, n});
    }
    // At 4000 points per second the curve covers 1885.6 points in 1.414 s; the glide stops once
    // a frame moves less than one point, a few points short of the curve's end.
    const float full = PlioScrollView::kGlideDistance * std::pow(2.f, 1.5f);
    EXPECT_GT(runs[0].distance, full - 6.f);
    EXPECT_LE(runs[0].distance, full);
    EXPECT_LE(runs[0].frames, 86);
    EXPECT_GE(runs[0].frames, 60);
    for (const Run& run : runs) {
        EXPECT_EQ(run.distance, runs[0].distance);
        EXPECT_EQ(run.frames, runs[0].frames);
    }
}

TEST_F(ScrollViewTest, GlideIsDeterministicUnderAFixedFrameTime) {
    std::vector<float> traces[2];
    for (auto& trace : traces) {
        makeView(Size(300.f, 20000.f));
        flick(110.f, 25.f, 5, 12);
        while (view_->isGliding()) {
            frames(1);
            trace.push_back(view_->getContentOffset().y);
        }
        view_->removeFromParent();
    }
    ASSERT_FALSE(traces[0].empty());
    EXPECT_EQ(traces[0], traces[1]);
    // The content slows down every frame.
    for (size_t i = 2; i < traces[0].size(); ++i) {
        EXPECT_LE(traces[0][i] - traces[0][i - 1], traces[0][i - 1] - traces[0][i - 2] + 1e-3f);
    }
}

TEST_F(ScrollViewTest, PullPastTheTopReturnsExactlyOntoTheBound) {
    makeView(Size(300.f, 2000.f));
    view_->setHeadBounceHeight(200.f);
    const Vec2 top = view_->minContainerOffset();
    ASSERT_EQ(view_->getContentOffset(), top);
    // A slow pull downwards by 150 points (50 points per second).
    flick(400.f, -30.f, 6, 600);
    EXPECT_LT(view_->getContentOffset().y, top.y);
    const int n = settle();
    EXPECT_LT(n, 600);
    EXPECT_EQ(view_->getContentOffset().y, top.y);
    EXPECT_EQ(view_->getBounceStateY(), 0);
    EXPECT_FALSE(view_->isGliding());
}

TEST_F(ScrollViewTest, FlickIntoTheEndOvershootsWithinTheBounceAndComesBack) {
    makeView(Size(300.f, 1000.f));
    view_->setTailBounceHeight(80.f);
    const Vec2 bottom = view_->maxContainerOffset();
    float highest = -1e9f;
    flick(110.f, 60.f, 4, 10);
    for (int i = 0; i < 600 && view_->isGliding(); ++i) {
        frames(1);
        const float y = view_->getContentOffset().y;
        highest = std::max(highest, y);
        EXPECT_LE(y, bottom.y + 80.f);
    }
    EXPECT_FALSE(view_->isGliding());
    EXPECT_GT(highest, bottom.y + 1.f);  // it did pass the bound
    EXPECT_EQ(view_->getContentOffset().y, bottom.y);
}

TEST_F(ScrollViewTest, CheckAndDoUnOverScrollReturnsEachAxis) {
    makeView(Size(800.f, 2000.f));
    view_->setDirection(PlioScrollView::kDirectionBoth);
    view_->setHeadBounceHeight(300.f);
    view_->setTailBounceWidth(300.f);
    const Vec2 lower = view_->minContainerOffset();
    view_->setContentOffset(lower - Vec2(120.f, 250.f));
    view_->checkAndDoUnOverScroll();
    EXPECT_EQ(view_->getBounceStateX(), 1);
    EXPECT_EQ(view_->getBounceStateY(), 1);
    settle();
    EXPECT_EQ(view_->getContentOffset(), lower);

    // Inside the bounds nothing starts.
    view_->setContentOffset(lower + Vec2(10.f, 10.f));
    view_->checkAndDoUnOverScroll();
    EXPECT_FALSE(view_->isGliding());
}

TEST_F(ScrollViewTest, NewFingerStopsTheGlideAtTheNextFrame) {
    makeView(Size(300.f, 20000.f));
    flick(110.f, 40.f, 4, 10);
    frames(3);
    ASSERT_TRUE(view_->isGliding());
    input::pressAt(Vec2(250.f, 300.f), 1);
    const Vec2 held = view_->getContentOffset();
    frames(1);
    EXPECT_FALSE(view_->isGliding());
    frames(5);
    EXPECT_EQ(view_->getContentOffset(), held);
    input::releaseAt(Vec2(250.f, 300.f), 1);
}

TEST_F(ScrollViewTest, DragOutsideTheViewStopsMovingUntilTheFingerReturns) {
    makeView(Size(300.f, 2000.f));
    view_->setContentOffset(Vec2(0.f, -800.f));
    const Vec2 start = view_->getContentOffset();
    input::pressAt(Vec2(250.f, 480.f));
    input::moveTo(Vec2(250.f, 490.f));  // the drag starts
    input::moveTo(Vec2(250.f, 495.f));
    EXPECT_EQ(view_->getContentOffset(), start + Vec2(0.f, 5.f));
    input::moveTo(Vec2(250.f, 560.f));  // above the view's top at 500
    EXPECT_EQ(view_->getContentOffset(), start + Vec2(0.f, 5.f));
    input::moveTo(Vec2(250.f, 490.f));  // back inside: only the move from the last point counts
    EXPECT_EQ(view_->getContentOffset(), start + Vec2(0.f, 5.f - 70.f));
    input::releaseAt(Vec2(250.f, 490.f));
}

TEST_F(ScrollViewTest, TouchesOutsideTheViewAndThirdFingersAreRefused) {
    makeView(Size(300.f, 2000.f));
    engine::Touch outside;
    outside.setTouchInfo(9, Vec2(), Vec2(50.f, 50.f));
    EXPECT_FALSE(view_->onTouchBegan(&outside));

    engine::Touch fingers[3];
    for (int i = 0; i < 3; ++i) {
        fingers[i].setTouchInfo(i, Vec2(), Vec2(150.f + 20.f * i, 300.f));
    }
    EXPECT_TRUE(view_->onTouchBegan(&fingers[0]));
    EXPECT_TRUE(view_->onTouchBegan(&fingers[1]));
    EXPECT_FALSE(view_->isDragging());  // two fingers zoom
    EXPECT_FALSE(view_->onTouchBegan(&fingers[2]));
    view_->onTouchEnded(&fingers[0]);
    view_->onTouchCancelled(&fingers[1]);
    EXPECT_FALSE(view_->isDragging());

    view_->setVisible(false);
    EXPECT_FALSE(view_->onTouchBegan(&fingers[0]));
    view_->setVisible(true);
    scene_->setVisible(false);  // a hidden ancestor hides the view too
    EXPECT_FALSE(view_->onTouchBegan(&fingers[0]));
}

TEST_F(ScrollViewTest, PinchZoomsAboutTheFingersWithinTheLimits) {
    Node* container = Node::create();
    container->setContentSize(Size(600.f, 800.f));
    view_ = PlioScrollView::create(Size(300.f, 400.f), container, 0.5f, 2.f);
    view_->setPosition(100.f, 100.f);
    view_->setDirection(PlioScrollView::kDirectionBoth);
    scene_->addChild(view_);
    CountingDelegate delegate;
    view_->setDelegate(&delegate);
    view_->setContentOffset(Vec2(-100.f, -200.f));

    input::pressAt(Vec2(200.f, 300.f), 0);
    input::pressAt(Vec2(240.f, 300.f), 1);
    const Vec2 midWorld(220.f, 300.f);
    const Vec2 midInContainer = container->convertToNodeSpace(midWorld);
    input::moveTo(Vec2(180.f, 300.f), 0);
    input::moveTo(Vec2(260.f, 300.f), 1);  // twice the distance
    EXPECT_FLOAT_EQ(view_->getZoomScale(), 2.f);
    EXPECT_GT(delegate.zooms, 0);
    const Vec2 back = container->convertToWorldSpace(midInContainer);
    EXPECT_NEAR(back.x, midWorld.x, 1e-3f);
    EXPECT_NEAR(back.y, midWorld.y, 1e-3f);
    input::moveTo(Vec2(100.f, 300.f), 0);  // past the limit
    EXPECT_FLOAT_EQ(view_->getZoomScale(), 2.f);
    input::releaseAt(Vec2(100.f, 300.f), 0);
    input::releaseAt(Vec2(260.f, 300.f), 1);
    settle();

    view_->setZoomScale(0.1f);
    EXPECT_FLOAT_EQ(view_->getZoomScale(), 0.5f);
    view_->setZoomScale(1.f, true);
    frames(20);
    EXPECT_FLOAT_EQ(view_->getZoomScale(), 1.f);
}

TEST_F(ScrollViewTest, ZoomIsIgnoredUntilEnabled) {
    makeView(Size(300.f, 2000.f));
    view_->setZoomScale(2.f);
    EXPECT_EQ(view_->getZoomScale(), 1.f);
}

TEST_F(ScrollViewTest, ViewRectAndClippingQueries) {
    Node* holder = Node::create();
    holder->setPosition(50.f, 20.f);
    holder->setScale(2.f, -1.f);  // the flip moves the origin down by the scaled height
    scene_->addChild(holder);
    Node* container = Node::create();
    container->setContentSize(Size(300.f, 2000.f));
    view_ = PlioScrollView::create(Size(300.f, 400.f), container);
    view_->setPosition(10.f, 0.f);
    view_->setContentOffset(view_->minContainerOffset());
    holder->addChild(view_);
    EXPECT_EQ(view_->getViewRect(), engine::Rect(70.f, -380.f, 600.f, 400.f));
    holder->setScale(1.f);

    // A touchable node in the container, partly scrolled out of the view.
    Node* item = Node::create();
    item->setContentSize(Size(100.f, 100.f));
    view_->addChild(item);
    EXPECT_EQ(item->getParent(), container);
    item->setPosition(0.f, 1550.f);  // container at -1600: the item spans -50 .. 50 in the view
    EXPECT_TRUE(view_->hasClippingArea());
    EXPECT_TRUE(item->checkClipped(Vec2(10.f, 20.f)));   // 30 below the view's bottom
    EXPECT_FALSE(item->checkClipped(Vec2(10.f, 80.f)));  // 30 above it
    view_->setClippingToBounds(false);
    EXPECT_FALSE(item->checkClipped(Vec2(10.f, 20.f)));
}

TEST_F(ScrollViewTest, DelegateHearsOffsetChangesAndAnimatedScrolls) {
    makeView(Size(300.f, 2000.f));
    CountingDelegate delegate;
    view_->setDelegate(&delegate);
    view_->setContentOffset(Vec2(0.f, -1000.f));
    EXPECT_EQ(delegate.scrolls, 1);
    delegate.scrolls = 0;
    view_->setContentOffset(Vec2(0.f, -400.f), true);
    frames(20);
    EXPECT_EQ(view_->getContentOffset(), Vec2(0.f, -400.f));
    EXPECT_GE(delegate.scrolls, 8);  // every frame of 0.15 s and once at the end
    const int afterAnimation = delegate.scrolls;
    frames(3);
    EXPECT_EQ(delegate.scrolls, afterAnimation);
    view_->setDelegate(nullptr);
}

// An animated scroll goes exactly where it is sent, past the bounds too; the return glide
// brings the content back, here on the next release.
TEST_F(ScrollViewTest, AnimatedScrollsReachTargetsPastTheBounds) {
    makeView(Size(300.f, 2000.f));
    const Vec2 past(-40.f, 500.f);  // both bounds are 0 in x; the upper one is 0 in y
    for (const bool inDuration : {false, true}) {
        SCOPED_TRACE(inDuration);
        view_->setDirection(PlioScrollView::kDirectionBoth);
        view_->setContentOffset(view_->minContainerOffset());
        if (inDuration) {
            view_->setContentOffsetInDuration(past, 0.3f);
        } else {
            view_->setContentOffset(past, true);
        }
        frames(30);
        EXPECT_EQ(view_->getContentOffset(), past);
        input::tap(Vec2(250.f, 300.f));
        settle();
        EXPECT_EQ(view_->getContentOffset(), view_->maxContainerOffset());
    }
}

TEST_F(ScrollViewTest, ContainerReplacementAndContentSize) {
    makeView(Size(300.f, 2000.f));
    Node* wrapper = Node::create();
    Node* root = Node::create();
    root->setContentSize(Size(300.f, 900.f));
    root->setAnchorPoint(Vec2(0.5f, 0.5f));
    wrapper->addChild(root);
    view_->setContainer(root);
    EXPECT_EQ(view_->getContainer(), root);
    EXPECT_EQ(root->getParent(), view_);
    EXPECT_EQ(view_->getChildrenCount(), 1u);
    EXPECT_EQ(root->getAnchorPoint(), Vec2(0.f, 0.f));
    EXPECT_EQ(view_->getContentSize(), Size(300.f, 900.f));
    view_->setContentSize(Size(300.f, 1200.f));
    EXPECT_EQ(root->getContentSize(), Size(300.f, 1200.f));
    // One content size, however the view is asked; the view size stays apart.
    const Node* asNode = view_;
    EXPECT_EQ(asNode->getContentSize(), Size(300.f, 1200.f));
    EXPECT_EQ(PlioUtil::getCenterOfContentSize(asNode), Vec2(150.f, 600.f));
    EXPECT_TRUE(PlioUtil::isPositionInsideNode(asNode, Vec2(300.f, 1200.f)));
    EXPECT_EQ(view_->getViewSize(), Size(300.f, 400.f));

    // Relocation puts content that was moved out of its bounds back without bounce.
    root->setPosition(0.f, 300.f);
    view_->relocateContainer(false);
    EXPECT_EQ(view_->getContentOffset(), Vec2(0.f, 0.f));
}

TEST_F(ScrollViewTest, TouchDisablingForgetsTheFingers) {
    makeView(Size(300.f, 2000.f));
    input::pressAt(Vec2(250.f, 300.f));
    input::moveTo(Vec2(250.f, 320.f));
    EXPECT_TRUE(view_->isDragging());
    view_->setTouchEnabled(false);
    EXPECT_FALSE(view_->isDragging());
    EXPECT_FALSE(view_->isTouchMoved());
    input::releaseAt(Vec2(250.f, 320.f));
    view_->setTouchEnabled(true);
    input::pressAt(Vec2(250.f, 300.f));
    EXPECT_TRUE(view_->isDragging());
    input::releaseAt(Vec2(250.f, 300.f));
}

}  // namespace

namespace {

// The framework's hit test: a touchable node inside the view is hit only through the window.
TEST_F(ScrollViewTest, SceneHitTestIgnoresTheContentOutsideTheView) {
    PlioScene* screen = PlioScene::create();
    ASSERT_NE(screen, nullptr);
    makeView(Size(300.f, 2000.f));  // container at -1600: the view shows 1600..2000
    view_->retain();
    view_->removeFromParent();
    screen->addChild(view_);
    view_->release();
    Director::getInstance()->replaceScene(screen);
    frames(1);

    Node* button = Node::create();
    button->setContentSize(Size(100.f, 100.f));
    button->setPosition(50.f, 1550.f);  // half below the view's bottom edge at y 100
    button->addStringTag(PlioScene::kTouchableTag);
    view_->addChild(button);

    engine::Touch inside;
    inside.setTouchInfo(0, Vec2(), Vec2(200.f, 130.f));
    EXPECT_EQ(screen->findTouchableTopObject(&inside), button);
    engine::Touch outside;
    outside.setTouchInfo(1, Vec2(), Vec2(200.f, 70.f));
    EXPECT_EQ(screen->findTouchableTopObject(&outside), nullptr);

    // The container stays when the view is emptied.
    view_->removeAllChildren();
    EXPECT_NE(view_->getContainer(), nullptr);
    EXPECT_EQ(view_->getContainer()->getChildrenCount(), 0u);
    EXPECT_EQ(view_->getContainer()->getParent(), view_);
}

}  // namespace
