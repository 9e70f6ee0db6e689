// What the main scene does when touched or told: the play list, downloads and their boxes, the
// back key's two seconds, the review request, the language change and the gated ways out.
#include "menu_fixture.h"

#include "engine/input/InputInjector.h"
#include "Classes/app/R.h"
#include "Classes/movie/MoviePlayerScene.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"

namespace {

using namespace menu_test;
using bridge::HostValue;

// Drives the main scene through command text and direct handler calls, then reads the outcome from
// the recorded host calls, the data manager and the director.
class InteractionTest : public MenuTest {
protected:
    // Returns the first command of the parsed text, or null when nothing was parsed. The size is
    // checked before at(0) because a set may be empty.
    PlioCommand* command(const std::string& text) {
        PlioCommandSet* set = PlioCommandSet::createFromPlioCommandText(text, nullptr, nullptr);
        return set && set->size() > 0 ? set->at(0) : nullptr;
    }
    void click(MainScene* scene, const std::string& text) {
        scene->onClickEvent(nullptr, command(text), nullptr);
    }
    // Counts boxes whose whole text equals the message; each comparison adds 0 or 1. A count lets
    // a test tell one box from a repeated one.
    size_t boxes(const std::string& message) const {
        size_t n = 0;
        for (const std::string& b : host_.boxes())
            n += b == message;
        return n;
    }
};

TEST_F(InteractionTest, PlayListHoldsTheDownloadedAlbumsFromTheClickedOne) {
    sixteenAlbums({1, 2, 5, 6});
    int start = -1;
    // The argument is a position counted from 0, while the list holds album ids counted from 1.
    // Position 4 is album 5, which stands third among the downloaded albums, so start becomes 2.
    EXPECT_EQ(MainScene::buildPlayList(4, &start), (std::vector<int32_t>{1, 2, 5, 6}));
    EXPECT_EQ(start, 2);
    // Position 2 is album 3, which is not downloaded, and position 20 lies beyond the sixteen
    // albums. Both give an empty list.
    EXPECT_TRUE(MainScene::buildPlayList(2, &start).empty());
    EXPECT_TRUE(MainScene::buildPlayList(20, &start).empty());
}

TEST_F(InteractionTest, EveryClickRemembersTheOffsetAndWhatCannotOpenLeavesThePage) {
    sixteenAlbums({1});
    MainScene* scene = run();
    scene->getPageScrollView()->setContentOffset(engine::Vec2(0.f, -1200.f));
    // An album that is not on the device and an unknown command leave the page as it is.
    for (const char* text : {"@playmovie(1);", "@unknown();"}) {
        // A value the page does not have, so the check passes only if this click wrote the offset
        // anew.
        MainScene::s_lastScrollPos = 10.f;
        click(scene, text);
        EXPECT_FLOAT_EQ(MainScene::s_lastScrollPos, -1200.f) << text;
        EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), scene) << text;
        EXPECT_TRUE(scene->isTouchEnabled()) << text;
    }
    // A game leaves the page, which remembers its offset for the return.
    MainScene::s_lastScrollPos = 10.f;
    click(scene, "@playbubble(0);");
    EXPECT_FLOAT_EQ(MainScene::s_lastScrollPos, -1200.f);
}

TEST_F(InteractionTest, PlayMovieOpensTheSongPlayerAtTheClickedAlbum) {
    sixteenAlbums({1, 2, 5, 6});
    MainScene* scene = run();
    click(scene, "@playmovie(4);");
    // Gives the director time to change scenes before the running one is read.
    frames(2);
    auto* player =
        dynamic_cast<MoviePlayerScene*>(engine::Director::getInstance()->getRunningScene());
    // The cast gives null when another scene is running, and the test must stop before using it.
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->getPlayList().size(), 4u);
    EXPECT_EQ(player->getPlayList()[2].albumId, 5);
    EXPECT_EQ(player->getCurrentIndex(), 2);
}

