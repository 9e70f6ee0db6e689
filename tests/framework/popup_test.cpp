// Popups: what they switch off under their parent when shown, and that closing restores
// exactly that, also with popups over popups.
#include "Classes/framework/PlioPopupScene.h"

#include "tests/framework/plio_scene_fixture.h"

#include "engine/input/KeypadDispatcher.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Scene.h"

using engine::Vec2;
using plio_test::RecordingScene;
using PopupWithoutSceneTest = plio_test::SceneTest;

namespace {

// Stores the first argument of each click command it receives. The argument "close" also makes it
// close itself from inside its own click handling, which is how a test reaches that path.
class RecordingPopup : public PlioPopupScene {
public:
    // The two flags choose what the popup switches off when shown. With (true, false) the nodes
    // below lose touch but keep the keypad, so state() goes from "TK TK tk" to "tK tK tk".
    static RecordingPopup* create(bool touch = true, bool keypad = true) {
        return engine::createWith<RecordingPopup>(
            [&](RecordingPopup* p) { return p->initWithConfig(touch, keypad); });
    }
    void onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override {
        (void)touch;
        (void)node;
        // Recorded before closing, because closePopup takes the popup off its parent, which may
        // hold the last reference. Nothing here may use members after that call.
        clicks.push_back(command->getArg(0));
        if (command->getArg(0) == "close") closePopup();
    }
    std::vector<std::string> clicks;
};

// Runs a scene holding one layer that is switched on and one that is off, so state() starts as "TK
// TK tk". The off layer exposes a restore that switches on more than the popup had switched off.
class PopupTest : public plio_test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene = RecordingScene::create();
        buttons = engine::Layer::create();
        switchedOff = engine::Layer::create();
        scene->addChild(buttons);
        scene->addChild(switchedOff);
        buttons->setTouchEnabled(true);
        buttons->setKeypadEnabled(true);
        engine::Node* pad = plio_test::makeNode("pad", 0, 0, 100, 100, scene);
        // The pad covers 0..100 on both axes, so a tap at (50, 50) reaches the scene only while
        // its touch is on.
        scene->registerClickEvent(pad, "scene");
        run(scene);
    }
    // Asks the dispatcher itself, since a node's own enabled flag does not prove that it is
    // registered there.
    static bool registered(engine::TargetedTouchDelegate* d) {
        return engine::Director::getInstance()->getTouchDispatcher()->isDelegateRegistered(d);
    }
    // touch/keypad of scene, buttons, switchedOff as "TK.." letters: upper case when on.
    std::string state() const {
        // Touch and keypad are separate interfaces, so the same object is passed twice, once as
        // each.
        auto flags = [](const engine::TouchableObject* t, const engine::KeypadObject* k) {
            return std::string(t->isTouchEnabled() ? "T" : "t") +
                   (k->isKeypadEnabled() ? "K" : "k");
        };
        return flags(scene, scene) + " " + flags(buttons, buttons) + " " +
               flags(switchedOff, switchedOff);
    }

    // Plain pointers, null until SetUp. The layers are children of the scene and must not be used
    // once it is gone.
    RecordingScene* scene = nullptr;
    engine::Layer* buttons = nullptr;
    engine::Layer* switchedOff = nullptr;
};

