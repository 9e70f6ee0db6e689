// Touch dispatch: priority order, claiming and swallowing with several fingers, registration
// changes from inside a dispatch, switching dispatch off, and the touch's locations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/director/Director.h"
#include "engine/input/InputInjector.h"
#include "engine/input/Touch.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace engine;
using Log = std::vector<std::string>;

// Records every call as "<name> <phase> <id>"; claims the touches its rule accepts, and can run
// a hook inside onTouchBegan.
class Recorder : public TargetedTouchDelegate {
public:
    // The log pointer is borrowed, so the log must outlive the recorder; in the tests it is the
    // fixture's log_, while the recorders are locals of the test body.
    Recorder(std::string name, Log* log, std::function<bool(Touch*)> claims)
        : name_(std::move(name)), log_(log), claims_(std::move(claims)) {}

    bool onTouchBegan(Touch* touch) override {
        // Logged before the hook and the rule run, so a declined touch, or one whose hook removes
        // this delegate, still leaves its began line.
        record("began", touch);
        // The hook runs before the claim is answered, so a test can change registrations or switch
        // dispatch off while the dispatcher is still waiting for this delegate's result.
        if (onBegan) onBegan(touch);
        return claims_(touch);
    }
    void onTouchMoved(Touch* touch) override { record("moved", touch); }
    void onTouchEnded(Touch* touch) override {
        record("ended", touch);
        if (onEnded) onEnded(touch);
    }
    void onTouchCancelled(Touch* touch) override { record("cancelled", touch); }

    std::function<void(Touch*)> onBegan;
    std::function<void(Touch*)> onEnded;

private:
    void record(const char* phase, Touch* touch) {
        // Finger 1 landing on the recorder named "top" gives "top began 1". The id is part of the
        // line so that tests with several fingers can tell them apart.
        log_->push_back(name_ + " " + phase + " " + std::to_string(touch->getId()));
    }
    std::string name_;
    Log* log_;
    std::function<bool(Touch*)> claims_;
};

// Both rules ignore the touch, so in tests that use them the coordinates decide nothing and the
// outcome depends on priority, swallowing and registration alone.
auto always = [](Touch*) { return true; };
auto never = [](Touch*) { return false; };

class TouchDispatcherTest : public EngineTest {
protected:
    TouchDispatcher& dispatcher() { return *Director::getInstance()->getTouchDispatcher(); }
    Log log_;
};

TEST_F(TouchDispatcherTest, LowerPrioritiesFirstAndEqualOnesInRegistrationOrder) {
    Recorder late("late", &log_, never), first("first", &log_, never), a("a", &log_, never),
        b("b", &log_, never);
    // Registration order (late, a, first, b) differs from the expected call order, so passing
    // needs real sorting. Each of the four declines, so swallow = true hides nothing here.
    dispatcher().addTargetedDelegate(&late, 5, true);
    dispatcher().addTargetedDelegate(&a, 0, true);
    dispatcher().addTargetedDelegate(&first, -1, true);
    dispatcher().addTargetedDelegate(&b, 0, true);
    input::touchDown(1, 10, 10);
    // Sorted by priority: -1, then the two zeros with a before b because a was registered earlier,
    // then 5.
    EXPECT_EQ(log_, (Log{"first began 1", "a began 1", "b began 1", "late began 1"}));

    log_.clear();
    // Moves b from 0 to -2, ahead of first at -1, without removing and adding it again; the other
    // three keep their relative order.
    dispatcher().setPriority(-2, &b);
    input::touchDown(2, 10, 10);
    EXPECT_EQ(log_, (Log{"b began 2", "first began 2", "a began 2", "late began 2"}));
    EXPECT_EQ(dispatcher().getLiveTouchCount(), 0u);  // nobody claimed: nothing is followed
}

