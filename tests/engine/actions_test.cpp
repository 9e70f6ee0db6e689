// Actions: timing and end values of the simple actions, easing end points, sequences with
// zero-length steps and long frames, repeats, reverses and clones.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ActionProbe.h"
#include "EngineFixture.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/Easing.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Value.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace engine;
using action_testing::Log;
using action_testing::Probe;

// Actions run on children of a running scene, driven by whole frames.
class ActionTest : public RunningSceneTest {
protected:
    // The tests read "finished" from this count: it drops to 0 once each action started on the
    // node has ended.
    size_t running(const Node* node) const { return node->getNumberOfRunningActions(); }
};

// ---- Simple actions -----------------------------------------------------------------------

struct EndCase {
    const char* name;
    std::function<void(Node*)> setUp;
    // A factory instead of a ready action: the table is filled before any node exists, and each
    // action is made just before its node runs it, after setUp has put the node in its start
    // state.
    std::function<FiniteTimeAction*()> make;
    std::function<void(const Node*)> expectEnd;
};

// Runs each action on a node of its own at 60 frames a second, then checks that it is still there
// one frame before its duration is up, gone on the next, and that the node holds the target value.
TEST_F(ActionTest, SimpleActionsEndExactlyOnTheirValueAfterTheirDuration) {
    // The expectations compare floats with exact equality. A target such as 100.3f is reached only
    // if the last step sets the value itself; adding up sixty small moves could end a rounding
    // error away from it.
    const std::vector<EndCase> cases = {
        {"MoveTo", [](Node* n) { n->setPosition(10, 10); },
         [] { return MoveTo::create(1.f, Vec2(100.3f, 50.7f)); },
         [](const Node* n) { EXPECT_EQ(n->getPosition(), Vec2(100.3f, 50.7f)); }},
        {"MoveBy", [](Node* n) { n->setPosition(10, 10); },
         [] { return MoveBy::create(0.5f, Vec2(30, -20)); },
         [](const Node* n) { EXPECT_EQ(n->getPosition(), Vec2(40, -10)); }},
        {"ScaleTo", [](Node*) {}, [] { return ScaleTo::create(0.3f, 2.f, 3.f); },
         [](const Node* n) {
             // Different factors for x and y show up a mix-up of the two axes, which a uniform
             // scale would hide.
             EXPECT_EQ(n->getScaleX(), 2.f);
             EXPECT_EQ(n->getScaleY(), 3.f);
         }},
        {"ScaleBy", [](Node* n) { n->setScale(1.5f); }, [] { return ScaleBy::create(0.3f, 2.f); },
         [](const Node* n) { EXPECT_EQ(n->getScale(), 3.f); }},
        {"RotateTo", [](Node*) {}, [] { return RotateTo::create(0.2f, 90.f); },
         [](const Node* n) { EXPECT_EQ(n->getRotation(), 90.f); }},
        {"RotateTo short way", [](Node* n) { n->setRotation(350.f); },
         [] { return RotateTo::create(0.2f, 10.f); },
         [](const Node* n) { EXPECT_EQ(n->getRotation(), 10.f); }},
        {"RotateBy", [](Node* n) { n->setRotation(10.f); },
         [] { return RotateBy::create(1.f, 45.f); },
         [](const Node* n) { EXPECT_EQ(n->getRotation(), 55.f); }},
        {"FadeTo", [](Node*) {}, [] { return FadeTo::create(0.25f, 128); },
         [](const Node* n) { EXPECT_EQ(n->getOpacity(), 128); }},
        {"FadeOut", [](Node*) {}, [] { return FadeOut::create(0.4f); },
         [](const Node* n) { EXPECT_EQ(n->getOpacity(), 0); }},
        {"FadeIn", [](Node* n) { n->setOpacity(0); }, [] { return FadeIn::create(0.4f); },
         [](const Node* n) { EXPECT_EQ(n->getOpacity(), 255); }},
        {"DelayTime", [](Node* n) { n->setPosition(1, 2); }, [] { return DelayTime::create(0.5f); },
         [](const Node* n) { EXPECT_EQ(n->getPosition(), Vec2(1, 2)); }},
    };
    const float dt = 1.f / 60.f;
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh node for each case keeps positions, opacity or leftover actions of one case out
        // of the next.
        Node* node = addNode();
        c.setUp(node);
        FiniteTimeAction* action = c.make();
        ASSERT_NE(action, nullptr);
        // Number of whole frames that cover the duration. The small subtraction stops a product
        // that lands a hair above a whole number from being rounded up to one frame too many: 0.5
        // s gives 29.999, rounded up to 30, and 0.25 s gives 14.999, rounded up to 15.
        const int needed = static_cast<int>(std::ceil(action->getDuration() * 60.f - 1e-3f));
        node->runAction(action);
        // For a 0.3-second action this is 17 frames, about 0.283 s, so the action must still be
        // running.
        frames(needed - 1, dt);
        EXPECT_EQ(running(node), 1u) << "finished a frame early";
        // The frame times are floats, and their sum can fall slightly short of the duration. The
        // action has to end on this frame all the same.
        frames(1, dt);
        EXPECT_EQ(running(node), 0u) << "not finished after its duration";
        // Checked after the action has gone, so the value must have been left on the node and not
        // depend on the action staying alive.
        c.expectEnd(node);
    }
}