TEST_F(PopupTest, PopupsOverPopupsRestoreExactlyWhatTheySwitchedOff) {
    ASSERT_EQ(state(), "TK TK tk");
    RecordingPopup* first = RecordingPopup::create();
    first->showPopup();  // no parent: the running scene
    EXPECT_EQ(first->getParent(), scene);
    EXPECT_EQ(first->getPopupParent(), scene);
    EXPECT_EQ(first->getZOrder(), 500);
    // Popups are not part of this string, so their own flags are checked separately.
    EXPECT_EQ(state(), "tk tk tk");
    EXPECT_EQ(first->getDisabledTouchableCount(), 2u);  // the scene and the buttons
    EXPECT_EQ(first->getDisabledKeypadableCount(), 2u);
    EXPECT_TRUE(first->isTouchEnabled());
    EXPECT_TRUE(registered(first));
    EXPECT_FALSE(registered(scene));

    RecordingPopup* second = RecordingPopup::create();
    second->showPopup(scene, 600);
    // Both popups are children of the scene, so the first lies in the subtree that the second
    // switches off.
    EXPECT_FALSE(first->isTouchEnabled());
    EXPECT_FALSE(first->isKeypadEnabled());
    EXPECT_EQ(second->getDisabledTouchableCount(), 1u);  // only the first popup was still on
    EXPECT_TRUE(registered(second));

    second->closePopup();
    // The pool has not been drained since create, so the pointer can still be read after the
    // parent lets go.
    EXPECT_EQ(second->getParent(), nullptr);
    EXPECT_FALSE(registered(second));
    EXPECT_TRUE(first->isTouchEnabled());
    EXPECT_TRUE(first->isKeypadEnabled());
    EXPECT_TRUE(registered(first));
    // The scene and the buttons were already off when the second popup was shown. They belong to
    // the first popup's record, and closing the second must leave them off.
    EXPECT_EQ(state(), "tk tk tk");

    first->closePopup();
    EXPECT_EQ(state(), "TK TK tk");  // the layer that was off before stays off
    EXPECT_TRUE(registered(scene));
    EXPECT_EQ(first->getDisabledTouchableCount(), 0u);
}

TEST_F(PopupTest, OnlyThePopupTakesTouchesWhileShown) {
    RecordingPopup* popup = RecordingPopup::create();
    // The button covers 500..600 by 300..400, well away from the pad. The scene's silence
    // therefore comes from its disabled touch, not from a node lying over the pad.
    engine::Node* ok = plio_test::makeNode("ok", 500, 300, 100, 100, popup);
    popup->registerClickEvent(ok, "ok");
    popup->showPopup();
    engine::input::tap(Vec2(50, 50));    // the scene's pad
    engine::input::tap(Vec2(550, 350));  // the popup's button
    EXPECT_TRUE(scene->events.empty());
    EXPECT_EQ(popup->clicks, (std::vector<std::string>{"ok"}));

    popup->closePopup();
    engine::input::tap(Vec2(50, 50));
    EXPECT_EQ(scene->events.size(), 3u);  // touch began, ended, click
}

TEST_F(PopupTest, APopupClosingItselfFromAClickGoesSafely) {
    RecordingPopup* popup = RecordingPopup::create();
    engine::Node* close = plio_test::makeNode("close", 500, 300, 100, 100, popup);
    popup->registerClickEvent(close, "close");
    popup->registerFlingEvent(close, "close");
    popup->showPopup();
    // Without this drain the pool's reference would keep the popup alive through the tap, and the
    // test would not cover losing the last reference during a click.
    pool.pool().drain();  // the parent alone holds the popup now
    engine::input::tap(Vec2(550, 350));
    // From here on only the scene is examined, as the popup pointer may no longer be valid.
    EXPECT_EQ(state(), "TK TK tk");
    engine::input::tap(Vec2(50, 50));
    EXPECT_EQ(scene->events.size(), 3u);
}

TEST_F(PopupTest, KeepingTheBackKeyAndClosingByIt) {
    RecordingPopup* popup = RecordingPopup::create(true, false);
    popup->showPopup();
    EXPECT_EQ(state(), "tK tK tk");
    EXPECT_TRUE(
        engine::Director::getInstance()->getKeypadDispatcher()->isDelegateRegistered(scene));
    popup->setKeypadEnabled(false);
    // Called directly rather than through the dispatcher, because the popup's own keypad was just
    // switched off.
    popup->keyBackClicked();  // closes whatever the keypad setting says
    EXPECT_EQ(popup->getParent(), nullptr);
    EXPECT_EQ(state(), "TK TK tk");
}

