// The director: the scene stack, the order of scene callbacks (also through a transition), the
// end of the app, the design-resolution policies and the task queue.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>

#include "EngineFixture.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Transition.h"
#include "engine/nodes/Scene.h"
#include "tests/support/TestSupport.h"

namespace {

using engine::Director;
using engine::Scene;

class LoggingScene : public Scene {
public:
    static LoggingScene* create(std::string name, std::string* log) {
        auto* s = engine::createObject<LoggingScene>();
        s->name_ = std::move(name);
        s->log_ = log;
        return s;
    }
    void onEnter() override {
        add("enter");
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        add("finished");
        Scene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        add("exitStart");
        Scene::onExitTransitionDidStart();
    }
    void onExit() override {
        add("exit");
        Scene::onExit();
    }
    void cleanup() override {
        add("cleanup");
        Scene::cleanup();
    }

private:
    void add(const char* what) { *log_ += name_ + "." + what + " "; }
    std::string name_;
    std::string* log_ = nullptr;
};

class DirectorTest : public EngineTest {
protected:
    // A member, not a local: the fixture's tear-down still ends the running scene, which logs.
    std::string log;
};

TEST_F(DirectorTest, ReplacePushAndPopInCallbackOrder) {
    Director* d = Director::getInstance();
    d->runWithScene(LoggingScene::create("A", &log));
    frames(1);
    EXPECT_EQ(log, "A.enter A.finished ");
    log.clear();
    d->replaceScene(LoggingScene::create("B", &log));
    frames(1);
    EXPECT_EQ(log, "A.exitStart A.exit A.cleanup B.enter B.finished ");
    log.clear();
    d->pushScene(LoggingScene::create("C", &log));
    frames(1);
    EXPECT_EQ(log, "B.exitStart B.exit C.enter C.finished ") << "a pushed-over scene is kept whole";
    log.clear();
    d->popScene();
    frames(1);
    EXPECT_EQ(log, "C.exitStart C.exit C.cleanup B.enter B.finished ");
    EXPECT_EQ(d->getSceneCount(), 1u);
}

TEST_F(DirectorTest, PoppingTheLastSceneEndsTheAppAndTellsThePlatform) {
    int ended = 0;
    Director* d = Director::getInstance();
    d->setEndHandler([&] { ++ended; });
    d->runWithScene(LoggingScene::create("A", &log));
    frames(1);
    log.clear();
    d->popScene();
    EXPECT_TRUE(d->hasEnded());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(d->getRunningScene(), nullptr);
    EXPECT_EQ(log, "A.exitStart A.exit A.cleanup ");
    frames(2);  // a loop after the end is harmless
}

TEST_F(DirectorTest, SlideTransitionRunsBothScenesThenHandsOver) {
    Director* d = Director::getInstance();
    d->runWithScene(LoggingScene::create("A", &log));
    frames(1);
    log.clear();
    auto* b = LoggingScene::create("B", &log);
    d->replaceScene(engine::TransitionSlideInL::create(0.5f, b));
    frames(1);
    EXPECT_EQ(log, "A.exitStart B.enter ");
    EXPECT_TRUE(d->getRunningScene()->isTransition());
    log.clear();
    frames(40);
    EXPECT_EQ(d->getRunningScene(), b);
    EXPECT_EQ(log, "A.exit B.finished A.cleanup ");
    EXPECT_EQ(b->getPosition(), engine::Vec2(0.f, 0.f));
}

// A scene switch asked for while a transition plays (a timer of the incoming scene, a host
// callback) cuts the transition short: the scene it was bringing in ends like any replaced
// scene, and the new one enters. Left running, the abandoned scene would keep its input
// registrations after it is freed, and the new one would never start.
TEST_F(DirectorTest, SceneSwitchDuringATransitionEndsItsIncomingSceneAndEntersTheNewOne) {
    Director* d = Director::getInstance();
    d->runWithScene(LoggingScene::create("A", &log));
    frames(1);
    engine::RefPtr<Scene> b(LoggingScene::create("B", &log));
    d->replaceScene(engine::TransitionSlideInL::create(0.5f, b.get()));
    frames(2);
    log.clear();
    auto* c = LoggingScene::create("C", &log);
    d->replaceScene(c);
    frames(1);
    EXPECT_EQ(log, "A.exit B.exitStart B.exit A.cleanup B.cleanup C.enter C.finished ");
    EXPECT_EQ(d->getRunningScene(), c);
    EXPECT_FALSE(b->isRunning());
    EXPECT_TRUE(c->isRunning());

    // A transition replaced by another transition: the second one runs to its end.
    log.clear();
    engine::RefPtr<Scene> e(LoggingScene::create("E", &log));
    d->replaceScene(engine::TransitionSlideInR::create(0.2f, LoggingScene::create("D", &log)));
    frames(2);
    d->replaceScene(engine::TransitionSlideInL::create(0.2f, e.get()));
    frames(30);
    EXPECT_EQ(d->getRunningScene(), e);
    EXPECT_TRUE(e->isRunning());
    EXPECT_EQ(log.find("D.exit "), log.rfind("D.exit ")) << log;
    EXPECT_NE(log.find("D.exit "), std::string::npos) << log;
    EXPECT_EQ(e->getPosition(), engine::Vec2(0.f, 0.f)) << log;
}

// Ending everything mid-transition (the director's reset, the last scene popped) ends the
// incoming scene too.
TEST_F(DirectorTest, ResetDuringATransitionEndsBothScenes) {
    Director* d = Director::getInstance();
    d->runWithScene(LoggingScene::create("A", &log));
    frames(1);
    engine::RefPtr<Scene> b(LoggingScene::create("B", &log));
    d->replaceScene(engine::TransitionSlideInL::create(0.5f, b.get()));
    frames(2);
    d->reset();
    EXPECT_FALSE(b->isRunning());
}

// The last scene popped in the frame a transition hands over (its incoming scene already named
// as the next one) ends that scene too.
TEST_F(DirectorTest, PoppingTheLastSceneAsATransitionHandsOverEndsTheIncomingScene) {
    Director* d = Director::getInstance();
    d->runWithScene(LoggingScene::create("A", &log));
    frames(1);
    engine::RefPtr<Scene> b(LoggingScene::create("B", &log));
    bool popped = false;
    b->runAction(engine::RepeatForever::create(
        engine::Sequence::create({engine::DelayTime::create(0.f), engine::CallFunc::create([&] {
                                      if (!popped && d->getNextScene() == b.get()) {
                                          popped = true;
                                          d->popScene();
                                      }
                                  })})));
    d->replaceScene(engine::TransitionSlideInL::create(0.1f, b.get()));
    frames(20);
    ASSERT_TRUE(popped);
    EXPECT_TRUE(d->hasEnded());
    EXPECT_FALSE(b->isRunning());
}

TEST_F(DirectorTest, CleanupSettingDecidesWhetherReplacedScenesAreCleanedUp) {
    Director* d = Director::getInstance();
    d->setSendCleanupToScene(false);
    d->runWithScene(LoggingScene::create("A", &log));
    frames(1);
    log.clear();
    d->replaceScene(LoggingScene::create("B", &log));
    frames(1);
    EXPECT_EQ(log, "A.exitStart A.exit B.enter B.finished ");
}

struct PolicyCase {
    const char* name;
    engine::Size frame;
    engine::Size design;
    engine::ResolutionPolicy policy;
    engine::Size expectedWin;
    engine::Rect expectedViewport;
};

class DirectorPolicyTest : public EngineTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(DirectorPolicyTest, MapsTheDesignOntoTheFrame) {
    const PolicyCase& c = GetParam();
    Director* d = Director::getInstance();
    d->setFrameSize(c.frame);
    d->setDesignResolutionSize(c.design.width, c.design.height, c.policy);
    EXPECT_EQ(d->getWinSize(), c.expectedWin) << c.name;
    EXPECT_EQ(d->getViewportRect(), c.expectedViewport) << c.name;
    // The top-left pixel of the viewport is the design area's top-left corner.
    const engine::Vec2 corner = d->convertToGL(engine::Vec2(
        c.expectedViewport.origin.x,
        c.frame.height - c.expectedViewport.origin.y - c.expectedViewport.size.height));
    EXPECT_NEAR(corner.x, 0.f, 1e-3);
    EXPECT_NEAR(corner.y, c.expectedWin.height, 1e-3);
    const engine::Vec2 round = d->convertToUI(d->convertToGL(engine::Vec2(100.f, 200.f)));
    EXPECT_NEAR(round.x, 100.f, 1e-3);
    EXPECT_NEAR(round.y, 200.f, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectorPolicyTest,
    ::testing::Values(
        // 2960 × 1440 shows a 2560 × 1440 area with 200-pixel bars.
        PolicyCase{"ShowAllWide",
                   {2960, 1440},
                   {2560, 1440},
                   engine::ResolutionPolicy::ShowAll,
                   {2560, 1440},
                   {200, 0, 2560, 1440}},
        // 1920 × 1080 at fixed height 768: width 1920 / 1.40625 = 1365.33 → 1366.
        PolicyCase{"FixedHeight",
                   {1920, 1080},
                   {1366, 768},
                   engine::ResolutionPolicy::FixedHeight,
                   {1366, 768},
                   {0, 0, 1920, 1080}},
        PolicyCase{"FixedHeightTablet",
                   {2048, 1536},
                   {1366, 768},
                   engine::ResolutionPolicy::FixedHeight,
                   {1024, 768},
                   {0, 0, 2048, 1536}}));

// A surface of no size (reported while it is being re-created) or a size that is not a
// number would divide the mapping by zero: it is ignored and the last good mapping stays.
TEST_F(DirectorTest, BadSizesAndTimesKeepTheLastGoodSettings) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Director* d = Director::getInstance();
    d->setFrameSize(engine::Size(1920.f, 1080.f));
    d->setDesignResolutionSize(1366.f, 768.f, engine::ResolutionPolicy::FixedHeight);
    const engine::Size win = d->getWinSize();
    testing_support::LogCapture log;
    for (const engine::Size& bad :
         {engine::Size(0.f, 0.f), engine::Size(1920.f, 0.f), engine::Size(nan, 1080.f),
          engine::Size(inf, 1080.f), engine::Size(-5.f, 1080.f)}) {
        d->setFrameSize(bad);
        d->setDesignResolutionSize(bad.width, bad.height, engine::ResolutionPolicy::ShowAll);
    }
    d->setDesignResolutionSize(nan, 768.f, engine::ResolutionPolicy::ShowAll);
    EXPECT_EQ(d->getFrameSize(), engine::Size(1920.f, 1080.f));
    EXPECT_EQ(d->getWinSize(), win);
    EXPECT_EQ(d->getResolutionPolicy(), engine::ResolutionPolicy::FixedHeight);
    EXPECT_TRUE(log.contains("ignored"));