TEST_F(ActionTest, IntervalActionsInterpolateOnTheWay) {
    Node* node = addNode();
    node->setPosition(10, 10);
    node->setRotation(350.f);
    // Half way, x is 10 + 100 / 2 = 60 and y is 10 + 20 / 2 = 20.
    node->runAction(MoveTo::create(1.f, Vec2(110, 30)));
    node->runAction(RotateTo::create(1.f, 10.f));  // the short way: through 360, not 180
    // The node starts fully opaque, so half way the opacity is 255 - 200 / 2 = 155.
    node->runAction(FadeTo::create(1.f, 55));
    // A quarter of a second is exact in binary, so two such frames make half a second with no
    // rounding.
    frames(2, 0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 60.f);
    EXPECT_FLOAT_EQ(node->getPositionY(), 20.f);
    // The short way from 350 to 10 is +20 degrees, so the middle is 360. While the action runs the
    // angle is not wrapped to 0; at the end it is set to 10, not 370, as the table of end values
    // checks.
    EXPECT_FLOAT_EQ(node->getRotation(), 360.f);
    EXPECT_EQ(node->getOpacity(), 155);
}

// Two relative moves on one node must each add only their own share to the position they find. If
// either wrote its start plus its own offset, it would wipe out what the other had done, and one
// axis would stay at 0.
TEST_F(ActionTest, MoveByStacksWithOtherMoves) {
    Node* node = addNode();
    node->runAction(MoveBy::create(1.f, Vec2(100, 0)));
    node->runAction(MoveBy::create(1.f, Vec2(0, 40)));
    frames(2, 0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 50.f);
    EXPECT_FLOAT_EQ(node->getPositionY(), 20.f);
    frames(2, 0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 100.f);
    EXPECT_FLOAT_EQ(node->getPositionY(), 40.f);
}

TEST_F(ActionTest, ZeroAndBadDurationsFinishOnTheFirstFrame) {
    // Capturing starts before the actions are created, so a message is caught whether it is
    // written at creation or during the frame.
    testing_support::LogCapture logs;
    Node* node = addNode();
    node->runAction(MoveTo::create(0.f, Vec2(5, 5)));
    // A negative duration does not make create() fail: the action still runs, ends on the first
    // frame and leaves the full scale of 2.
    node->runAction(ScaleTo::create(-1.f, 2.f));
    frames(1);
    EXPECT_EQ(running(node), 0u);
    EXPECT_EQ(node->getPosition(), Vec2(5, 5));
    EXPECT_EQ(node->getScale(), 2.f);
    EXPECT_TRUE(logs.contains("not valid"));
}

// ---- Easing -------------------------------------------------------------------------------

