// The scene's hit test and touch handling: topmost touchable node, invisible and clipped parts,
// click distance in screen pixels, fling on every release, one finger at a time, registration.
#include "tests/framework/plio_scene_fixture.h"

#include "Classes/framework/PlioScrollView.h"

#include "engine/input/KeypadDispatcher.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Scene.h"

using engine::Vec2;
using plio_test::makeNode;
using plio_test::RecordingScene;

namespace {

using Events = std::vector<std::string>;
using SceneLifecycleTest = plio_test::SceneTest;

class TouchTest : public plio_test::SceneTest {
protected:
    // sprite (touchable) 100..300 with a non-touchable child reaching to 350 and an invisible
    // child below it; button (touchable) 150..250 drawn above the sprite; a clipping node
    // 600..700 holding a touchable node 650..850; a hidden touchable node at 1000.
    void SetUp() override {
        SceneTest::SetUp();
        scene = RecordingScene::create();
        sprite = makeNode("sprite", 100, 100, 200, 200, scene);
        makeNode("deco", 150, 150, 100, 100, sprite);
        makeNode("ghost", 150, -100, 100, 100, sprite)->setVisible(false);
        button = makeNode("button", 150, 150, 100, 100, scene);
        engine::Node* clip = plio_test::ClippingNode::create();
        clip->setPosition(600, 100);
        clip->setContentSize(engine::Size(100, 100));
        scene->addChild(clip);
        inner = makeNode("inner", 50, 50, 200, 200, clip);
        hidden = makeNode("hidden", 1000, 100, 100, 100, scene);
        hidden->setVisible(false);

        scene->registerClickEvent(sprite, "sprite");
        scene->registerFlingEvent(sprite, "sprite");
        scene->registerClickEvent(button, "button");
        scene->registerFlingEvent(button, "button");
        scene->registerClickEvent(inner, "inner");
        scene->registerClickEvent(hidden, "hidden");
        run(scene);
        scene->events.clear();
    }

    engine::Node* hitAt(const Vec2& designPoint) {
        auto* touch = new engine::Touch();
        touch->autorelease();
        touch->setTouchInfo(0, engine::Director::getInstance()->convertToUI(designPoint),
                            designPoint);
        return scene->findTouchableTopObject(touch);
    }