TEST_F(TouchDispatcherTest, SwallowingClaimHidesTheTouchFromLaterDelegates) {
    // below would claim too, so its missing lines can come only from top swallowing the touch and
    // not from a refusal.
    Recorder top("top", &log_, always), below("below", &log_, always);
    dispatcher().addTargetedDelegate(&top, 0, true);
    dispatcher().addTargetedDelegate(&below, 1, true);
    input::touchDown(1, 5, 5);
    input::touchMove(1, 6, 6);
    input::touchUp(1, 7, 7);
    EXPECT_EQ(log_, (Log{"top began 1", "top moved 1", "top ended 1"}));
}

TEST_F(TouchDispatcherTest, NonSwallowingClaimsAreFollowedByEveryClaimerOnly) {
    Recorder watcher("watcher", &log_, always), decliner("decliner", &log_, never),
        owner("owner", &log_, always);
    // The three cover the cases in one pass: watcher claims but lets the touch go on, decliner
    // hears the began and nothing later, and owner claims last. Moves and the cancel then reach
    // the two claimers in priority order.
    dispatcher().addTargetedDelegate(&watcher, 0, false);
    dispatcher().addTargetedDelegate(&decliner, 1, false);
    dispatcher().addTargetedDelegate(&owner, 2, true);
    input::touchDown(3, 5, 5);
    input::touchMove(3, 6, 6);
    input::touchCancel(3, 6, 6);
    EXPECT_EQ(log_, (Log{"watcher began 3", "decliner began 3", "owner began 3", "watcher moved 3",
                         "owner moved 3", "watcher cancelled 3", "owner cancelled 3"}));
    EXPECT_EQ(dispatcher().getLiveTouchCount(), 0u);
}

TEST_F(TouchDispatcherTest, TwoFingersAreFollowedByTheDelegatesThatClaimedEach) {
    // Left half to one delegate, right half to the other; both swallow what they claim.
    Recorder left("left", &log_, [](Touch* t) { return t->getLocation().x < 683; });
    // The two rules meet at x = 683 without overlapping, so each finger has exactly one claimer: x
    // = 100 goes to left and x = 1000 to right. left is asked about finger 2 as well, and right
    // gets it because left declined.
    Recorder right("right", &log_, [](Touch* t) { return t->getLocation().x >= 683; });
    dispatcher().addTargetedDelegate(&left, 0, true);
    dispatcher().addTargetedDelegate(&right, 1, true);
    input::touchesDown({{1, 100, 300}, {2, 1000, 300}});
    EXPECT_EQ(dispatcher().getLiveTouchCount(), 2u);
    // Drops the began lines, among them "left began 2" for the finger left declined, so that the
    // later check covers just moves and ends.
    log_.clear();
    // Finger 2 is listed first on purpose: the moves are delivered in the order of the report, so
    // right logs before left although left has the lower priority.
    input::touchesMove({{2, 1010, 310}, {1, 110, 310}});
    // Lifting finger 1 must close that touch alone; finger 2 is still down, and right has to go on
    // hearing its move and end.
    input::touchUp(1, 120, 320);
    input::touchMove(2, 1020, 320);
    input::touchUp(2, 1030, 330);
    EXPECT_EQ(log_, (Log{"right moved 2", "left moved 1", "left ended 1", "right moved 2",
                         "right ended 2"}));
    EXPECT_EQ(dispatcher().getLiveTouchCount(), 0u);
}

TEST_F(TouchDispatcherTest, DelegateRemovedInItsOwnBeganGetsNothingMoreAndSwallowsNothing) {
    Recorder leaver("leaver", &log_, always), next("next", &log_, always);
    // The removal happens before onTouchBegan returns true, so the claim comes from a delegate
    // that is no longer registered and must count for nothing.
    leaver.onBegan = [&](Touch*) { dispatcher().removeDelegate(&leaver); };
    dispatcher().addTargetedDelegate(&leaver, 0, true);
    dispatcher().addTargetedDelegate(&next, 1, true);
    input::touchDown(1, 5, 5);
    input::touchMove(1, 6, 6);
    input::touchUp(1, 6, 6);
    // leaver was registered as swallowing and answered true, yet next is still asked and then
    // follows the touch to its end.
    EXPECT_EQ(log_, (Log{"leaver began 1", "next began 1", "next moved 1", "next ended 1"}));
    EXPECT_FALSE(dispatcher().isDelegateRegistered(&leaver));
}