TEST(EasingTest, EveryCurveStartsAtZeroAndEndsAtOne) {
    using Curve = std::function<float(float)>;
    // Curves that take a rate or another extra argument are wrapped in lambdas to fit the
    // one-float signature; the others are passed as they are.
    const std::vector<std::pair<const char*, Curve>> curves = {
        {"in 2", [](float t) { return easing::in(t, 2.f); }},
        {"out 2", [](float t) { return easing::out(t, 2.f); }},
        {"inOut 3", [](float t) { return easing::inOut(t, 3.f); }},
        {"sineIn", easing::sineIn},
        {"sineOut", easing::sineOut},
        {"sineInOut", easing::sineInOut},
        {"backIn", easing::backIn},
        {"backOut", easing::backOut},
        {"backInOut", easing::backInOut},
        {"elasticIn", [](float t) { return easing::elasticIn(t); }},
        {"elasticOut", [](float t) { return easing::elasticOut(t, 0.45f); }},
        {"elasticInOut", [](float t) { return easing::elasticInOut(t); }},
        {"bounceIn", easing::bounceIn},
        {"bounceOut", easing::bounceOut},
        {"bounceInOut", easing::bounceInOut},
        {"exponentialIn", easing::exponentialIn},
        {"exponentialOut", easing::exponentialOut},
        {"exponentialInOut", easing::exponentialInOut},
    };
    for (const auto& [name, curve] : curves) {
        SCOPED_TRACE(name);
        // The end points are compared exactly, because an eased action lands on its target only if
        // the curve returns exactly 1. A plain exponential such as 2^(10(t - 1)) gives about 0.001
        // at 0, so curves of that kind need their ends treated apart.
        EXPECT_EQ(curve(0.f), 0.f);
        EXPECT_EQ(curve(1.f), 1.f);
        // Continuous near the ends: no jump right after the start or right before the end.
        EXPECT_NEAR(curve(1e-4f), 0.f, 0.01f);
        EXPECT_NEAR(curve(1.f - 1e-4f), 1.f, 0.01f);
    }
    // The symmetric curves pass through the middle.
    EXPECT_FLOAT_EQ(easing::sineInOut(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(easing::inOut(0.5f, 2.f), 0.5f);
    EXPECT_FLOAT_EQ(easing::exponentialInOut(0.5f), 0.5f);
    // Back curves overshoot; a rate of 1 is linear.
    EXPECT_GT(easing::backOut(0.6f), 1.f);
    // The "in" form leaves the range at the other end: it dips below 0 early on, where backOut
    // rises above 1 late.
    EXPECT_LT(easing::backIn(0.3f), 0.f);
    EXPECT_FLOAT_EQ(easing::in(0.37f, 1.f), 0.37f);
    EXPECT_FLOAT_EQ(easing::out(0.37f, 1.f), 0.37f);
}

TEST_F(ActionTest, EasedActionOvershootsAndSettlesOnTheEndValue) {
    Node* node = addNode();
    // Starting from 0 with a target of 1 makes the scale equal to the eased progress, so the peak
    // found below is the overshoot of the curve itself.
    node->setScale(0.f);
    node->runAction(EaseBackOut::create(ScaleTo::create(0.3f, 1.f)));
    float peak = 0.f;
    // 18 frames of 1/60 s are the whole 0.3 s. The scale is sampled after every frame because the
    // end value alone would not show that it had been above 1.
    for (int i = 0; i < 18; ++i) {
        frames(1);
        peak = std::max(peak, node->getScale());
    }
    EXPECT_GT(peak, 1.05f);
    EXPECT_EQ(node->getScale(), 1.f);
    EXPECT_EQ(running(node), 0u);
}

TEST_F(ActionTest, EaseOfAnOvershootingFadeClampsTheOpacity) {
    Node* node = addNode();
    node->setOpacity(200);
    // The target is already the largest value a byte can hold, so any overshoot leaves the range.
    // A progress of 1.1, for instance, would give 200 + 55 * 1.1 = 260.5, which wraps to 4 if it
    // is cut down to a byte unclamped.
    node->runAction(EaseBackOut::create(FadeTo::create(1.f, 255)));
    frames(1, 0.6f);  // backOut(0.6) is above 1: the byte must not wrap
    EXPECT_EQ(node->getOpacity(), 255);
}

// ---- Sequences ----------------------------------------------------------------------------

TEST_F(ActionTest, SequenceGivesEveryStepItsEndOnceAndInOrderWhenOneFrameSpansThemAll) {
    Log log;
    Node* node = addNode();
    node->runAction(Sequence::create({
        CallFunc::create([&] { log.push_back("first"); }),
        Probe::create(0.5f, "a", &log),
        Probe::create(0.f, "b", &log),
        DelayTime::create(0.f),
        Probe::create(0.25f, "c", &log),
        CallFunc::create([&] { log.push_back("last"); }),
    }));
    // One frame far longer than the 0.75 s of all steps. Each probe must still see its start, a
    // single update at 1 and its stop before the next one starts, including "b", which has no
    // length. The surplus time is dropped.
    frames(1, 10.f);
    EXPECT_EQ(log, (Log{"first", "a start", "a 1", "a stop", "b start", "b 1", "b stop", "c start",
                        "c 1", "c stop", "last"}));
    EXPECT_EQ(running(node), 0u);
}

TEST_F(ActionTest, SequenceFrameSplitsFinishTheEarlierStepBeforeTheNextStarts) {
    Log log;
    Node* node = addNode();
    node->runAction(Sequence::create({
        Probe::create(0.5f, "a", &log),
        Probe::create(0.f, "b", &log),
        Probe::create(1.f, "c", &log),
    }));
    // Half of the first step: "a" reports 0.5 and nothing after it has started.
    frames(1, 0.25f);
    frames(1, 0.5f);  // ends a, runs b, and a quarter of c
    frames(1, 0.75f);
    // No frame ends exactly at 0.5 s, where "a" is over, yet "a" still gets its final 1. The
    // second frame reaches 0.75 s, which is 0.25 s into "c"; the third reaches 1.5 s, the end of
    // the sequence.
    EXPECT_EQ(log, (Log{"a start", "a 0.5", "a 1", "a stop", "b start", "b 1", "b stop", "c start",
                        "c 0.25", "c 1", "c stop"}));
}

TEST_F(ActionTest, SequencesOfMovesReachEveryEndValueExactly) {
    Node* node = addNode();
    node->setPosition(100, 50);
    // The parental gate's shake: it ends where it began.
    node->runAction(Sequence::create({
        MoveBy::create(0.035f, Vec2(-10, 0)),
        Repeat::create(Sequence::create({MoveBy::create(0.07f, Vec2(20, 0)),
                                         MoveBy::create(0.07f, Vec2(-20, 0))}),
                       3),
        MoveBy::create(0.035f, Vec2(10, 0)),
    }));
    // The shake lasts 0.035 + 3 * 0.14 + 0.035 = 0.49 s, about 30 frames, so 40 leave room to
    // spare.
    frames(40);
    EXPECT_EQ(running(node), 0u);
    // The offsets cancel out: -10, three times +20 and -20, then +10. Exact equality demands that
    // no move leaves a rounding error behind for the next one to build on.
    EXPECT_EQ(node->getPosition(), Vec2(100, 50));

    Node* other = addNode();
    // The second step has no length, so it has to run in the same frame in which the first one
    // ends.
    other->runAction(Sequence::createWithTwoActions(MoveTo::create(0.1f, Vec2(7.7f, 3.3f)),
                                                    MoveTo::create(0.f, Vec2(-1.1f, 9.9f))));
    frames(1, 0.05f);
    // Half way from 0 to 7.7. The zero-length move must not have touched the node yet.
    EXPECT_FLOAT_EQ(other->getPositionX(), 3.85f);
    frames(1, 0.05f);
    // This frame completes the first move and then applies the second, so the target of the second
    // is what remains.
    EXPECT_EQ(other->getPosition(), Vec2(-1.1f, 9.9f));
}

TEST_F(ActionTest, SequenceSkipsMissingStepsAndRefusesAnEmptyList) {
    testing_support::LogCapture logs;
    int calls = 0;
    // Null entries are dropped and the rest is kept, so the count below is 1, not 3.
    Sequence* seq = Sequence::create({nullptr, CallFunc::create([&] { ++calls; }), nullptr});
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->getActionCount(), 1u);
    // With the nulls dropped nothing is left to run, and create() returns null instead of an empty
    // action. Callers that build a list at run time have to expect that.
    EXPECT_EQ(Sequence::create({nullptr}), nullptr);
    EXPECT_EQ(Spawn::create(std::vector<FiniteTimeAction*>{}), nullptr);
    EXPECT_TRUE(logs.contains("missing"));
    addNode()->runAction(seq);
    frames(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(ActionTest, EasedSequenceRunningBackwardsDoesNotRefireInstants) {
    // backIn dips below 0 at the start; backOut overshoots past the end and comes back, which
    // rewinds the last step. Either way the call in the middle runs once and the ends are exact.
    using Wrap = std::function<ActionInterval*(ActionInterval*)>;
    const std::vector<std::pair<const char*, Wrap>> eases = {
        {"backIn", [](ActionInterval* a) { return EaseBackIn::create(a); }},
        {"backOut", [](ActionInterval* a) { return EaseBackOut::create(a); }},
        {"elasticOut", [](ActionInterval* a) { return EaseElasticOut::create(a); }},
    };
    for (const auto& [name, wrap] : eases) {
        SCOPED_TRACE(name);
        int calls = 0;
        Node* node = addNode();
        // Both moves take 0.5 s, so the call sits at progress 0.5 of a one-second sequence. The
        // eased progress does not only grow, so the sequence must cope with being moved backwards.
        node->runAction(wrap(Sequence::create({
            MoveBy::create(0.5f, Vec2(100, 0)),
            CallFunc::create([&] { ++calls; }),
            MoveBy::create(0.5f, Vec2(0, 100)),
        })));
        // 60 frames are the full second, after which the eased progress is exactly 1.
        frames(60);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(running(node), 0u);
        EXPECT_FLOAT_EQ(node->getPositionX(), 100.f);
        EXPECT_FLOAT_EQ(node->getPositionY(), 100.f);
    }
}

TEST_F(ActionTest, SpawnRunsSideBySideAndEndsEachPartOnItsOwnTime) {
    Log log;
    Node* node = addNode();
    // The spawn is as long as its longest part, here the 1-second move; the shorter parts end
    // earlier on their own clocks.
    node->runAction(Spawn::create({
        MoveTo::create(1.f, Vec2(100, 0)),
        Probe::create(0.5f, "short", &log),
        CallFunc::create([&] { log.push_back("now"); }),
    }));
    frames(1, 0.25f);
    frames(1, 0.5f);
    // Within a frame the parts are updated in list order, so "now" follows the first update of
    // "short". The second frame, at 0.75 s, goes past the 0.5 s of "short", which gets its final 1
    // and its stop while the move goes on to 75.
    EXPECT_EQ(log, (Log{"short start", "short 0.5", "now", "short 1", "short stop"}));
    EXPECT_FLOAT_EQ(node->getPositionX(), 75.f);
    frames(1, 0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(100, 0));
    EXPECT_EQ(running(node), 0u);
}

// ---- Repeats ------------------------------------------------------------------------------

TEST_F(ActionTest, RepeatReachesItsInnerEndExactlyTimesTimes) {
    struct Case {
        const char* name;
        float dt;
        int framesToRun;
    };
    // The three rounds take 0.3 s in all. 40 short frames cover that with room to spare, while the
    // single 10-second frame has to go through all three rounds by itself.
    for (const Case& c : {Case{"small frames", 1.f / 60.f, 40}, Case{"one long frame", 10.f, 1}}) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        Node* node = addNode();
        node->runAction(Repeat::create(Sequence::create({MoveBy::create(0.1f, Vec2(1, 0)),
                                                         CallFunc::create([&] { ++calls; })}),
                                       3));
        frames(c.framesToRun, c.dt);
        EXPECT_EQ(calls, 3);
        // Three moves of 1 give exactly 3 only if each round finishes its move completely before
        // the next one starts from there.
        EXPECT_EQ(node->getPositionX(), 3.f);
        EXPECT_EQ(running(node), 0u);
    }
    int instants = 0;
    // An instant has no duration, so all four rounds fit into one frame. RepeatForever must behave
    // differently, because its rounds have no end.
    addNode()->runAction(Repeat::create(CallFunc::create([&] { ++instants; }), 4));
    frames(1);
    EXPECT_EQ(instants, 4);
}

// At 60 frames a second, 0.1-second steps end on every sixth frame: the sum of the frame times
// runs a little under the sum of the step ends in floats, which must not hold a step back a
// frame.
TEST_F(ActionTest, StepsOfSequencesAndRepeatsEndOnTheFrameTheirTimeIsReached) {
    std::vector<int> sequenceFrames, repeatFrames;
    int frame = 0;
    std::vector<FiniteTimeAction*> steps;
    for (int i = 0; i < 10; ++i) {
        steps.push_back(DelayTime::create(0.1f));
        // The lambda holds a reference to the frame counter and reads it when the step runs, so
        // the number stored is that of the frame being driven at that moment.
        steps.push_back(CallFunc::create([&] { sequenceFrames.push_back(frame); }));
    }
    Node* node = addNode();
    // Both actions run on the same node and see the same frame times. The sequence finds its step
    // ends along one long timeline, the repeat round by round, and both must agree.
    node->runAction(Sequence::create(steps));
    node->runAction(Repeat::create(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] {
                                                         repeatFrames.push_back(frame);
                                                     })}),
                                   10));
    // The counter is set before the frame is driven, so steps that end in the first frame would
    // record 1, not 0.
    for (frame = 1; frame <= 60; ++frame)
        frames(1);
    // A step of 0.1 s is 6 frames of 1/60 s, so the ends fall on multiples of 6. A step held back
    // by rounding would show up as 7 or 13.
    const std::vector<int> expected{6, 12, 18, 24, 30, 36, 42, 48, 54, 60};
    EXPECT_EQ(sequenceFrames, expected);
    EXPECT_EQ(repeatFrames, expected);
}