TEST_F(InteractionTest, DownloadTapTogglesTheQueueByTheNetwork) {
    sixteenAlbums({1});
    MainScene* scene = run();
    DataManager* data = DataManager::shareInstance();
    // Running the scene makes its own download check, so the queue is stopped here and the
    // recorded calls are cleared. The taps below then start from an idle queue and a box count of
    // zero.
    data->stopDownloadQueue(false);
    host_.clearCalls();

    // Network 1 is no connection, 3 is mobile data and 2 is Wi-Fi. Without a connection the tap
    // only shows a box.
    network(1);
    click(scene, "@download(3);");
    EXPECT_FALSE(data->isDownloadingNow());
    EXPECT_EQ(boxes(R::text("network_not_connected")), 1u);

    network(3);
    click(scene, "@download(3);");
    EXPECT_FALSE(data->isDownloadingNow());
    EXPECT_EQ(boxes(R::text("threeg_download_alert")), 1u);
    // Button 1 declines and leaves the queue idle, while button 0 accepts and starts it. The tap
    // alone must not download over mobile data.
    scene->onMoxGameMsgBoxResult(MainScene::kBoxMobileData, 1);
    EXPECT_FALSE(data->isDownloadingNow());
    scene->onMoxGameMsgBoxResult(MainScene::kBoxMobileData, 0);
    EXPECT_TRUE(data->isDownloadingNow());

    // A second tap stops the whole queue, with its toast.
    click(scene, "@download(5);");
    // The tap was on another panel than the one that started the queue, so any panel not yet
    // downloaded can stop it.
    EXPECT_FALSE(data->isDownloadingNow());
    EXPECT_EQ(host_.messages("toast").back(), R::text("download_data_hold"));

    network(2);
    click(scene, "@download(5);");
    EXPECT_TRUE(data->isDownloadingNow());
    // A downloaded album's panel only sounds.
    host_.clearCalls();
    // Position 0 is album 1, the one already downloaded. Its tap must not toggle the queue, which
    // is still running from the tap before.
    click(scene, "@download(0);");
    EXPECT_TRUE(data->isDownloadingNow());
    EXPECT_TRUE(host_.boxes().empty());
}

TEST_F(InteractionTest, FirstForegroundCheckAsksOnMobileDataAndLaterOnesStaySilent) {
    // Set before the scene runs, because the first check happens while it starts.
    network(3);
    sixteenAlbums({});
    MainScene* scene = run();
    DataManager* data = DataManager::shareInstance();
    EXPECT_EQ(boxes(R::text("threeg_download_alert")), 1u);
    EXPECT_FALSE(data->isDownloadingNow());
    host_.clearCalls();
    // The question was already asked once, so this return neither repeats it nor starts a download
    // on mobile data.
    scene->onComeToForeground(nullptr);
    EXPECT_TRUE(host_.boxes().empty());
    EXPECT_FALSE(data->isDownloadingNow());
    // Wi-Fi downloads without a word; going to the background stops the queue with its toast.
    network(2);
    scene->onComeToForeground(nullptr);
    EXPECT_TRUE(data->isDownloadingNow());
    // Sent through the notification centre and not by calling the scene, so this also checks that
    // something is listening for the event.
    engine::NotificationCenter::getInstance()->postNotification("come_to_background");
    EXPECT_FALSE(data->isDownloadingNow());
    EXPECT_EQ(host_.messages("toast").back(), R::text("download_data_hold"));
}

TEST_F(InteractionTest, SecondBackPressWithinTwoSecondsEndsTheApp) {
    struct Case {
        double gap;
        bool ends;
    };
    // The limit itself is excluded: a gap of 1.9 seconds ends the app, and exactly 2.0 does not.
    for (const Case& c : {Case{1.9, true}, Case{2.0, false}}) {
        // The flag is static and outlives the scene, so the first case's true would otherwise
        // carry into the second.
        MainScene::exitRequested = false;
        sixteenAlbums({});
        host_.now = 1000.0;
        MainScene* scene = run();
        host_.clearCalls();
        scene->keyBackClicked();
        host_.now += c.gap;
        scene->keyBackClicked();
        EXPECT_EQ(MainScene::exitRequested, c.ends) << c.gap;
        const std::vector<std::string> toasts = host_.messages("toast");
        // A press that ends the app shows no toast, which leaves the one from the first press. A
        // press that comes too late counts as a new first press and shows a second toast.
        EXPECT_EQ(std::count(toasts.begin(), toasts.end(), R::text("exit_program")), c.ends ? 1 : 2)
            << c.gap;
        engine::Director::getInstance()->reset();
    }
    // A host that cannot tell the time answers 0: one press still only shows the toast.
    MainScene::exitRequested = false;
    // With a clock stuck at 0, a gap measured from a starting value of 0 would also be 0 and look
    // like a quick second press.
    host_.now = 0.0;
    MainScene* scene = run();
    scene->keyBackClicked();
    EXPECT_FALSE(MainScene::exitRequested);
}

