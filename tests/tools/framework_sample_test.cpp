// The framework sample screen: it loads cleanly, taps on its panels reach onClickEvent (but not
// through the scroll view's edge or a drag), and its popup opens, guards the screen and closes.
#include <gtest/gtest.h>

#include "Classes/framework/PlioMaskSprite.h"
#include "Classes/framework/PlioScrollView.h"
#include "Classes/framework/PlioUtil.h"
#include "engine/director/Director.h"
#include "engine/input/InputInjector.h"
#include "engine/nodes/Label.h"
#include "engine/platform/Device.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/samples/FrameworkSample.h"

namespace {

using engine::Vec2;

// Labels and pictures need the context; drawing is not part of these tests.
class FrameworkSampleTest : public testing_support::GLTest {
protected:
    // GLTest::SetUp resets the director and sets a 64 × 64 frame, so the sizes here must come
    // after it. Only the director is told of 1366 × 768; the headless screen, width_ and height_
    // stay at 64.
    void SetUp() override {
        GLTest::SetUp();
        engine::Director* director = engine::Director::getInstance();
        director->setFrameSize(engine::Size(1366.f, 768.f));
        director->setDesignResolutionSize(1366.f, 768.f, engine::ResolutionPolicy::ShowAll);
        engine::Device::reset();
        engine::FileUtils::resetInstance();
        engine::FileUtils::getInstance()->setResourceRoot(testing_support::sourceDir() +
                                                          "/resources/");
    }
    void TearDown() override {
        GLTest::TearDown();
        // Comes after the base teardown, so the director and the caches are emptied while this
        // test's FileUtils is still in place.
        engine::FileUtils::resetInstance();
    }

