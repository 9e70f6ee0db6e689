// The intro cover and the tutorial as a child meets them: the movie, the cover for the screen,
// waiting for the patch run, the permission answer, the back key, and the tutorial's pages.
#include "app_fixture.h"

#include "Classes/app/TutorialScene.h"
#include "Classes/framework/PlioUtil.h"
#include "engine/input/InputInjector.h"
#include "tests/support/GLTestSupport.h"

namespace {

using namespace app_test;
using bridge::HostValue;

// The scenes are driven from outside, by host events, messages, the back key and taps, with frames
// stepped in between. No movie really plays: a test ends it by raising the player's error or
// completion, and the cover with its title sound and patch run follows. The tutorial tests skip
// that part by replacing the scene and need a current GL context for the page pictures. Tests that
// launch several times shut the app down and reset the director after each round. The choice of
// cover and movie is checked without any launch.
TEST(IntroChoice, CoverAndMovieFollowTheDesignArea) {
    struct Case {
        float width;
        const char* cover;
        const char* movie;
    };
    for (const Case& c :
         {Case{1366.f, "intro_cover/1136x640.ccbi", "intro_cover/intro_16_9.mp4"},
          Case{1024.f, "intro_cover/1024x768.ccbi", "intro_cover/intro_16_9.mp4"},
          Case{1229.f, "intro_cover/960x640.ccbi", "intro_cover/intro_16_9.mp4"},
          Case{1368.f, "intro_cover/1136x640.ccbi", "intro_cover/intro_19_9.mp4"}}) {
        // The covers go by aspect: 1024 / 768 = 1.333, 1229 / 768 = 1.600 and 1366 / 768 = 1.779
        // each get another one. The movie changes between 1366 and 1368, that is between 1.779 and
        // 1.781.
        const float aspect = c.width / 768.f;
        EXPECT_STREQ(IntroCoverScene::chooseCover(aspect).file, c.cover) << c.width;
        EXPECT_STREQ(IntroCoverScene::chooseMovie(aspect), c.movie) << c.width;
    }
}

class IntroTest : public AppTest {
protected:
    // Gives null as soon as another scene runs, so use it only while the cover's scene is the
    // running one.
    IntroCoverScene* intro() { return dynamic_cast<IntroCoverScene*>(running()); }
    // The movie fails (the host has no player) and the cover comes up.
    void toCover() {
        host_.nativeNotifyOnMoviePlayerError();
        frames(1);
    }
    void completePatch() { host_.onPatchComplete(); }
};

TEST_F(IntroTest, FirstRunLeadsFromTheMovieThroughTheCoverToTheTutorial) {
    // The pages must exist before the run reaches the tutorial.
    writeTutorialPages(2);
    launch(1366, 768, R"({"cmsid": "numbaroo_xiaomi"})");
    ASSERT_EQ(runningClass(), "IntroCoverScene");
    EXPECT_TRUE(intro()->isMoviePlaying());
    const auto loads = host_.callsTo("MoviePlayerProxy.loadMovie");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].args[0].text(), "intro_cover/intro_16_9.mp4");
    EXPECT_EQ(host_.callsTo("MoviePlayerProxy.setViewMode")[0].args[0].asInt(), 3);

    toCover();
    EXPECT_FALSE(intro()->isMoviePlaying());
    EXPECT_EQ(audio_->countCalls("playEffect"), 1u);
    EXPECT_EQ(host_.callsTo("MoxGamePatcher.initPatcher").size(), 1u);
    // The patch run is still going: the loading overlay waits over the cover.
    seconds(3.f);
    // The overlay's parent is the running scene while it waits. Even after 3 seconds no permission
    // question may have gone out.
    EXPECT_TRUE(LocalUtil::g_LoadingPopupItem.parent == running());
    EXPECT_TRUE(messages().empty());

    completePatch();
    // The cover needs some time after the completion before it takes the overlay away and asks for
    // the permission; 1.6 s are 96 frames.
    seconds(1.6f);
    EXPECT_EQ(LocalUtil::g_LoadingPopupItem.parent, nullptr);
    EXPECT_EQ(messages(), std::vector<std::string>{"check_permission:"});

    // A refusal keeps the child on the cover. Only the later success_all leads on, and the message
    // name is accepted in capitals as well.
    host_.nativeSendMessageToClient("check_permission", "denied");
    frames(2);
    EXPECT_EQ(runningClass(), "IntroCoverScene");
    host_.nativeSendMessageToClient("CHECK_PERMISSION", "success_all");
    frames(1);
    EXPECT_EQ(runningClass(), "TutorialScene");
    // This host has the tutorial as seen: it goes straight on to the main menu.
    seconds(0.5f);
    EXPECT_EQ(runningClass(), "MainScene");
    EXPECT_EQ(countMessages("initstats:"), 1u);
}

TEST_F(IntroTest, ForegroundDuringTheMovieShowsTheCoverOnce) {
    launch();
    GameApplication::getInstance()->applicationWillEnterForeground();
    EXPECT_FALSE(intro()->isMoviePlaying());
    // This completion belongs to a movie that the return to the foreground has already ended, so
    // it must not bring the cover again.
    host_.nativeNotifyOnMoviePlayerComplete();
    GameApplication::getInstance()->applicationWillEnterForeground();
    frames(1);
    // One cover: the title sound played once, one patch run from the cover.
    EXPECT_EQ(audio_->countCalls("playEffect"), 1u);
}

TEST_F(IntroTest, NoTitleSoundInChinese) {
    for (const char* code : {"zh", "ZH"}) {
        launch(1366, 768, "{}", {"zh-CN"});
        // The code is set after the launch, which derives its own from the device, and before the
        // cover decides about the sound.
        PlioUtil::setCurrentLanguageCode(code);
        toCover();
        EXPECT_EQ(audio_->countCalls("playEffect"), 0u) << code;
        // A launch on top of a living app would only restore it, so the second round needs a
        // shutdown first.
        app::shutdown();
        engine::Director::getInstance()->reset();
    }
}