    RecordingScene* scene = nullptr;
    engine::Node *sprite = nullptr, *button = nullptr, *inner = nullptr, *hidden = nullptr;
};

TEST_F(TouchTest, HitTestFindsTheTopmostVisibleUnclippedTouchableNode) {
    struct Case {
        Vec2 point;
        const char* hit;
    };
    const Case cases[] = {
        {{200, 120}, "sprite"},  // the sprite alone
        {{200, 200}, "button"},  // the overlap: the button is drawn above
        {{320, 320}, "sprite"},  // a non-touchable child counts as the sprite
        {{320, 50}, "none"},     // an invisible child does not
        {{675, 175}, "inner"},   // inside the clipping node
        {{800, 300}, "none"},    // the inner node, but outside the clipping rectangle
        {{1050, 150}, "none"},   // a hidden touchable node
        {{50, 50}, "none"},     {{300, 300}, "sprite"},  // the sprite's corner, edges included
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(RecordingScene::nameOf(hitAt(c.point)), c.hit);
    }
}

TEST_F(TouchTest, ATapClicksAndThenFlings) {
    engine::input::pressAt(Vec2(200, 200));
    engine::input::releaseAt(Vec2(205, 205));
    EXPECT_EQ(scene->events,
              (Events{"touch0:button", "touch2:button", "click:button:onClick(button)",
                      "fling:button:onFling(button)"}));
    EXPECT_EQ(scene->getTouchedNodeCount(), 0u);
    EXPECT_EQ(scene->getCurrentTouchId(), -1);
}

TEST_F(TouchTest, TheClickDistanceIsTwelvePointsAtSeventyTwoPerInchInScreenPixels) {
    // One design point is two screen pixels here.
    struct Case {
        float dpi;
        float points;
        bool click;
    };
    const Case cases[] = {
        {320.f, 30.f, false},  // 60 pixels against 53.3
        {320.f, 26.f, true},   // 52 pixels
        {160.f, 14.f, false},  // 28 pixels against 26.7
        {160.f, 13.f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.points << " points");
        engine::Device::setDPI(c.dpi);
        scene->events.clear();
        engine::input::drag(Vec2(180, 180), Vec2(180 + c.points, 180), 3);
        Events expected{"touch0:button", "touch1:button", "touch1:button", "touch1:button",
                        "touch2:button"};
        if (c.click) expected.push_back("click:button:onClick(button)");
        expected.push_back("fling:button:onFling(button)");
        EXPECT_EQ(scene->events, expected);
    }
}

TEST_F(TouchTest, AReleaseAwayFromTheNodeOnlyFlings) {
    engine::input::pressAt(Vec2(200, 200));
    engine::input::releaseAt(Vec2(200, 260));  // over the sprite now, not the button
    EXPECT_EQ(scene->events,
              (Events{"touch0:button", "touch2:button", "fling:button:onFling(button)"}));
}

TEST_F(TouchTest, ANodeHiddenWhileTouchedGetsNoClick) {
    engine::input::pressAt(Vec2(200, 200));
    button->setVisible(false);
    engine::input::releaseAt(Vec2(200, 200));
    EXPECT_EQ(scene->events,
              (Events{"touch0:button", "touch2:button", "fling:button:onFling(button)"}));

    // Hiding an ancestor hides the node just as well.
    scene->events.clear();
    engine::input::pressAt(Vec2(675, 175));
    inner->getParent()->setVisible(false);
    engine::input::releaseAt(Vec2(675, 175));
    EXPECT_EQ(scene->events, (Events{"touch0:inner", "touch2:inner"}));
}

TEST_F(TouchTest, ASecondFingerIsIgnoredUntilTheFirstIsUp) {
    engine::input::pressAt(Vec2(200, 200), 0);
    engine::input::pressAt(Vec2(120, 120), 1);
    engine::input::moveTo(Vec2(121, 121), 1);
    engine::input::releaseAt(Vec2(120, 120), 1);
    EXPECT_EQ(scene->events, (Events{"touch0:button"}));
    engine::input::releaseAt(Vec2(200, 200), 0);
    engine::input::tap(Vec2(120, 120), 1);
    EXPECT_EQ(scene->events,
              (Events{"touch0:button", "touch2:button", "click:button:onClick(button)",
                      "fling:button:onFling(button)", "touch0:sprite", "touch2:sprite",
                      "click:sprite:onClick(sprite)", "fling:sprite:onFling(sprite)"}));

    // A cancelled first finger frees the scene as well.
    scene->events.clear();
    engine::input::pressAt(Vec2(200, 200), 0);
    engine::input::touchCancel(0, 400, 400);
    engine::input::tap(Vec2(120, 120), 1);
    EXPECT_EQ(scene->events,
              (Events{"touch0:button", "touch3:button", "touch0:sprite", "touch2:sprite",
                      "click:sprite:onClick(sprite)", "fling:sprite:onFling(sprite)"}));
}

TEST_F(TouchTest, WithMultiTouchEveryFingerIsFollowed) {
    scene->setMultiTouchEnabled(true);
    engine::input::pressAt(Vec2(200, 200), 0);
    engine::input::pressAt(Vec2(120, 120), 1);
    EXPECT_EQ(scene->getTouchedNodeCount(), 2u);
    engine::input::releaseAt(Vec2(120, 120), 1);
    engine::input::releaseAt(Vec2(200, 200), 0);
    EXPECT_EQ(scene->events, (Events{"touch0:button", "touch0:sprite", "touch2:sprite",
                                     "click:sprite:onClick(sprite)", "fling:sprite:onFling(sprite)",
                                     "touch2:button", "click:button:onClick(button)",
                                     "fling:button:onFling(button)"}));
}

TEST_F(TouchTest, TouchDownIsReportedWhenATouchStarts) {
    scene->registerTouchDownEvent(sprite, "down,1");
    engine::input::pressAt(Vec2(120, 120));
    EXPECT_EQ(scene->events, (Events{"touch0:sprite", "down:sprite:onTouchDown(down,1)"}));
    engine::input::releaseAt(Vec2(120, 120));
}

TEST_F(TouchTest, SwitchingTouchOffMidTouchCancelsIt) {
    engine::input::pressAt(Vec2(200, 200));
    scene->setTouchEnabled(false);
    EXPECT_FALSE(
        engine::Director::getInstance()->getTouchDispatcher()->isDelegateRegistered(scene));
    engine::input::releaseAt(Vec2(200, 200));
    EXPECT_EQ(scene->events, (Events{"touch0:button", "touch3:button"}));
    EXPECT_EQ(scene->getCurrentTouchId(), -1);

    scene->setTouchEnabled(true);
    scene->events.clear();
    engine::input::tap(Vec2(120, 120));
    EXPECT_EQ(scene->events.size(), 4u);
}

TEST_F(TouchTest, AClickThatSwitchesTouchOffEndsTheTouchWithoutCancellingIt) {
    // What a popup opening from a click does to the scene below it.
    scene->onClick = [this](engine::Node*) { scene->setTouchEnabled(false); };
    engine::input::tap(Vec2(200, 200));
    EXPECT_EQ(scene->events,
              (Events{"touch0:button", "touch2:button", "click:button:onClick(button)",
                      "fling:button:onFling(button)"}));
    EXPECT_EQ(scene->getTouchedNodeCount(), 0u);
    EXPECT_EQ(scene->getCurrentTouchId(), -1);
}

// Switches its own touch off when a touch goes down, as a touch-down that opens a popup does.
class ShyScene : public RecordingScene {
public:
    static ShyScene* create() { return engine::createObject<ShyScene>(); }
    void onTouchDownEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override {
        RecordingScene::onTouchDownEvent(node, command, touch);
        setTouchEnabled(false);
    }
};

TEST_F(TouchTest, ATouchDownThatSwitchesTouchOffLeavesNoTouchFollowed) {
    ShyScene* shy = ShyScene::create();
    engine::Node* pad = makeNode("pad", 100, 100, 200, 200, shy);
    shy->registerTouchDownEvent(pad, "pad");
    shy->registerClickEvent(pad, "pad");
    engine::Director::getInstance()->replaceScene(shy);
    frames();
    engine::input::pressAt(Vec2(150, 150));
    EXPECT_EQ(shy->getCurrentTouchId(), -1);
    engine::input::releaseAt(Vec2(150, 150));
    shy->setTouchEnabled(true);
    shy->events.clear();
    pad->setUserObject(PlioScene::kOnTouchDownKey, nullptr);
    engine::input::tap(Vec2(150, 150));  // the next tap is not refused
    EXPECT_EQ(shy->events, (Events{"touch0:pad", "touch2:pad", "click:pad:onClick(pad)"}));
}

// A layer that takes every touch it is offered.
class GreedyLayer : public engine::Layer {
public:
    static GreedyLayer* create() { return engine::createObject<GreedyLayer>(); }
    bool onTouchBegan(engine::Touch* touch) override {
        (void)touch;
        ++began;
        return true;
    }
    int began = 0;
};

TEST_F(TouchTest, ClaimedTouchesAreSwallowedAndOthersPassOn) {
    GreedyLayer* layer = GreedyLayer::create();
    layer->setTouchPriority(5);
    scene->addChild(layer);
    layer->setTouchEnabled(true);
    engine::input::tap(Vec2(200, 200));  // the button: claimed by the scene
    EXPECT_EQ(layer->began, 0);
    engine::input::tap(Vec2(50, 50));  // nothing touchable there
    EXPECT_EQ(layer->began, 1);
}

TEST_F(SceneLifecycleTest, RegistersWhenTheEnterTransitionFinishesAndLeavesOnExit) {
    engine::Director* director = engine::Director::getInstance();
    RecordingScene* first = RecordingScene::create();
    engine::RefPtr<RecordingScene> keep(first);
    EXPECT_FALSE(director->getTouchDispatcher()->isDelegateRegistered(first));
    first->setTouchEnabled(false);  // not running: only stored
    first->setTouchEnabled(true);
    EXPECT_FALSE(director->getTouchDispatcher()->isDelegateRegistered(first));
    run(first);
    EXPECT_TRUE(director->getTouchDispatcher()->isDelegateRegistered(first));
    EXPECT_TRUE(director->getKeypadDispatcher()->isDelegateRegistered(first));
    first->setKeypadEnabled(false);
    EXPECT_FALSE(director->getKeypadDispatcher()->isDelegateRegistered(first));
    first->setKeypadEnabled(true);

    // A scene entering with touch off registers only the keypad.
    RecordingScene* second = RecordingScene::create();
    second->setTouchEnabled(false);
    director->replaceScene(second);
    frames();
    EXPECT_FALSE(director->getTouchDispatcher()->isDelegateRegistered(first));
    EXPECT_FALSE(director->getKeypadDispatcher()->isDelegateRegistered(first));
    EXPECT_FALSE(director->getTouchDispatcher()->isDelegateRegistered(second));
    EXPECT_TRUE(director->getKeypadDispatcher()->isDelegateRegistered(second));
}

TEST_F(SceneLifecycleTest, TheBackKeyPopsTheSceneWhileTheKeypadIsOn) {
    engine::Director* director = engine::Director::getInstance();
    run(engine::Scene::create());
    RecordingScene* top = RecordingScene::create();
    director->pushScene(top);
    frames();
    ASSERT_EQ(director->getSceneCount(), 2u);
    top->setKeypadEnabled(false);
    top->keyBackClicked();  // called directly: switched off, it does nothing
    EXPECT_EQ(director->getSceneCount(), 2u);
    top->setKeypadEnabled(true);
    engine::input::backKey();
    EXPECT_EQ(director->getSceneCount(), 1u);
}

}  // namespace