TEST_F(TouchDispatcherTest, RegistrationChangesDuringADispatchTakeEffectAfterIt) {
    Recorder first("first", &log_, never), victim("victim", &log_, always),
        newcomer("newcomer", &log_, always);
    // Runs once for each finger of the report, so the second run removes a delegate already
    // removed and adds one already added; neither repeat may disturb the result.
    first.onBegan = [&](Touch*) {
        dispatcher().removeDelegate(&victim);
        dispatcher().addTargetedDelegate(&newcomer, -5, true);
        // A pending addition already counts as registered, although the newcomer hears no touch
        // until the dispatch is over.
        EXPECT_TRUE(dispatcher().isDelegateRegistered(&newcomer));
    };
    dispatcher().addTargetedDelegate(&first, 0, true);
    dispatcher().addTargetedDelegate(&victim, 1, true);
    input::touchesDown({{1, 5, 5}, {2, 6, 6}});  // the newcomer waits even for the second finger
    // victim was registered when the report arrived and would have claimed, but its removal holds
    // at once: it is skipped for finger 1 as well as for finger 2.
    EXPECT_EQ(log_, (Log{"first began 1", "first began 2"}));
    first.onBegan = nullptr;
    log_.clear();
    input::touchDown(3, 5, 5);
    // With the dispatch over, the newcomer takes its place at -5, claims and swallows, so first at
    // 0 is not even asked.
    EXPECT_EQ(log_, (Log{"newcomer began 3"}));
}

TEST_F(TouchDispatcherTest, RemovingAnotherClaimerDuringTheEndSkipsIt) {
    Recorder a("a", &log_, always), b("b", &log_, always);
    // Neither delegate swallows, so both claim finger 1. a ends first by priority and removes b
    // while b is still waiting for its own ended call.
    a.onEnded = [&](Touch*) { dispatcher().removeDelegate(&b); };
    dispatcher().addTargetedDelegate(&a, 0, false);
    dispatcher().addTargetedDelegate(&b, 1, false);
    input::touchDown(1, 5, 5);
    input::touchUp(1, 5, 5);
    EXPECT_EQ(log_, (Log{"a began 1", "b began 1", "a ended 1"}));
}

TEST_F(TouchDispatcherTest, SwitchingDispatchOffCancelsLiveTouchesAndDropsInput) {
    Recorder owner("owner", &log_, always);
    dispatcher().addTargetedDelegate(&owner, 0, true);
    input::touchDown(1, 5, 5);
    // Switching off closes finger 1 with a cancel, so owner is not left waiting for an end. The
    // move and up that follow add nothing, and neither does the new finger 2.
    dispatcher().setDispatchEvents(false);
    input::touchMove(1, 6, 6);
    input::touchUp(1, 6, 6);
    input::touchDown(2, 5, 5);
    EXPECT_EQ(log_, (Log{"owner began 1", "owner cancelled 1"}));
    dispatcher().setDispatchEvents(true);
    // Finger 4 shows that input is taken again after switching on. cancelAllTouches then closes it
    // as cancelled with no up from the injector.
    input::touchDown(4, 5, 5);
    dispatcher().cancelAllTouches();
    EXPECT_EQ(log_.back(), "owner cancelled 4");
}

// A delegate that switches dispatch off (a transition starts) while one report brings several
// fingers down: the fingers after it are dropped like any input while off.
TEST_F(TouchDispatcherTest, SwitchingDispatchOffInsideAReportDropsTheRestOfIt) {
    Recorder owner("owner", &log_, always);
    // Dispatch goes off while owner is still inside the began of finger 1, before its claim has
    // been returned and before finger 2 of the same report has been looked at.
    owner.onBegan = [&](Touch*) { dispatcher().setDispatchEvents(false); };
    dispatcher().addTargetedDelegate(&owner, 0, false);
    // Handed straight to the dispatcher as raw touches, so both fingers arrive in one call and the
    // switch falls between them.
    dispatcher().touchesBegan({RawTouch{1, 5.f, 5.f}, RawTouch{2, 6.f, 6.f}});
    // There is no "owner cancelled 1": the switch came before owner's claim was answered, so there
    // was no claim yet to cancel, and the late claim leaves no live touch either.
    EXPECT_EQ(log_, (Log{"owner began 1"}));
    EXPECT_EQ(dispatcher().getLiveTouchCount(), 0u);
    // The dispatcher belongs to the director and not to this test, so the switch is put back on.
    dispatcher().setDispatchEvents(true);
}