TEST_F(IntroTest, BackKeyEndsTheMovieAtOnce) {
    launch();
    engine::input::backKey();
    frames(1);
    EXPECT_TRUE(engine::Director::getInstance()->hasEnded());
}

TEST_F(IntroTest, BackKeyOnTheCoverNeedsTwoPressesWithinTwoSeconds) {
    struct Case {
        std::vector<double> presses;
        size_t toasts;
        bool ended;
    };
    // The second press must come less than 2 seconds after the first: 101.5 - 100 = 1.5 exits,
    // while 102 - 100 = 2 counts as a new first press and shows a second toast. In the last row
    // the exit comes at 101, and the presses after it add no toast.
    const Case cases[] = {{{100.0}, 1, false},
                          {{100.0, 101.5}, 1, true},
                          {{100.0, 102.0}, 2, false},
                          {{100.0, 101.0, 101.5, 101.8}, 1, true}};
    for (const Case& c : cases) {
        launch();
        toCover();
        // Drops the toasts of the previous row, which would otherwise be counted again.
        host_.clearCalls();
        for (double t : c.presses) {
            host_.answer("MoxGameUtils.timeFrom1970", HostValue::ofDouble(t));
            engine::input::backKey();
            frames(1);
        }
        EXPECT_EQ(countMessages("toast:Press again to leave"), c.toasts) << c.presses.size();
        EXPECT_EQ(engine::Director::getInstance()->hasEnded(), c.ended) << c.presses.size();
        app::shutdown();
        engine::Director::getInstance()->reset();
        // A static flag that SetUp clears only once per test; left set, it would carry one row's
        // exit into the next.
        IntroCoverScene::exitRequested = false;
    }
}

TEST_F(IntroTest, AnUnreachableHostNeverTurnsOnePressIntoAnExit) {
    launch();
    toCover();
    // From here the host gives no time, so the presses cannot be measured. The first must still
    // not exit, and the second must.
    host_.failAll(true);
    engine::input::backKey();
    frames(1);
    EXPECT_FALSE(engine::Director::getInstance()->hasEnded());
    engine::input::backKey();
    frames(1);
    EXPECT_TRUE(engine::Director::getInstance()->hasEnded());
}

// The shared headless context, for pages that load pictures.
struct SharedGL : testing_support::GLTest {
    // Static, so TutorialTest can make the shared context current without being a GLTest itself.
    static void makeCurrent() {
        context().makeCurrent();
        renderer().makeActive();
    }
};

class TutorialTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Must come before the launch in runTutorial, as loading the page pictures needs a current
        // context.
        SharedGL::makeCurrent();
    }
    void runTutorial() {
        launch();
        engine::Director::getInstance()->replaceScene(TutorialScene::create());
        frames(2);
    }
    TutorialScene* tutorial() { return dynamic_cast<TutorialScene*>(running()); }
    // The test pages are 8 × 8 pictures at the top-left corner.
    void tapPage() {
        // Heights count upwards in a design area 768 high, so 763 is 5 below the top edge, and the
        // point falls inside the 8 × 8 picture.
        engine::input::tap(engine::Vec2(5.f, 763.f));
        frames(1);
    }
};

TEST_F(TutorialTest, FourPagesTurnOnATapThenTheTutorialIsDone) {
    writeTutorialPages(4);
    // True means the tutorial is still to be shown; the answer must be in place before the scene
    // is created.
    host_.answerAlways("MoxGameProperty.getBool", HostValue::ofBool(true));
    runTutorial();
    ASSERT_EQ(tutorial()->getPage(), 1);
    EXPECT_EQ(audioCalls("playEffect(sound/tutorial/tutorial_01.wav,false)"), 1u);
    EXPECT_EQ(audioCalls("playBackgroundMusic(sound/main/main_bgm.mp3,true)"), 1u);
    for (int page = 2; page <= 4; ++page) {
        tapPage();
        ASSERT_EQ(tutorial()->getPage(), page);
    }
    EXPECT_EQ(audioCalls("playEffect(sound/tutorial/tutorial_04.wav,false)"), 1u);
    tapPage();
    // Three taps turned the pages from 1 to 4 and the fourth left the tutorial, each with the
    // button sound.
    EXPECT_EQ(audioCalls("playEffect(sound/main/main_sound_btn.wav,false)"), 4u);
    // Past the last page a cross-fade of 0.3 s leads to the main menu.
    EXPECT_EQ(runningClass(), "PlioTransitionCrossFade");
    // 0.4 s are 24 frames, enough for the 18 of the cross-fade.
    seconds(0.4f);
    EXPECT_EQ(runningClass(), "MainScene");
    const auto writes = host_.callsTo("MoxGameProperty.setBool");
    ASSERT_FALSE(writes.empty());
    // The last write stores false under "tutorial", the same value that marks it as seen in the
    // next test.
    EXPECT_EQ(writes.back().args[0].text(), "tutorial");
    EXPECT_FALSE(writes.back().args[1].asBool());
}

TEST_F(TutorialTest, ASeenTutorialGoesStraightOnWithTheMusic) {
    writeTutorialPages(4);
    host_.answerAlways("MoxGameProperty.getBool", HostValue::ofBool(false));
    runTutorial();
    seconds(0.4f);
    EXPECT_EQ(runningClass(), "MainScene");
    // The music started by the tutorial carries on into the menu.
    EXPECT_EQ(audioCalls("playBackgroundMusic(sound/main/main_bgm.mp3,true)"), 1u);
}

}  // namespace