TEST_F(PopupTest, LoadingAFileKeepsThePopupsSettings) {
    PlioPopupScene* popup = PlioPopupScene::create(true, false);
    ASSERT_NE(popup, nullptr);
    // This second initialisation follows the one in create and must not reset the two flags given
    // there.
    ASSERT_TRUE(popup->initWithSceneFile("layout_root.ccbi", 0));
    EXPECT_TRUE(popup->isDisableTouchOnShow());
    EXPECT_FALSE(popup->isDisableKeypadOnShow());
    popup->showPopup();
    EXPECT_EQ(state(), "tK tK tk");
    popup->closePopup();
}

TEST_F(PopupTest, ShowingAShownPopupAgainKeepsItsParent) {
    engine::Node* elsewhere = engine::Node::create();
    scene->addChild(elsewhere);
    RecordingPopup* popup = RecordingPopup::create();
    popup->showPopup(scene, 500);
    // Capturing starts after the first show, so the message can only come from the repeated calls.
    testing_support::LogCapture log;
    // Tries a different parent first, then the current one. Both calls must change nothing, so the
    // order stays 500 and not 700. The cast gives the list a single element type.
    for (engine::Node* again : {elsewhere, static_cast<engine::Node*>(scene)}) {
        popup->showPopup(again, 700);
        EXPECT_EQ(popup->getParent(), scene);
        EXPECT_EQ(popup->getPopupParent(), scene);
        EXPECT_EQ(popup->getZOrder(), 500);
    }
    EXPECT_TRUE(log.contains("already shown"));
    popup->closePopup();
    // The full restore shows that the refused calls left the record of the first show intact.
    EXPECT_EQ(state(), "TK TK tk");
}

TEST_F(PopupTest, APopupAddedDirectlyGuardsItsParentToo) {
    engine::Node* holder = engine::Node::create();
    scene->addChild(holder);
    engine::Layer* inside = engine::Layer::create();
    holder->addChild(inside);
    inside->setTouchEnabled(true);
    PlioPopupScene* popup = PlioPopupScene::create();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isDisableTouchOnShow());
    // No showPopup here: being added to a parent is enough to switch off what lies under that
    // parent.
    holder->addChild(popup);
    EXPECT_EQ(popup->getPopupParent(), holder);
    EXPECT_FALSE(inside->isTouchEnabled());
    EXPECT_TRUE(scene->isTouchEnabled());  // outside the parent's subtree
    popup->closePopup();
    EXPECT_TRUE(inside->isTouchEnabled());
}

TEST_F(PopupTest, PopupsLeavingWithTheirSceneStayUnregistered) {
    // The lower popup is shown last, so it leaves first and switches the upper one back on
    // while that one is still in the tree; the dispatchers keep no pointer to either.
    engine::RefPtr<RecordingPopup> upper(RecordingPopup::create());
    // The references keep both popups alive after their scene has gone, so the dispatchers can
    // still be asked about them.
    engine::RefPtr<RecordingPopup> lower(RecordingPopup::create());
    upper->showPopup(scene, 500);
    // Shown second but with the smaller order, 400 against 500. It switches the upper popup off
    // and holds it in its record.
    lower->showPopup(scene, 400);
    frames();
    engine::Director* director = engine::Director::getInstance();
    director->replaceScene(RecordingScene::create());
    frames();
    for (PlioScene* gone :
         {static_cast<PlioScene*>(upper.get()), static_cast<PlioScene*>(lower.get())}) {
        EXPECT_FALSE(registered(gone));
        EXPECT_FALSE(director->getKeypadDispatcher()->isDelegateRegistered(gone));
    }
}

// Uses the base fixture directly, so no scene is started and showPopup without a parent has
// nothing to fall back on. The popup must stay without a parent and log a message.
TEST_F(PopupWithoutSceneTest, NothingToShowOnWithoutARunningScene) {
    testing_support::LogCapture log;
    PlioPopupScene* popup = PlioPopupScene::create(false, false);
    ASSERT_NE(popup, nullptr);
    popup->showPopup();
    EXPECT_EQ(popup->getParent(), nullptr);
    EXPECT_TRUE(log.contains("popup"));
}

}  // namespace
