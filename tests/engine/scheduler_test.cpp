// The scheduler on its own: intervals, repeats, delays, priorities, pause and changes made
// from inside callbacks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scheduler/Scheduler.h"
#include "tests/support/TestSupport.h"

namespace {

using engine::Scheduler;

// Drives a Scheduler by hand with fixed time steps and checks which callbacks ran, how often, in
// what order and with what time. A timer is known by its target's address together with a key, so
// plain local ints serve as targets. The table of cases covers counting; later tests change the
// schedule from inside callbacks, where a removal counts at once and a new timer waits for the
// next frame. Each test has its own scheduler, so nothing carries over.
struct Case {
    const char* name;
    float interval;
    unsigned repeat;
    float delay;
    int frames;
    int expectedRuns;
};

class SchedulerCountTest : public ::testing::TestWithParam<Case> {};

TEST_P(SchedulerCountTest, RunsTheExpectedNumberOfTimes) {
    const Case& c = GetParam();
    Scheduler scheduler;
    int target = 0;
    int runs = 0;
    scheduler.schedule([&](float) { ++runs; }, &target, "t", c.interval, c.repeat, c.delay, false);
    for (int i = 0; i < c.frames; ++i)
        scheduler.update(0.1f);
    EXPECT_EQ(runs, c.expectedRuns) << c.name;
}

// Frames are 0.1 s long. An interval of 0.25 runs at 0.3, 0.5, 0.8 and 1.0 s, as what is left over
// counts towards the next run. A repeat of 2 comes on top of the first run, giving three. A delay
// of 0.3 is followed by a run straight away and then one every 0.2 s: 0.3, 0.5, 0.7 and 0.9.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerCountTest,
    ::testing::Values(Case{"every frame", 0.f, Scheduler::kRepeatForever, 0.f, 5, 5},
                      Case{"interval 0.25 over 1s", 0.25f, Scheduler::kRepeatForever, 0.f, 10, 4},
                      Case{"repeat 2 runs three times", 0.1f, 2, 0.f, 10, 3},
                      Case{"once after delay", 0.f, 0, 0.35f, 10, 1},
                      Case{"delay not reached", 0.f, 0, 0.5f, 4, 0},
                      Case{"delay then interval", 0.2f, Scheduler::kRepeatForever, 0.3f, 10, 4}),
    [](const auto& info) {
        // GoogleTest does not accept spaces or points in a test name, so they become underscores.
        std::string name = info.param.name;
        // isalnum is undefined for negative values, which a plain char may hold, hence the cast.
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(SchedulerTest, IntervalKeepsItsRemainderSoItDoesNotDrift) {
    Scheduler scheduler;
    int target = 0;
    int runs = 0;
    scheduler.schedule([&](float) { ++runs; }, &target, "t", 0.1f, Scheduler::kRepeatForever, 0.f,
                       false);
    // 600 frames of 1/60 s is 10 s: 100 runs whatever the rounding of each frame.
    for (int i = 0; i < 600; ++i)
        scheduler.update(1.f / 60.f);
    // Rounding may push the last run past the end, so one run either way is accepted. A timer that
    // dropped its remainder could need seven frames per run instead of six and end near 85.
    EXPECT_NEAR(runs, 100, 1);
}

TEST(SchedulerTest, CallbackGetsTheTimeSinceItsLastRun) {
    Scheduler scheduler;
    int target = 0;
    std::vector<float> dts;
    scheduler.schedule([&](float dt) { dts.push_back(dt); }, &target, "t", 0.3f,
                       Scheduler::kRepeatForever, 0.f, false);
    for (int i = 0; i < 6; ++i)
        scheduler.update(0.1f);
    // Three steps of 0.1 fill one interval, so six give two runs, each handed the 0.3 s gathered
    // and not the last step's 0.1.
    ASSERT_EQ(dts.size(), 2u);
    EXPECT_NEAR(dts[0], 0.3f, 1e-5);
    EXPECT_NEAR(dts[1], 0.3f, 1e-5);
}

TEST(SchedulerTest, UnschedulingItselfAndOthersFromACallbackIsSafe) {
    Scheduler scheduler;
    int a = 0, b = 0;
    int runsA = 0, runsB = 0, runsNew = 0;
    scheduler.schedule(
        [&](float) {
            ++runsA;
            // Removes the timer whose function is running; that function has to outlive the call,
            // since the lines below still use its captures.
            scheduler.unschedule("a", &a);
            scheduler.unscheduleAllForTarget(&b);
            scheduler.schedule([&](float) { ++runsNew; }, &a, "new", 0.f, Scheduler::kRepeatForever,
                               0.f, false);
        },
        &a, "a", 0.f, Scheduler::kRepeatForever, 0.f, false);
    // Scheduled after "a", so its turn would come later in the frame, by which time it has been
    // removed.
    scheduler.schedule([&](float) { ++runsB; }, &b, "b", 0.f, Scheduler::kRepeatForever, 0.f,
                       false);
    scheduler.update(0.1f);
    EXPECT_EQ(runsA, 1);
    EXPECT_EQ(runsB, 0) << "removed earlier in the same frame";
    EXPECT_EQ(runsNew, 0) << "added during the frame: starts on the next";
    scheduler.update(0.1f);
    EXPECT_EQ(runsA, 1);
    EXPECT_EQ(runsNew, 1);
    // Just "new" is left; removed timers no longer count.
    EXPECT_EQ(scheduler.timerCount(), 1u);
}

TEST(SchedulerTest, ACallbackThatReplacesItselfRunsToItsEnd) {
    Scheduler scheduler;
    int target = 0;
    std::vector<std::string> seen;
    const std::string name(100, 'x');  // a capture too big to live inside the function object
    scheduler.schedule(
        [&, name](float) {
            // The same target and key, so this replaces the timer being run. If its function were
            // destroyed at once, the captured name would be gone before the line below reads it.
            scheduler.schedule([&](float) { seen.push_back("second"); }, &target, "k", 0.f,
                               Scheduler::kRepeatForever, 0.f, false);
            seen.push_back(name);  // its own capture, after its replacement was scheduled
        },
        &target, "k", 0.f, Scheduler::kRepeatForever, 0.f, false);
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(seen, (std::vector<std::string>{name, "second"}));
}

TEST(SchedulerTest, UpdatesRunByPriorityBeforeTimersAndPauseStopsBoth) {
    Scheduler scheduler;
    int t1 = 0, t2 = 0, t3 = 0;
    std::string order;
    // Scheduled first but run last: updates go ahead of timers, by rising priority from -1 to 5.
    scheduler.schedule([&](float) { order += "T"; }, &t1, "timer", 0.f, Scheduler::kRepeatForever,
                       0.f, false);
    scheduler.scheduleUpdate([&](float) { order += "5"; }, &t2, 5, false);
    scheduler.scheduleUpdate([&](float) { order += "-"; }, &t3, -1, false);
    scheduler.scheduleUpdate([&](float) { order += "0"; }, &t1, 0, false);
    scheduler.update(0.1f);
    EXPECT_EQ(order, "-05T");
    order.clear();
    // This target owns both the priority 0 update and the timer, so "0" and "T" drop out together.
    scheduler.pauseTarget(&t1);
    scheduler.update(0.1f);
    EXPECT_EQ(order, "-5");
    scheduler.resumeTarget(&t1);
    order.clear();
    scheduler.update(0.1f);
    EXPECT_EQ(order, "-05T");
}

TEST(SchedulerTest, PauseReachesEveryTimerOfTheTargetHoweverItCame) {
    Scheduler scheduler;
    int early = 0, late = 0, self = 0;
    std::string order;
    auto every = [&](const void* target, const char* key, bool paused) {
        scheduler.schedule([&order, key](float) { order += key; }, target, key, 0.f,
                           Scheduler::kRepeatForever, 0.f, paused);
    };
    scheduler.pauseTarget(&early);
    every(&early, "e", false);  // scheduled on a target paused before it had timers
    every(&late, "a", false);
    every(&late, "b", true);  // a paused schedule pauses the target's running timer too
    bool pausedItself = false;
    scheduler.schedule(
        [&](float) {
            order += "s";
            // After the resume it must not pause its target again, or "t" would be missing from
            // the second frame.
            if (pausedItself) return;
            pausedItself = true;
            scheduler.pauseTarget(&self);  // its next timer waits from this frame on
        },
        &self, "s", 0.f, Scheduler::kRepeatForever, 0.f, false);
    every(&self, "t", false);
    scheduler.update(0.1f);
    // "e" was paused in advance, "a" by the paused schedule of "b", and "t" by the callback that
    // ran just before it.
    EXPECT_EQ(order, "s");
    order.clear();
    scheduler.resumeTarget(&early);
    scheduler.resumeTarget(&late);
    scheduler.resumeTarget(&self);
    scheduler.update(0.1f);
    EXPECT_EQ(order, "eabst");
}

TEST(SchedulerTest, ReschedulingAKeyRestartsItInPlace) {
    Scheduler scheduler;
    int target = 0;
    int first = 0, second = 0;
    scheduler.schedule([&](float) { ++first; }, &target, "k", 1.f, Scheduler::kRepeatForever, 0.f,
                       false);
    // Uses up 0.9 of the 1 s interval; if that time were kept, the next 0.5 s would already bring
    // a run.
    scheduler.update(0.9f);
    scheduler.schedule([&](float) { ++second; }, &target, "k", 1.f, Scheduler::kRepeatForever, 0.f,
                       false);
    scheduler.update(0.5f);
    EXPECT_EQ(first + second, 0) << "the interval restarted";
    scheduler.update(0.5f);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(scheduler.timerCount(), 1u);
}

TEST(SchedulerTest, AnUpdateFromInsideACallbackIsRefusedAndTheFrameGoesOn) {
    testing_support::LogCapture log;
    Scheduler scheduler;
    int a = 0, b = 0;
    int runsA = 0, runsB = 0;
    scheduler.schedule(
        [&](float) {
            ++runsA;
            scheduler.unscheduleAllForTarget(
                &b);  // leaves a dead entry the nested frame would sweep
            // Carried out, this would call the same callback again and again without end, as its
            // interval is 0.
            scheduler.update(0.1f);
        },
        &a, "a", 0.f, Scheduler::kRepeatForever, 0.f, false);
    scheduler.schedule([&](float) { ++runsB; }, &b, "b", 0.f, Scheduler::kRepeatForever, 0.f,
                       false);
    scheduler.update(0.1f);
    EXPECT_EQ(runsA, 1) << "no nested run of the callback";
    EXPECT_EQ(runsB, 0);
    EXPECT_TRUE(log.contains("inside a callback"));
    // The outer frame still finishes its own sweep, so b's dead entry is gone and a's timer
    // remains.
    EXPECT_EQ(scheduler.timerCount(), 1u);
}

// A used-up timer's function is let go at the sweep; what it held may schedule again (a node
// it kept alive starting something on its way out), and the lists stay whole.
TEST(SchedulerTest, AFunctionLetGoAtTheSweepMayScheduleAgain) {
    Scheduler scheduler;
    int a = 0, c = 0, e = 0;
    int runsA = 0, runsC = 0, runsE = 0;
    // Calls its function when the last shared reference goes, which makes the moment a callback is
    // let go visible to the test.
    struct OnRelease {
        std::function<void()> fn;
        ~OnRelease() {
            if (fn) fn();
        }
    };
    auto release = std::make_shared<OnRelease>();
    release->fn = [&] {
        // Enough new timers to move the list the sweep is working on.
        for (int i = 0; i < 64; ++i)
            scheduler.schedule([&](float) { ++runsC; }, &c, "c" + std::to_string(i), 0.f,
                               Scheduler::kRepeatForever, 0.f, false);
    };
    scheduler.schedule([&](float) { ++runsE; }, &e, "e", 0.f, Scheduler::kRepeatForever, 0.f,
                       false);
    scheduler.schedule([&, release](float) { ++runsA; }, &a, "a", 0.f, 2, 0.f, false);
    // Drops the test's own reference, so the timer's function holds the last one.
    release.reset();
    for (int i = 0; i < 5; ++i)
        scheduler.update(0.1f);
    EXPECT_EQ(runsA, 3);
    EXPECT_EQ(runsE, 5);
    // "a" runs in frames 1 to 3 and is let go at the end of the third. The 64 timers scheduled at
    // that point run in frames 4 and 5.
    EXPECT_EQ(runsC, 2 * 64) << "scheduled when the used-up timer's function was let go";
    // The 64 new timers and "e".
    EXPECT_EQ(scheduler.timerCount(), 65u);
    EXPECT_FALSE(scheduler.isScheduled("a", &a));
}

}  // namespace