    // Answers null when the screen cannot be created, so callers assert it before use. Otherwise
    // the director runs it for two frames of 1/60 s before a test looks at it.
    FrameworkSampleScene* runScreen() {
        FrameworkSampleScene* screen = FrameworkSampleScene::create();
        if (!screen) return nullptr;
        engine::Director::getInstance()->runWithScene(screen);
        frames(2);
        return screen;
    }
    // Half the content size is the centre in the node's own space, (50, 20) for a node of 100 ×
    // 40; convertToWorldSpace then gives the point a tap needs. The answer holds only until the
    // node or a parent moves, as when the view scrolls.
    static Vec2 centreOf(const engine::Node* node) {
        const engine::Size s = node->getContentSize();
        return node->convertToWorldSpace(Vec2(s.width * 0.5f, s.height * 0.5f));
    }
};

TEST_F(FrameworkSampleTest, LoadsWithoutAWarningAndShowsTheFirstRow) {
    // Made before the screen, so that lines logged while it loads are caught.
    testing_support::LogCapture log;
    FrameworkSampleScene* screen = runScreen();
    ASSERT_TRUE(screen);
    for (const auto& line : log.lines()) {
        EXPECT_LT(line.level, engine::LogLevel::Warn) << line.tag << ": " << line.text;
    }
    PlioScrollView* scroll = screen->getScrollView();
    ASSERT_TRUE(scroll);
    // The smallest offset is the start position; an upward drag raises y from here, as the drag
    // test checks.
    EXPECT_EQ(scroll->getContentOffset(), scroll->minContainerOffset());
    EXPECT_FLOAT_EQ(scroll->getHeadBounceHeight(), FrameworkSampleScene::kBounceDistance);
    for (int table = 2; table <= 9; ++table) {
        engine::Node* panel = screen->getPanel(table);
        ASSERT_TRUE(panel) << table;
        EXPECT_TRUE(panel->hasStringTag(PlioScene::kTouchableTag));
        EXPECT_STREQ(panel->getClassName(), "PlioClipLayer");
    }
    engine::RefVector<PlioMaskSprite> masks;
    PlioUtil::findAllChildsByClass(screen->getMainRootNode(), masks);
    EXPECT_EQ(masks.size(), 1u);
    EXPECT_TRUE(screen->getPopupButton());
    ASSERT_TRUE(screen->getStatusLabel());
    EXPECT_EQ(screen->getStatusLabel()->getString(), "Tap a times table!");
}

TEST_F(FrameworkSampleTest, ATapOnAPanelReachesOnClickEvent) {
    FrameworkSampleScene* screen = runScreen();
    ASSERT_TRUE(screen);
    const engine::Rect view = screen->getScrollView()->getViewRect();

    // Panel 9 lies below the window at the start: a tap where it would be misses it.
    const Vec2 hidden = centreOf(screen->getPanel(9));
    // The miss below proves something only if the point is really outside the view, since centreOf
    // answers a point for a clipped panel as well.
    ASSERT_FALSE(view.containsPoint(hidden));
    engine::input::tap(hidden);
    frames(1);
    // 0 means no table picked; the panels run from 2 to 9.
    EXPECT_EQ(screen->getPickedTable(), 0);

    const Vec2 shown = centreOf(screen->getPanel(3));
    ASSERT_TRUE(view.containsPoint(shown));
    engine::input::tap(shown);
    frames(1);
    EXPECT_EQ(screen->getPickedTable(), 3);
    EXPECT_EQ(screen->getStatusLabel()->getString(), "3 times table: 3, 6, 9, 12, 15 ...");
    EXPECT_EQ(screen->getBadgeNumber()->getString(), "3");
    engine::Node* flash = PlioUtil::findFirstChildByTag(screen->getPanel(3), "flash");
    ASSERT_TRUE(flash);
    EXPECT_GT(flash->getOpacity(), 0);
    // 60 frames of 1/60 s are one second, by which time the flash must have faded out fully.
    frames(60);
    EXPECT_EQ(flash->getOpacity(), 0);
}

TEST_F(FrameworkSampleTest, ADragScrollsThePanelsWithoutPickingOne) {
    FrameworkSampleScene* screen = runScreen();
    ASSERT_TRUE(screen);
    PlioScrollView* scroll = screen->getScrollView();
    const float before = scroll->getContentOffset().y;
    const Vec2 from = centreOf(screen->getPanel(4));
    engine::input::pressAt(from);
    // Ten steps of 20 points, one per frame, end 200 above the press, where the release also
    // happens. The offset must grow by more than 150, so the content may lag the finger by just
    // under 50.
    for (int i = 1; i <= 10; ++i) {
        engine::input::moveTo(from + Vec2(0.f, 20.f * float(i)));
        frames(1);
    }
    EXPECT_GT(scroll->getContentOffset().y, before + 150.f);
    engine::input::releaseAt(from + Vec2(0.f, 200.f));
    frames(1);
    EXPECT_EQ(screen->getPickedTable(), 0);
}

TEST_F(FrameworkSampleTest, ThePopupOpensGuardsTheScreenAndCloses) {
    FrameworkSampleScene* screen = runScreen();
    ASSERT_TRUE(screen);
    engine::input::tap(centreOf(screen->getPopupButton()));
    // Half a second for the popup to open before its state is read.
    frames(30);
    FrameworkSamplePopup* popup = screen->getPopup();
    ASSERT_TRUE(popup);
    EXPECT_FALSE(screen->isTouchEnabled());
    EXPECT_FALSE(screen->getScrollView()->isTouchEnabled());

    // The panels under the popup do not answer.
    engine::input::tap(centreOf(screen->getPanel(2)));
    frames(1);
    EXPECT_EQ(screen->getPickedTable(), 0);

    engine::RefVector<engine::Node> touchables;
    PlioUtil::findAllChildsByTag(popup, PlioScene::kTouchableTag, touchables);
    // An exact count, asserted, keeps at(0) in range and leaves no doubt which node is tapped.
    ASSERT_EQ(touchables.size(), 1u);  // the close button
    engine::input::tap(centreOf(touchables.at(0)));
    frames(1);
    EXPECT_FALSE(screen->getPopup());
    EXPECT_TRUE(screen->isTouchEnabled());
    EXPECT_TRUE(screen->getScrollView()->isTouchEnabled());

    // The back key closes a popup first, and leaves the screen (the last one) after.
    screen->openPopup();
    frames(1);
    ASSERT_TRUE(screen->getPopup());
    engine::input::backKey();
    frames(1);
    EXPECT_FALSE(screen->getPopup());
    // The first back key must spend itself on the popup; if it also ended the director, the check
    // after the second key would prove nothing.
    EXPECT_FALSE(engine::Director::getInstance()->hasEnded());
    engine::input::backKey();
    frames(1);
    EXPECT_TRUE(engine::Director::getInstance()->hasEnded());
}

}  // namespace