namespace {

// The same situations laid out in a scene file, with the commands in member-variable names.
TEST_F(SceneLifecycleTest, TouchesOnASceneLoadedFromAFile) {
    RecordingScene* scene = RecordingScene::create("touch_scene.ccbi", 0);
    ASSERT_NE(scene, nullptr);
    run(scene);
    engine::Device::setDPI(320.f);
    struct Case {
        Vec2 from, to;
        Events expected;
    };
    const Case cases[] = {
        {{200, 200},
         {200, 200},
         {"touch0:?", "down:?:onTouchDown(button)", "touch2:?", "click:?:onClick(button,1)",
          "fling:?:onFling(button)"}},
        {{120, 120}, {150, 120}, {"touch0:?", "touch1:?", "touch2:?", "fling:?:onFling(sprite)"}},
        {{320, 320},
         {320, 320},
         {"touch0:?", "touch2:?", "click:?:onClick(sprite)", "fling:?:onFling(sprite)"}},
        {{675, 175}, {675, 175}, {"touch0:?", "touch2:?", "click:?:onClick(inner)"}},
        {{800, 300}, {800, 300}, {}},  // outside the clipping node
        {{320, 50}, {320, 50}, {}},    // the sprite's invisible child
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y);
        scene->events.clear();
        if (c.from == c.to) {
            engine::input::tap(c.from);
        } else {
            engine::input::drag(c.from, c.to, 1);
        }
        EXPECT_EQ(scene->events, c.expected);
    }
}