TEST_F(ActionTest, RepeatForeverCarriesSurplusTimeIntoTheNextRound) {
    int rounds = 0;
    Node* node = addNode();
    node->runAction(RepeatForever::create(
        Sequence::create({DelayTime::create(0.125f), CallFunc::create([&] { ++rounds; })})));
    // The times are sums of powers of two and therefore exact. 0.25 s holds two rounds of 0.125 s;
    // the next frame brings the total to 0.5625 s, or 4.5 rounds; the last one to 0.625 s, or
    // exactly 5.
    frames(1, 0.25f);
    EXPECT_EQ(rounds, 2);
    frames(1, 0.3125f);  // 2.5 rounds: the half carries over
    EXPECT_EQ(rounds, 4);
    frames(1, 0.0625f);
    EXPECT_EQ(rounds, 5);

    Node* spinner = addNode();
    spinner->runAction(RepeatForever::create(RotateBy::create(1.f, 90.f)));
    // 2.5 s at 90 degrees a second make 225. Each round has to turn on from where the previous one
    // stopped; going back to the first angle would give 45.
    frames(10, 0.25f);
    EXPECT_FLOAT_EQ(spinner->getRotation(), 225.f);
    EXPECT_EQ(running(spinner), 1u);

    // A round without time runs once per frame, never in a loop.
    int instants = 0;
    addNode()->runAction(
        RepeatForever::create(Sequence::create({CallFunc::create([&] { ++instants; })})));
    frames(3);
    EXPECT_EQ(instants, 3);
}