TEST_F(InteractionTest, ReviewRequestComesEverySixthCountUntilReviewed) {
    sixteenAlbums({});
    MainScene* scene = run();
    struct Case {
        int count;
        bool reviewed;
        bool shown;
        int after;
    };
    // At 6 and 12 the box appears and the count goes back to 1. At 5 and 1 nothing happens, and
    // once reviewed a count of 6 shows no box and stays 6.
    for (const Case& c :
         {Case{6, false, true, 1}, Case{12, false, true, 1}, Case{5, false, false, 5},
          Case{1, false, false, 1}, Case{6, true, false, 6}}) {
        host_.clearCalls();
        host_.properties["play_movie_count"] = HostValue::ofInt(c.count);
        host_.properties["reviewed"] = HostValue::ofBool(c.reviewed);
        // One scene serves all the rows, so the count and the reviewed flag must be read from the
        // properties at each call.
        scene->showReviewDlg();
        EXPECT_EQ(boxes(R::text("review_dlg_msg")), c.shown ? 1u : 0u) << c.count;
        EXPECT_EQ(host_.intProperty("play_movie_count"), c.after) << c.count;
    }
}

TEST_F(InteractionTest, LanguageButtonSwapsTheTitlesAndAsksForTheCatalogueAgain) {
    sixteenAlbums({});
    host_.properties["custom_locale"] = HostValue::ofText("ko");
    MainScene* scene = run();
    scene->onClickSettingsBtn(nullptr);
    engine::Node* popup = scene->getSettingsPopup();
    ASSERT_NE(popup, nullptr);
    auto* ja = dynamic_cast<engine::MenuItem*>(PlioUtil::findFirstChildByTag(popup, "btn_ja"));
    auto* ko = dynamic_cast<engine::MenuItem*>(PlioUtil::findFirstChildByTag(popup, "btn_ko"));
    // The casts give null for a missing button or one of another type, so both are checked before
    // use.
    ASSERT_TRUE(ja && ko);
    EXPECT_TRUE(ko->isSelected());

    // The chosen language again changes nothing.
    host_.clearCalls();
    // Pressing the selected item must leave it selected, and no box may announce a change.
    scene->onClickLocaleBtn(ko);
    EXPECT_TRUE(ko->isSelected());
    EXPECT_TRUE(host_.boxes().empty());

    // Only the pointer is kept, to compare with the frame found under the same name after the
    // change; the old frame is not read again.
    engine::SpriteFrame* before =
        engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("main_panel_1_2.png");
    scene->onClickLocaleBtn(ja);
    EXPECT_EQ(host_.property("custom_locale"), "ja");
    EXPECT_TRUE(ja->isSelected());
    EXPECT_FALSE(ko->isSelected());
    EXPECT_EQ(boxes(R::text("change_locale")), 1u);
    const std::vector<std::string> events = host_.events();
    EXPECT_NE(std::find(events.begin(), events.end(), "btn_change_locale_ja"), events.end());
    engine::SpriteFrame* after =
        engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("main_panel_1_2.png");
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    auto* title = dynamic_cast<engine::Sprite*>(
        PlioUtil::findFirstChildByTag(scene->getItemPanels()[0].panel, "panel_title"));
    // A new frame in the cache does not alter sprites already built, so this checks that the title
    // on the existing panel was given the new texture.
    EXPECT_EQ(title->getTexture(), after->getTexture());
}