    for (double bad : {0.0, -1.0, static_cast<double>(nan)})
        d->setAnimationInterval(bad);
    EXPECT_DOUBLE_EQ(d->getAnimationInterval(), 1.0 / 60.0);
    d->mainLoop(nan);
    EXPECT_FLOAT_EQ(d->getDeltaTime(), 1.f / 60.f)
        << "a dt that is not a number takes the interval";
    // Render targets and labels size their pixels by it.
    for (float bad : {0.f, -2.f, nan, inf})
        d->setContentScaleFactor(bad);
    EXPECT_FLOAT_EQ(d->getContentScaleFactor(), 1.f);
}

TEST_F(DirectorTest, TasksPostedFromOtherThreadsRunOnTheNextFrame) {
    Director* d = Director::getInstance();
    int ran = 0;
    std::thread worker([&] { d->getTaskQueue().post([&] { ++ran; }); });
    worker.join();
    EXPECT_EQ(ran, 0);
    frames(1);
    EXPECT_EQ(ran, 1);
}

TEST_F(DirectorTest, StoppedAnimationRunsNoLogic) {
    Director* d = Director::getInstance();
    auto* scene = Scene::create();
    int ticks = 0;
    scene->schedule([&](float) { ++ticks; }, "t");
    d->runWithScene(scene);
    frames(2);
    const int before = ticks;
    d->stopAnimation();
    frames(3);
    EXPECT_EQ(ticks, before);
    d->startAnimation();
    frames(1);
    EXPECT_EQ(ticks, before + 1);
}

}  // namespace