// ---- Reverse and clone --------------------------------------------------------------------

TEST_F(ActionTest, ReversesUndoMovesScalesAndSequences) {
    Node* node = addNode();
    node->setPosition(10, 20);
    node->setScale(2.f);
    Sequence* there = Sequence::create({MoveBy::create(0.5f, Vec2(30, -5)),
                                        ScaleBy::create(0.5f, 4.f), RotateBy::create(0.25f, 30.f)});
    // The reverse is taken before anything has run, so it can rest only on the relative values of
    // the steps: the opposite move and turn, and a scale by 1/4.
    Sequence* back = there->reverse();
    ASSERT_NE(back, nullptr);
    node->runAction(Sequence::create({there, back}));
    // 0.5 + 0.5 + 0.25 s is exactly the way there: x is 10 + 30 = 40 and the scale 2 * 4 = 8. The
    // second frame of the same length runs the whole way back.
    frames(1, 1.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 40.f);
    EXPECT_FLOAT_EQ(node->getScale(), 8.f);
    frames(1, 1.25f);
    EXPECT_EQ(node->getPosition(), Vec2(10, 20));
    EXPECT_FLOAT_EQ(node->getScale(), 2.f);
    EXPECT_FLOAT_EQ(node->getRotation(), 0.f);

    // The reversed steps run in the opposite order.
    Log log;
    Sequence* order = Sequence::create({CallFunc::create([&] { log.push_back("a"); }),
                                        CallFunc::create([&] { log.push_back("b"); })});
    addNode()->runAction(order->reverse());
    frames(1);
    EXPECT_EQ(log, (Log{"b", "a"}));

    testing_support::LogCapture logs;
    // An absolute move knows its target but not where the node will start, so there is nothing to
    // reverse to and the result is null.
    EXPECT_EQ(MoveTo::create(1.f, Vec2())->reverse(), nullptr);
    // One step that cannot be reversed makes the whole sequence irreversible; it does not return a
    // partial reverse.
    EXPECT_EQ(Sequence::create({MoveBy::create(1.f, Vec2()), ScaleTo::create(1.f, 2.f)})->reverse(),
              nullptr);
    // Undoing a scale by 0 would need the factor 1/0.
    EXPECT_EQ(ScaleBy::create(1.f, 0.f)->reverse(), nullptr);
    EXPECT_NE(EaseSineIn::create(MoveBy::create(1.f, Vec2(1, 1)))->reverse(), nullptr);
}