TEST_F(TouchDispatcherTest, OneTouchObjectPerFingerWithDesignLocations) {
    // Holds bare pointers that are later compared but not followed, so it does not matter whether
    // the touch still exists after its end.
    std::vector<Touch*> seen;
    Recorder owner("owner", &log_, always);
    owner.onBegan = [&](Touch* t) { seen.push_back(t); };
    owner.onEnded = [&](Touch* t) {
        seen.push_back(t);
        // View pixels have their origin top-left, design points bottom-left.
        EXPECT_EQ(t->getStartLocationInView(), Vec2(100, 700));
        // The y axis is flipped against a height of 768: view y 700 becomes 768 - 700 = 68, while
        // x stays 100.
        EXPECT_EQ(t->getStartLocation(), Vec2(100, 68));
        // The previous location is that of the move, 768 - 650 = 118, because the up brings a
        // location of its own, 768 - 640 = 128.
        EXPECT_EQ(t->getPreviousLocation(), Vec2(150, 118));
        EXPECT_EQ(t->getLocation(), Vec2(160, 128));
        // The delta is the current location minus the previous one: 160 - 150 and 128 - 118. A
        // finger going up the screen has a positive y here although its view y falls.
        EXPECT_EQ(t->getDelta(), Vec2(10, 10));
    };
    dispatcher().addTargetedDelegate(&owner, 0, true);
    input::touchDown(9, 100, 700);
    input::touchMove(9, 150, 650);
    input::touchUp(9, 160, 640);
    ASSERT_EQ(seen.size(), 2u);
    // Delegates may recognise a finger by its Touch pointer, since the began and the ended carry
    // the same object.
    EXPECT_EQ(seen[0], seen[1]);

    // The design-point helpers go through the director's conversion and back.
    owner.onEnded = nullptr;
    // The ended hook had to go before the drag, because the coordinates it expects fit finger 9
    // alone.
    log_.clear();
    input::drag(Vec2(10, 10), Vec2(50, 10), 4);
    // One began, four moves for the four steps, and one ended.
    EXPECT_EQ(log_.size(), 6u);
}

TEST_F(TouchDispatcherTest, BadInputIsLoggedAndDropped) {
    testing_support::LogCapture logs;
    Recorder owner("owner", &log_, always);
    dispatcher().addTargetedDelegate(nullptr, 0, true);
    dispatcher().addTargetedDelegate(&owner, 0, true);
    // The second registration is refused whole although its priority and swallowing differ: the
    // count stays 1. Changing a registered delegate goes through calls such as setPriority
    // instead.
    dispatcher().addTargetedDelegate(&owner, 3, false);
    EXPECT_EQ(dispatcher().getDelegateCount(), 1u);
    input::touchDown(1, NAN, 5);
    input::touchMove(42, 1, 1);  // never began
    input::touchDown(2, 5, 5);
    input::touchDown(2, 6, 6);  // began twice: the first is closed
    // Finger 1 (not a number) and finger 42 (a move without a began) leave no line. The repeated
    // down of finger 2 first cancels the old touch and then begins a new one, so began and
    // cancelled stay paired.
    EXPECT_EQ(log_, (Log{"owner began 2", "owner cancelled 2", "owner began 2"}));
    EXPECT_TRUE(logs.contains("not a number"));
    EXPECT_TRUE(logs.contains("already registered"));
}

