// Start-up: the settings, the design area and letterbox rule, the resource folders, the second
// renderer hook, the foreground rule and the patch runs.
#include "app_fixture.h"

#include "Classes/content/DataManager.h"
#include "Classes/framework/PlioUtil.h"
#include "engine/events/NotificationCenter.h"

namespace {

using namespace app_test;
using bridge::HostValue;

// Each test launches the app with chosen settings, screen or language and compares what the
// application, the director and the file utilities then hold with the calls the scripted host
// recorded. Time and patch completion come from the host too, so an answer has to be set before
// the call that reads it. The screen sizes run through one parameterised test, a fresh fixture for
// each row. DataManager is not reset by the fixture, so the test that fills it cleans up itself.
TEST_F(AppTest, SettingsBecomeTextsAndOnlyExactEditionNamesCount) {
    testing_support::LogCapture logs;
    launch(1366, 768,
           R"({"publishstore": "ORBEO", "cmsid": "numbaroo_google", "isforplayden": true,
               "camera_enable": null, "version": 3, "list": [1], "object": {}})");
    GameApplication* app = GameApplication::getInstance();
    ASSERT_NE(app, nullptr);
    EXPECT_STREQ(app->getKey2Str("publishstore"), "ORBEO");
    EXPECT_STREQ(app->getKey2Str("isforplayden"), "true");
    // A null setting is present with an empty text, while a number such as version gets no text at
    // all and reads as nullptr, like a missing key.
    EXPECT_STREQ(app->getKey2Str("camera_enable"), "");
    EXPECT_EQ(app->getKey2Str("version"), nullptr);
    EXPECT_STREQ(app->getKey2Str("marketid", "dflt"), "dflt");
    // The store was given as "ORBEO"; the edition name counts only in its exact spelling, "orbeo".
    EXPECT_FALSE(app->isForOrbeo());
    EXPECT_TRUE(app->isForPlayden());
    EXPECT_TRUE(logs.contains("version"));
    EXPECT_TRUE(logs.contains("object"));
    EXPECT_EQ(LocalUtil::g_strAppCMSId, "numbaroo_google");

    // Text that does not parse leaves the settings read earlier in force.
    app->setEnvJson("{ not json");
    EXPECT_STREQ(app->getKey2Str("publishstore"), "ORBEO");
}

// One row: the screen in pixels, then what the launch should make of it. widthLetterBox is
// compared only when letterbox is true.
struct Screen {
    int width, height;
    float designWidth, designHeight;
    bool letterbox;
    int widthLetterBox;
    bool highResolution;
};

class LaunchGeometry : public AppTest, public ::testing::WithParamInterface<Screen> {};

TEST_P(LaunchGeometry, DesignAreaLetterboxAndResolution) {
    const Screen s = GetParam();
    launch(s.width, s.height);
    engine::Director* director = engine::Director::getInstance();
    EXPECT_FLOAT_EQ(director->getWinSize().width, s.designWidth);
    EXPECT_FLOAT_EQ(director->getWinSize().height, s.designHeight);
    EXPECT_EQ(GameApplication::g_IsHighResolution, s.highResolution);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);
    const auto writes = host_.callsTo("MoxGameProperty.setInt");
    // Without a letterbox nothing may be written to the host's properties. With one, a single bool
    // and three ints go out, and the order of the ints is part of the check.
    if (!s.letterbox) {
        EXPECT_TRUE(host_.callsTo("MoxGameProperty.setBool").empty());
        EXPECT_TRUE(writes.empty());
        return;
    }
    ASSERT_EQ(host_.callsTo("MoxGameProperty.setBool").size(), 1u);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].args[0].text(), "widthOrigin");
    EXPECT_EQ(writes[0].args[1].asInt(), s.width);
    EXPECT_EQ(writes[1].args[1].asInt(), s.height);
    EXPECT_EQ(writes[2].args[0].text(), "widthLetterBox");
    EXPECT_EQ(writes[2].args[1].asInt(), s.widthLetterBox);
}

// Without a letterbox the design height is 768 and the width 768 × width / height, rounded up:
// 1280 × 800 gives 1228.8, so 1229. The 2960 × 1440 screen keeps a 2560 wide area, which leaves
// (2960 - 2560) / 2 = 200 on each side. The rows 1536 and 1535 differ by one pixel and stand on
// either side of the high resolution limit.
INSTANTIATE_TEST_SUITE_P(Screens, LaunchGeometry,
                         ::testing::Values(Screen{2560, 1440, 1366.f, 768.f, false, 0, true},
                                           Screen{2960, 1440, 2560.f, 1440.f, true, 200, true},
                                           Screen{1536, 1152, 1024.f, 768.f, false, 0, true},
                                           Screen{1535, 1152, 1024.f, 768.f, false, 0, false},
                                           Screen{1024, 768, 1024.f, 768.f, false, 0, false},
                                           Screen{1280, 800, 1229.f, 768.f, false, 0, false}));

TEST_F(AppTest, KoreanHighResolutionFoldersComeFirstThenTheRoot) {
    launch(2048, 1536, "{}", {"ko-KR"});
    EXPECT_EQ(PlioUtil::getCurrentLanguageCode(), "ko");
    // The language's folders come before the common ones, and within each pair the high resolution
    // folder, at scale 2, comes before the plain one. The empty name is the resource root itself.
    const std::vector<engine::ResolutionFolder> want = {
        {"res-ko-ipadhd/", 2.f}, {"res-ko/", 1.f}, {"res-ipadhd/", 2.f}, {"", 1.f}};
    EXPECT_EQ(engine::FileUtils::getInstance()->getSearchResolutionsOrder(), want);
}