TEST_F(ActionTest, ClonesRunIndependentlyOnOtherNodes) {
    Node* a = addNode();
    Node* b = addNode();
    b->setPosition(100, 0);
    Action* original = Sequence::create({MoveBy::create(0.5f, Vec2(10, 0)), FadeOut::create(0.5f)});
    a->runAction(original);
    frames(1, 0.5f);
    // Cloned when the original is half done. The copy must not inherit that progress: it starts
    // with the move, from the position of its own node, 100 to 110.
    b->runAction(original->clone());
    frames(1, 0.5f);
    EXPECT_EQ(a->getPosition(), Vec2(10, 0));
    EXPECT_EQ(a->getOpacity(), 0);
    EXPECT_EQ(b->getPosition(), Vec2(110, 0));
    // The clone has only just finished its move, so its fade has not begun, while the original has
    // already faded out.
    EXPECT_EQ(b->getOpacity(), 255);
    frames(1, 0.5f);
    EXPECT_EQ(b->getOpacity(), 0);
}

TEST_F(ActionTest, InstantsShowHideAndCallWithNodeAndObject) {
    Node* node = addNode();
    Node* seen = nullptr;
    Ref* got = nullptr;
    // The test holds its own reference, so the object is still alive for the comparison after the
    // action has ended.
    RefPtr<String> payload(String::create("cmd"));
    node->runAction(Sequence::create({
        Hide::create(),
        CallFuncN::create([&](Node* n) {
            // This call sits between Hide and Show, and all steps run in one frame, so the node is
            // hidden only while this lambda runs.
            seen = n;
            EXPECT_FALSE(n->isVisible());
        }),
        Show::create(),
        CallFuncO::create([&](Ref* object) { got = object; }, payload.get()),
    }));
    frames(1);
    EXPECT_EQ(seen, node);
    // The callback must get the very object that was handed in, not a copy.
    EXPECT_EQ(got, payload.get());
    EXPECT_TRUE(node->isVisible());
}

}  // namespace
