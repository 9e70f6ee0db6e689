// The action manager: targets kept alive while they have actions, pause and resume, lookups by
// tag, and changes made from inside a running action (stopping all actions, removing the node,
// starting new actions).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActionProbe.h"
#include "EngineFixture.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace engine;
using action_testing::Log;
using action_testing::Probe;

// A node that reports its destruction.
class Watched : public Node {
public:
    static Watched* create(bool* destroyed) {
        return createWith<Watched>([&](Watched* node) {
            node->destroyed_ = destroyed;
            return node->init();
        });
    }
    ~Watched() override {
        if (destroyed_) *destroyed_ = true;
    }

private:
    bool* destroyed_ = nullptr;
};

class ActionManagerTest : public RunningSceneTest {};

TEST_F(ActionManagerTest, CallFuncThatStopsAllActionsOfItsNodeEndsTheSequenceThere) {
    Log log;
    Node* node = addNode();
    node->runAction(RotateBy::create(1.f, 90.f));
    node->runAction(Sequence::create({
        Probe::create(0.1f, "a", &log),
        CallFuncN::create([](Node* n) { n->stopAllActions(); }),
        Probe::create(0.1f, "b", &log),
    }));
    Node* sibling = addNode();
    sibling->runAction(MoveBy::create(1.f, Vec2(10, 0)));
    frames(1, 0.5f);  // the whole sequence is due in this one frame
    EXPECT_EQ(log, (Log{"a start", "a 1", "a stop"}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_FLOAT_EQ(sibling->getPositionX(), 5.f);  // later targets still run this frame
    frames(2, 0.5f);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(ActionManagerTest, ActionThatRemovesItsNodeLetsItGoAfterTheFrame) {
    struct Case {
        const char* name;
        std::function<FiniteTimeAction*()> remover;
    };
    const std::vector<Case> cases = {
        {"RemoveSelf", [] { return RemoveSelf::create(); }},
        {"CallFuncN",
         [] { return CallFuncN::create([](Node* n) { n->removeFromParentAndCleanup(true); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool destroyed = false;
        Watched* node = Watched::create(&destroyed);
        scene_->addChild(node);
        Log log;
        node->runAction(Sequence::create(
            {DelayTime::create(0.1f), c.remover(), Probe::create(0.1f, "after", &log)}));
        node->runAction(RepeatForever::create(RotateBy::create(1.f, 10.f)));
        frames(1, 0.05f);
        EXPECT_FALSE(destroyed);
        frames(1, 0.5f);
        EXPECT_TRUE(destroyed);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(scene_->getChildrenCount(), 0u);
    }
}

TEST_F(ActionManagerTest, RemovingWithoutCleanupKeepsTheActionsForLater) {
    Node* node = addNode();
    RefPtr<Node> keep(node);
    int calls = 0;
    node->runAction(
        Sequence::create({RemoveSelf::create(false), CallFunc::create([&] { ++calls; })}));
    frames(1);
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(calls, 1);  // the rest of the sequence ran in the same frame
}

TEST_F(ActionManagerTest, ActionsStartedFromInsideAnActionWaitForTheNextFrame) {
    Node* node = addNode();
    node->runAction(
        CallFuncN::create([](Node* n) { n->runAction(MoveBy::create(0.f, Vec2(1, 0))); }));
    frames(1);
    EXPECT_EQ(node->getPositionX(), 0.f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    frames(1);
    EXPECT_EQ(node->getPositionX(), 1.f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionManagerTest, ARunningActionKeepsItsNodeAliveUntilItEnds) {
    bool destroyed = false;
    Watched::create(&destroyed)->runAction(DelayTime::create(0.5f));
    frames(10);  // not running: its actions wait, and it stays alive
    EXPECT_FALSE(destroyed);
    Director::getInstance()->getActionManager()->removeAllActions();
    frames(1);
    EXPECT_TRUE(destroyed);
}

// An action whose stop() puts its node back the way it was (a custom interval action may) still
// has the node when the manager holds the last reference to it.
class RestoresOnStop : public ActionInterval {
public:
    static RestoresOnStop* create(const bool* targetDestroyed, bool* aliveAtStop) {
        return createWith<RestoresOnStop>([&](RestoresOnStop* a) {
            a->targetDestroyed_ = targetDestroyed;
            a->aliveAtStop_ = aliveAtStop;
            return a->initWithDuration(0.5f);
        });
    }
    RestoresOnStop* clone() const override { return create(targetDestroyed_, aliveAtStop_); }
    void stop() override {
        *aliveAtStop_ = !*targetDestroyed_;
        if (*aliveAtStop_) getTarget()->setScale(1.f);
        ActionInterval::stop();
    }

private:
    const bool* targetDestroyed_ = nullptr;
    bool* aliveAtStop_ = nullptr;
};

TEST_F(ActionManagerTest, TheLastActionOfANodeStopsBeforeTheNodeIsLetGo) {
    ActionManager* manager = Director::getInstance()->getActionManager();
    for (bool runsOut : {true, false}) {
        SCOPED_TRACE(runsOut ? "the action runs out" : "the action is removed");
        bool destroyed = false;
        bool aliveAtStop = false;
        Watched* node = Watched::create(&destroyed);
        node->runAction(RestoresOnStop::create(&destroyed, &aliveAtStop));
        frames(1);  // the pool lets the node go: only the manager holds it now
        ASSERT_FALSE(destroyed);
        if (runsOut) {
            manager->resumeTarget(node);  // it never entered a scene, so it waits paused
            frames(40);
        } else {
            manager->removeAllActions();
        }
        EXPECT_TRUE(destroyed);
        EXPECT_TRUE(aliveAtStop);
    }
}

// Clean-up of a node that only its actions keep (taken out without clean-up, then cleaned by
// hand) lets it go only once the whole subtree is done.
TEST_F(ActionManagerTest, CleanupOfANodeOnlyItsActionsKeepFinishesTheSubtree) {
    bool destroyed = false;
    bool childDestroyed = false;
    Watched* node = Watched::create(&destroyed);
    Watched* child = Watched::create(&childDestroyed);
    node->addChild(child);
    int childTicks = 0;
    child->schedule([&](float) { ++childTicks; }, "tick");
    node->runAction(DelayTime::create(5.f));
    frames(1);  // only the manager holds the node now
    ASSERT_FALSE(destroyed);
    node->cleanup();
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(childDestroyed);
    frames(2);
    EXPECT_EQ(childTicks, 0);
}

TEST_F(ActionManagerTest, PausedTargetsWaitAndResumeWhereTheyWere) {
    Node* node = addNode();
    node->runAction(MoveBy::create(1.f, Vec2(100, 0)));
    frames(1, 0.25f);
    node->pause();
    frames(4, 0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 25.f);
    EXPECT_TRUE(Director::getInstance()->getActionManager()->isTargetPaused(node));
    node->resume();
    frames(1, 0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 50.f);

    // Leaving the stage pauses, coming back resumes.
    RefPtr<Node> keep(node);
    node->removeFromParentAndCleanup(false);
    frames(2, 0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 50.f);
    scene_->addChild(node);
    frames(1, 0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 75.f);
}

TEST_F(ActionManagerTest, TagsFindAndStopOneAction) {
    Node* node = addNode();
    Action* move = MoveBy::create(1.f, Vec2(10, 0));
    move->setTag(7);
    node->runAction(move);
    node->runAction(RotateBy::create(1.f, 10.f));
    EXPECT_EQ(node->getActionByTag(7), move);
    EXPECT_EQ(node->getActionByTag(8), nullptr);
    node->stopActionByTag(7);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    frames(1, 0.5f);
    EXPECT_EQ(node->getPositionX(), 0.f);
    EXPECT_FLOAT_EQ(node->getRotation(), 5.f);
}

TEST_F(ActionManagerTest, AnActionRunsOnOneNodeAtATime) {
    testing_support::LogCapture logs;
    Node* a = addNode();
    Node* b = addNode();
    Action* move = MoveBy::create(1.f, Vec2(10, 0));
    a->runAction(move);
    b->runAction(move);
    EXPECT_TRUE(logs.contains("already running"));
    EXPECT_EQ(b->getNumberOfRunningActions(), 0u);
    a->runAction(nullptr);
    EXPECT_EQ(a->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionManagerTest, StoppingAnotherNodesActionsFromACallbackIsSafe) {
    Node* victim = addNode();
    Node* killer = addNode();
    // The victim was added first, so it has already stepped this frame; the killer then stops it
    // and removes it, and the next frame must not touch it.
    victim->runAction(RepeatForever::create(MoveBy::create(0.1f, Vec2(1, 0))));
    killer->runAction(CallFunc::create([victim] {
        victim->stopAllActions();
        victim->removeFromParent();
    }));
    // And the other way round: an earlier target removing a later one.
    Node* late = addNode();
    killer->runAction(Sequence::create(
        {DelayTime::create(0.1f), CallFunc::create([late] { late->removeFromParent(); })}));
    late->runAction(RepeatForever::create(MoveBy::create(0.1f, Vec2(1, 0))));
    frames(3, 0.1f);
    EXPECT_EQ(scene_->getChildrenCount(), 1u);
    EXPECT_EQ(killer->getNumberOfRunningActions(), 0u);
}

// Entries are kept side by side, so a step that brings many new nodes in moves all of them
// while the pass is still running: what comes after it, and what is stopped from inside it,
// must still be found.
TEST_F(ActionManagerTest, ManyTargetsAddedFromInsideAStepMoveNothingOutOfPlace) {
    Node* before = addNode();
    Node* spawner = addNode();
    Node* after = addNode();
    before->runAction(MoveBy::create(1.f, Vec2(10, 0)));
    std::vector<Node*> fresh;
    spawner->runAction(Sequence::create({
        MoveBy::create(0.5f, Vec2(0, 4)),
        CallFuncN::create([&fresh, after](Node* n) {
            for (int i = 0; i < 300; ++i) {
                Node* node = Node::create();
                n->getParent()->addChild(node);
                node->runAction(MoveBy::create(1.f, Vec2(2, 0)));
                fresh.push_back(node);
            }
            after->stopAllActions();  // an entry the new ones have just moved
        }),
        MoveBy::create(0.5f, Vec2(0, 4)),
    }));
    after->runAction(RepeatForever::create(MoveBy::create(1.f, Vec2(0, -10))));
    after->runAction(MoveBy::create(1.f, Vec2(-10, 0)));
    frames(1, 0.5f);  // the spawner's call runs at the end of its first step
    EXPECT_FLOAT_EQ(before->getPositionX(), 5.f);
    EXPECT_FLOAT_EQ(spawner->getPositionY(), 4.f);
    EXPECT_EQ(after->getPosition(), Vec2(0, 0)) << "stopped before its turn came";
    EXPECT_EQ(after->getNumberOfRunningActions(), 0u);
    ASSERT_EQ(fresh.size(), 300u);
    EXPECT_EQ(fresh.front()->getPositionX(), 0.f) << "new targets start on the next frame";
    frames(1, 0.5f);
    EXPECT_FLOAT_EQ(before->getPositionX(), 10.f);
    EXPECT_FLOAT_EQ(spawner->getPositionY(), 8.f);
    for (Node* node : {fresh.front(), fresh.back()})
        EXPECT_FLOAT_EQ(node->getPositionX(), 1.f);
    EXPECT_EQ(spawner->getNumberOfRunningActions(), 0u);
    fresh.back()->stopAllActions();
    frames(2, 0.5f);
    EXPECT_FLOAT_EQ(fresh.front()->getPositionX(), 2.f);
    EXPECT_FLOAT_EQ(fresh.back()->getPositionX(), 1.f);
    EXPECT_EQ(fresh.front()->getNumberOfRunningActions(), 0u);
}

}  // namespace