// A scroll view whose drag starts takes the touch over: the panel it started on hears it
// cancelled, and its release is no click; a press that stays below the drag threshold clicks.
TEST_F(SceneLifecycleTest, AScrollViewTakingATouchOverCancelsItInTheScene) {
    engine::Device::setDPI(160.f);  // drag threshold 3.5 points, click distance 13.3
    RecordingScene* scene = RecordingScene::create();
    engine::Node* page = engine::Node::create();
    page->setContentSize(engine::Size(400, 2000));
    PlioScrollView* view = PlioScrollView::create(engine::Size(400, 400), page);
    view->setPosition(100, 100);
    view->setContentOffset(view->minContainerOffset());
    scene->addChild(view);
    engine::Node* panel = makeNode("panel", 0, 1700, 400, 300, page);
    scene->registerClickEvent(panel, "panel");
    run(scene);

    struct Case {
        float dy;
        Events expected;
    };
    const Case cases[] = {
        {1.f,
         {"touch0:panel", "touch1:panel", "touch1:panel", "touch2:panel",
          "click:panel:onClick(panel)"}},
        {10.f, {"touch0:panel", "touch1:panel", "touch3:panel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dy);
        scene->events.clear();
        view->setContentOffset(view->minContainerOffset());
        engine::input::pressAt(Vec2(300, 300));
        engine::input::moveTo(Vec2(300, 301));  // below the threshold: the scene's move
        engine::input::moveTo(Vec2(300, 301 + c.dy));
        engine::input::releaseAt(Vec2(300, 301 + c.dy));
        EXPECT_EQ(scene->events, c.expected);
        EXPECT_EQ(scene->getTouchedNodeCount(), 0u);
        EXPECT_EQ(scene->getCurrentTouchId(), -1);
        frames(120);  // let a glide run out
    }
}

}  // namespace