TEST_F(InteractionTest, WaysOutPassTheGateWhenTheCatalogueAsks) {
    sixteenAlbums({});
    host_.properties["custom_locale"] = HostValue::ofText("en");
    MainScene* scene = run();
    host_.clearCalls();
    click(scene, "@rate();");
    frames(2);
    EXPECT_TRUE(host_.callsTo("MoxGameAppLaunch.installApp").empty());
    // The gate is expected as the last child of the scene. The cast gives null if something else
    // was added there.
    auto* gate = dynamic_cast<PopupKidsLock*>(scene->getChildren().back());
    ASSERT_NE(gate, nullptr);
    // The results are handed straight to the scene without entering digits. A failure and then a
    // cancel must both leave the store unopened; only the success below opens it, once, and sets
    // the reviewed flag.
    scene->onPopupKidsLockResult("review", false, false);
    scene->onPopupKidsLockResult("review", false, true);
    EXPECT_TRUE(host_.callsTo("MoxGameAppLaunch.installApp").empty());
    scene->onPopupKidsLockResult("review", true, false);
    EXPECT_EQ(host_.callsTo("MoxGameAppLaunch.installApp").size(), 1u);
    EXPECT_TRUE(host_.properties["reviewed"].asBool());
    // With Korean set, the result for the key "facebook" is logged under the KakaoStory event
    // name, as the last entry of the list below expects.
    PlioUtil::setCurrentLanguageCode("ko");
    scene->onPopupKidsLockResult("facebook", false, true);
    const std::vector<std::string> events = host_.events();
    for (const char* event : {"review_kidslock_fail", "review_kidslock_cancel", "review_go",
                              "review_kidslock_succ", "setting_kakaostory_kidslock_cancel"}) {
        // Looks for each event anywhere in the log, so their order is not checked.
        EXPECT_NE(std::find(events.begin(), events.end(), event), events.end()) << event;
    }
    EXPECT_TRUE(host_.callsTo("MoxGameAppLaunch.runApp").empty());
}

TEST_F(InteractionTest, SettingsPopupFollowsStoreAndEdition) {
    sixteenAlbums({});
    struct Case {
        const char* cmsId;
        bool playden;
        const char* stored;      // "custom_locale" before
        const char* normalised;  // after the popup opened
        const char* pressed;
        const char* chosen;  // "custom_locale" after the press
        bool hasKorean;
        bool openSource;
    };
    // The first row stores "ja" in a store where opening the popup turns it into "en". In the
    // last, "fr" becomes "en" too, though that store does offer Korean.
    for (const Case& c : {Case{"cn_xiaomi", false, "ja", "en", "btn_zh", "zh", false, true},
                          Case{"cn_baidu", false, "zh", "zh", "btn_en", "en", false, true},
                          Case{"google", true, "ko", "ko", "btn_ja", "ja", true, false},
                          Case{"google", false, "fr", "en", "btn_zh", "zh", true, true}}) {
        LocalUtil::setAppCMSId(c.cmsId);
        // Built anew in each pass, with its key set before the scene runs. The value is the text
        // "true" or "false", not a bool.
        GameApplication app;
        app.setKey2Str("isforplayden", c.playden ? "true" : "false");
        host_.properties["custom_locale"] = HostValue::ofText(c.stored);
        MainScene* scene = run();
        scene->onClickSettingsBtn(nullptr);
        engine::Node* popup = scene->getSettingsPopup();
        ASSERT_NE(popup, nullptr) << c.cmsId;
        // The Korean button is left out of the popup altogether where it is not offered, whereas
        // the open source button is always there and only hidden.
        EXPECT_EQ(PlioUtil::findFirstChildByTag(popup, "btn_ko") != nullptr, c.hasKorean)
            << c.cmsId;
        engine::Node* openSource = PlioUtil::findFirstChildByTag(popup, "btnOpenSource");
        ASSERT_NE(openSource, nullptr);
        EXPECT_EQ(openSource->isVisible(), c.openSource) << c.cmsId;
        // Opening normalises the stored language to one with its own art in this store.
        EXPECT_EQ(host_.property("custom_locale"), c.normalised) << c.cmsId;
        scene->onClickLocaleBtn(PlioUtil::findFirstChildByTag(popup, c.pressed));
        EXPECT_EQ(host_.property("custom_locale"), c.chosen) << c.cmsId;
        // The popup, the scene and the LocalUtil state are cleared in turn, so that one row's
        // store does not affect the next.
        LocalUtil::hidePopup();
        engine::Director::getInstance()->reset();
        LocalUtil::resetState();
    }
}

}  // namespace