// A layer in a running scene registers itself and goes away on exit.
class TapLayer : public Layer {
public:
    static TapLayer* create() { return createObject<TapLayer>(); }
    // Claims each touch it is offered, so began and ended should match whenever a touch runs to
    // its end.
    bool onTouchBegan(Touch*) override {
        ++began;
        return true;
    }
    void onTouchEnded(Touch*) override { ++ended; }
    int began = 0;
    int ended = 0;
};

TEST_F(TouchDispatcherTest, LayersRegisterWhileRunning) {
    Scene* scene = Scene::create();
    TapLayer* layer = TapLayer::create();
    // Enabled before the layer is on a running scene; the test checks that the dispatcher knows
    // the layer once the scene runs.
    layer->setTouchEnabled(true);
    scene->addChild(layer);
    Director::getInstance()->runWithScene(scene);
    frames(1);
    EXPECT_TRUE(dispatcher().isDelegateRegistered(layer));
    input::tap(Vec2(100, 100));
    EXPECT_EQ(layer->began, 1);
    EXPECT_EQ(layer->ended, 1);
    // Keeps the layer alive past its removal from the scene, so the pointer handed to
    // isDelegateRegistered below still points at an object.
    RefPtr<TapLayer> keep(layer);
    layer->removeFromParent();
    EXPECT_FALSE(dispatcher().isDelegateRegistered(layer));
}

// A layer that changes how it is registered while it follows a touch still hears that
// touch's end.
TEST_F(TouchDispatcherTest, LayerKeepsItsTouchWhenItsPriorityOrSwallowingChanges) {
    Scene* scene = Scene::create();
    TapLayer* layer = TapLayer::create();
    layer->setTouchEnabled(true);
    scene->addChild(layer);
    Director::getInstance()->runWithScene(scene);
    frames(1);
    input::pressAt(Vec2(100, 100));
    // Both setters are called between press and release. If either dropped the layer's claim while
    // registering it anew, the release would not reach it and ended would stay 0.
    layer->setTouchPriority(-5);
    layer->setSwallowsTouches(false);
    input::releaseAt(Vec2(100, 100));
    EXPECT_EQ(layer->ended, 1);

    // The new priority is in force: the layer now comes before a delegate at 0.
    Recorder other("other", &log_, always);
    // At 0 this delegate comes after the layer at -5. A layer that still swallowed would leave
    // other's log empty, so its two lines show that the swallowing change took hold as well.
    dispatcher().addTargetedDelegate(&other, 0, false);
    input::tap(Vec2(100, 100));
    EXPECT_EQ(layer->began, 2);
    EXPECT_EQ(log_, (Log{"other began 0", "other ended 0"})) << "the layer no longer swallows";
    dispatcher().removeDelegate(&other);
}

// An item scaled to nothing (a popup's first frame growing in) covers no point: its collapsed
// transform has no inverse, which must not read as "the touch is where it was".
TEST_F(TouchDispatcherTest, MenuItemScaledToNothingIsNotHit) {
    int activated = 0;
    MenuItem* item = MenuItem::create([&](Ref*) { ++activated; });
    item->setContentSize(Size(100, 100));
    // With the anchor at zero the item's lower left corner sits exactly at its position, so the
    // item covers 100 points right and up from there.
    item->setAnchorPoint(Vec2());
    item->setPosition(200, 100);
    Menu* menu = Menu::createWithItems({item});
    Scene* scene = Scene::create();
    scene->addChild(menu);
    Director::getInstance()->runWithScene(scene);
    frames(1);
    const Vec2 corner = menu->getPosition() + Vec2(200, 100);
    // The control case: (10, 10) from the corner lies inside the 100 x 100 item, so the later
    // misses are due to the scale and not to a wrong position.
    input::tap(corner + Vec2(10, 10));
    EXPECT_EQ(activated, 1);
    item->setScale(0.f);
    // Were the missing inverse replaced by the identity, this tap would read as local (50, 50),
    // inside the item's 100 x 100. The next tap tries the single point onto which the item has
    // collapsed.
    input::tap(Vec2(50, 50));
    input::tap(corner);
    EXPECT_EQ(activated, 1);
}

}  // namespace