TEST_F(AppTest, ASecondRendererHookRestoresWithoutANewApplication) {
    launch(1366, 768, R"({"cmsid": "a"})");
    GameApplication* first = GameApplication::getInstance();
    int posted = 0;
    // Registered after the launch, so only what the second hook posts is counted.
    engine::NotificationCenter::getInstance()->addObserver(
        this, [&](engine::Ref*) { ++posted; }, "event_come_to_foreground");
    testing_support::LogCapture logs;
    // Size and settings differ from the first launch on purpose: neither may take effect, as the
    // frame width of 1366 and the cmsid "a" show below.
    app::nativeInit(800, 600, R"({"cmsid": "b"})");
    // The observer's lambda refers to the local variable posted and must not outlive this test.
    engine::NotificationCenter::getInstance()->removeObserver(this, "event_come_to_foreground");
    EXPECT_EQ(GameApplication::getInstance(), first);
    EXPECT_STREQ(first->getKey2Str("cmsid"), "a");
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(logs.contains("nativeInit : second.."));
    EXPECT_FLOAT_EQ(engine::Director::getInstance()->getFrameSize().width, 1366.f);
}

TEST_F(AppTest, ForegroundAfterMoreThanSixtySecondsStartsAPatchRun) {
    launch(1366, 768, R"({"cmsid": "numbaroo_google", "marketid": "m1"})");
    // On the cover: a return during the movie would bring the cover and its own patch run.
    host_.nativeNotifyOnMoviePlayerError();
    GameApplication* app = GameApplication::getInstance();
    struct Away {
        double back;
        size_t patchRuns;
    };
    // Leaving at 1000 and returning at 1060 is exactly 60 seconds and starts nothing; 1061 is 61
    // seconds and starts one run.
    for (const Away& away : {Away{1060.0, 0}, Away{1061.0, 1}}) {
        // Forgets the patch runs recorded so far, so each round counts only its own.
        host_.clearCalls();
        host_.answer("MoxGameUtils.timeFrom1970", HostValue::ofDouble(1000.0));
        app->applicationDidEnterBackground();
        EXPECT_FALSE(engine::Director::getInstance()->isAnimating());
        host_.answer("MoxGameUtils.timeFrom1970", HostValue::ofDouble(away.back));
        app->applicationWillEnterForeground();
        EXPECT_TRUE(engine::Director::getInstance()->isAnimating());
        // The stored time moves on to the return, so it no longer holds the 1000 of the departure.
        EXPECT_DOUBLE_EQ(app->getLastBackgroundTime(), away.back);
        const auto runs = host_.callsTo("MoxGamePatcher.initPatcher");
        ASSERT_EQ(runs.size(), away.patchRuns) << "back at " << away.back;
        if (!runs.empty()) {
            EXPECT_EQ(runs[0].args[0].text(), "numbaroo_google");
            EXPECT_EQ(runs[0].args[1].text(), "m1");
        }
    }
    // The audio record is separate from the host's and is not cleared between rounds, hence two of
    // each.
    EXPECT_EQ(audio_->countCalls("pauseAllEffects"), 2u);
    EXPECT_EQ(audio_->countCalls("resumeAllEffects"), 2u);
}

TEST_F(AppTest, PatcherEventsShowOncePerRunAndOnlyAfterCompletion) {
    launch();
    GameApplication* app = GameApplication::getInstance();
    app->startPatch();
    EXPECT_FALSE(app->showPatcherEvent());
    host_.onPatchComplete();
    EXPECT_TRUE(app->isPatchComplete());
    EXPECT_TRUE(app->showPatcherEvent());
    EXPECT_FALSE(app->showPatcherEvent());
    EXPECT_EQ(host_.callsTo("MoxGamePatcher.showEvents").size(), 1u);
    // A new run allows the events to be shown once more, and here without a second completion
    // event.
    app->startPatch();
    EXPECT_TRUE(app->showPatcherEvent());
    EXPECT_EQ(host_.onCheckToBeUpdatedFile("[{\"url\": \"x\"}]"), "[]");
}

TEST_F(AppTest, ThePatchRunFillsTheCatalogueAndAnswersThePatchList) {
    DataManager* data = DataManager::shareInstance();
    // The catalogue lives in a shared instance, so albums from elsewhere would spoil the null
    // check below.
    data->resetState();
    launch();
    GameApplication::getInstance()->startPatch();
    const std::string catalogue = R"({"album_list": [{"album_item_id": 1}],
        "config": [{"k": "bg", "vt": "file", "v": "{\"url\": \"u1\"}"}]})";
    EXPECT_EQ(host_.onCheckToBeUpdatedFile(""), "[]");
    // The value v of a "file" entry is itself JSON text. It is parsed and comes back as an element
    // of the list, while the album adds nothing to it.
    EXPECT_EQ(host_.onCheckToBeUpdatedFile(catalogue),
              "[\n   {\n      \"url\" : \"u1\"\n   }\n]\n");
    // Answering the patch list does not fill the catalogue yet; that happens on completion, from
    // the getListConfig answer, which must therefore be set first.
    EXPECT_EQ(data->getAlbumData(1), nullptr);
    host_.answer("MoxGamePatcher.getListConfig", HostValue::ofText(catalogue));
    host_.onPatchComplete();
    EXPECT_NE(data->getAlbumData(1), nullptr);
    EXPECT_EQ(data->getConfigData("bg")->valueType, "file");
    data->resetState();
}

}  // namespace
