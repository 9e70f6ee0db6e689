// The song player over the fake host: what it asks the player to load, the titles, moving in
// the list, seeking by the handle, the controls' timing, failures and the one event per song.
#include "Classes/movie/MoviePlayerScene.h"

#include "Classes/app/R.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "engine/image/Image.h"
#include "engine/input/InputInjector.h"
#include "tests/menu/menu_fixture.h"

namespace {

using namespace menu_test;

// The steps the player tests share: albums() fills the catalogue, play() starts the scene on it,
// and the player's reports are then delivered by hand through MoviePlayerProxy. What the scene
// asked for is read back from the fake host.
class MovieTest : public MenuTest {
protected:
    // Albums whose packs are all on the device, at the given urls (default "a<id>.npk").
    void albums(const std::vector<int>& ids, const std::map<int, std::string>& urls = {}) {
        std::vector<std::string> list;
        for (int id : ids) {
            auto found = urls.find(id);
            const std::string url =
                found != urls.end() ? found->second : strutil::format("a%d.npk", id);
            list.push_back(album(id, url));
            // The size noted for the address is what makes the host treat the pack as stored. It
            // goes in before any scene exists, so the player finds the packs at its first load.
            host_.stored[url] = 100;
        }
        DataManager::shareInstance()->parseData(catalogue(list));
    }
    // The start value is a position in the list, not an album id: with ids {1, 2, 5, 6} a start of
    // 2 plays album 5. albums() must have run before this.
    MoviePlayerScene* play(const std::vector<int32_t>& ids, int start) {
        MoviePlayerScene* scene = MoviePlayerScene::create(ids, start);
        EXPECT_NE(scene, nullptr);
        engine::Director::getInstance()->runWithScene(scene);
        frames(2);
        return scene;
    }
    // The packs or streams handed to the player, in order.
    std::vector<std::string> loads() const {
        // Packs and streams go into one list in the order they were asked for, so back() is the
        // latest load and size() tells whether a step loaded anything.
        std::vector<std::string> out;
        for (const auto& call : host_.calls()) {
            if (call.name() == "MoviePlayerProxy.loadMovieNPK")
                out.push_back("npk " + call.args[0].text() + " " + call.args[1].text() + " " +
                              call.args[2].text());
            if (call.name() == "MoviePlayerProxy.loadMovie")
                out.push_back("stream " + call.args[0].text());
        }
        return out;
    }
    std::vector<std::string> movieEvents() const {
        std::vector<std::string> out;
        for (const std::string& e : host_.events())
            if (e.rfind("movie_play_info", 0) == 0) out.push_back(e);
        return out;
    }
    // Lets half a second pass before it looks, so the change of scene can finish. Calling it
    // therefore moves the time on as well as answering.
    bool wentHome() {
        seconds(0.5f);
        return dynamic_cast<MainScene*>(engine::Director::getInstance()->getRunningScene());
    }
};

TEST_F(MovieTest, PlayListLoadsPacksInPlaceAndStreamsOtherAddresses) {
    albums({1, 2, 3}, {{1, "https://cdn.example/a1.npk"},
                       {2, "https://cdn.example/a2.mp4"},
                       {3, "http://cdn.example/live"}});
    // Album 9 is not in the catalogue: it is left out.
    MoviePlayerScene* scene = play({1, 9, 2, 3}, 0);
    // With album 9 dropped, the positions close up: album 2 is at index 1 and album 3 at index 2.
    ASSERT_EQ(scene->getPlayList().size(), 3u);
    EXPECT_EQ(scene->getPlayList()[1].albumId, 2);
    const std::string pack =
        MoxGameContentProxy::sharedInstance()->getFilePathFromUrl("https://cdn.example/a1.npk");
    EXPECT_EQ(loads(), (std::vector<std::string>{"npk " + pack + " song.mp4 s.jpg"}));
    // One step forward is two places in the list, from index 0 to index 2, so the next load is
    // album 3 and not album 2.
    EXPECT_TRUE(scene->playNext());
    EXPECT_EQ(loads().back(), "stream http://cdn.example/live");
    EXPECT_EQ(MoviePlayerProxy::sharedInstance()->getHandler(), scene);
}

TEST_F(MovieTest, TitlesReadTheListIndexAsAPanelIndex) {
    // Even positions are counting songs and odd ones times tables, and the number is the position
    // halved and rounded down, plus 2. For 15 that is 7 + 2 = 9, an odd position, so
    // "timestable_9".
    const std::pair<int, const char*> cases[] = {{0, "count_2"},
                                                 {1, "timestable_2"},
                                                 {2, "count_3"},
                                                 {3, "timestable_3"},
                                                 {15, "timestable_9"}};
    for (const auto& c : cases)
        EXPECT_EQ(MoviePlayerScene::titleForIndex(c.first), c.second) << c.first;
}

TEST_F(MovieTest, NextAtTheLastSongShowsTheToastAndPrevStepsBackTwo) {
    albums({1, 2, 5, 6});
    MoviePlayerScene* scene = play({1, 2, 5, 6}, 2);
    EXPECT_EQ(scene->getMovieTitle(), "count_3");
    // From index 2 of 4 the next step would be index 4, past the end, so the song stays and only
    // the toast appears. Going back twice ends the same way at index 0.
    scene->onClickNextBtn(nullptr);
    EXPECT_EQ(scene->getCurrentIndex(), 2);
    EXPECT_EQ(host_.messages("toast"), (std::vector<std::string>{R::text("play_noti_last_song")}));
    scene->onClickPrevBtn(nullptr);
    EXPECT_EQ(scene->getCurrentIndex(), 0);
    EXPECT_EQ(scene->getMovieTitle(), "count_2");
    scene->onClickPrevBtn(nullptr);
    EXPECT_EQ(host_.messages("toast").back(), R::text("play_noti_first_song"));
    // One load from the start and one from the step back to index 0. The two refused steps loaded
    // nothing.
    EXPECT_EQ(loads().size(), 2u);
}

TEST_F(MovieTest, CompletionPlaysTheSameKindOfTheNextTableThenGoesHome) {
    std::vector<int> all;
    for (int id = 1; id <= 16; ++id)
        all.push_back(id);
    albums(all);
    // Starting at 3, an odd position, the steps of two keep to the times tables: index 5 holds
    // album 6, and five more completions lead to 5 + 5 x 2 = 15, the last one. The next completion
    // has nowhere to go and leads home.
    MoviePlayerScene* scene = play(std::vector<int32_t>(all.begin(), all.end()), 3);
    EXPECT_EQ(scene->getMovieTitle(), "timestable_3");
    MoviePlayerProxy::sharedInstance()->deliverComplete();
    EXPECT_EQ(scene->getCurrentIndex(), 5);
    EXPECT_EQ(scene->getMovieTitle(), "timestable_4");
    EXPECT_EQ(loads().back(), "npk /packs/a6.npk song.mp4 s.jpg");
    for (int i = 0; i < 5; ++i)
        MoviePlayerProxy::sharedInstance()->deliverComplete();
    EXPECT_EQ(scene->getCurrentIndex(), 15);
    MoviePlayerProxy::sharedInstance()->deliverComplete();
    EXPECT_TRUE(wentHome());
    // Seven songs were played, but the count goes up by one for the whole visit, on the way home.
    EXPECT_EQ(host_.intProperty("play_movie_count"), 1);
}

TEST_F(MovieTest, EachSongSendsOneEventWithItsCountsInOrder) {
    albums({1, 2, 3, 4});
    // The play time comes from the host's clock, which the test sets itself: 1012.34 - 1000 =
    // 12.34, written as 12.3. The second song fails with the clock unchanged and so reports 0.0.
    host_.now = 1000.0;
    MoviePlayerScene* scene = play({1, 2, 3, 4}, 0);
    seconds(0.5f);
    // A tap on the video hides the shown controls, a second calls them up: one count.
    const engine::Vec2 middle(scene->getContentSize().width / 2.f,
                              scene->getContentSize().height / 2.f);
    engine::input::tap(middle);
    EXPECT_FALSE(scene->areControlsShown());
    engine::input::tap(middle);
    EXPECT_TRUE(scene->areControlsShown());
    host_.now = 1012.34;
    scene->onClickNextBtn(nullptr);
    // The song left and the error of the next one: one event each, none twice.
    MoviePlayerProxy::sharedInstance()->deliverError();
    // The failed song has already sent its event, so this extra call must add nothing to the list.
    scene->sendLog("home");
    EXPECT_EQ(movieEvents(), (std::vector<std::string>{
                                 "movie_play_info movie_title=count_2 play_time=12.3 seeking_cnt=0 "
                                 "ctrl_show_cnt=1 last_act=next",
                                 "movie_play_info movie_title=count_3 play_time=0.0 seeking_cnt=0 "
                                 "ctrl_show_cnt=0 last_act=error"}));
}

TEST_F(MovieTest, SeekBarClampsAndCountsALengthBelowOneAsOne) {
    struct Case {
        int32_t position, length;
        float ratio;
    };
    // The length is raised to at least 1 before dividing, which avoids a division by zero: 1 / 0
    // becomes 1 / 1. The result is then held between 0 and 1, so 250 / 100 gives 1 and -10 / 100
    // gives 0.
    const Case cases[] = {{50, 100, 0.5f}, {250, 100, 1.f}, {-10, 100, 0.f},
                          {1, 0, 1.f},     {1, -40, 1.f},   {0, 0, 0.f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(MoviePlayerScene::seekRatio(c.position, c.length), c.ratio)
            << c.position << "/" << c.length;

    albums({1});
    MoviePlayerScene* scene = play({1}, 0);
    MoviePlayerProxy::sharedInstance()->deliverPlayingInfo(true, 30000, 60000);
    engine::Node* gauge = scene->getSeekGauge();
    ASSERT_NE(gauge, nullptr);
    // The gauge's parent has the full length of the bar. At 30000 of 60000 both the gauge's width
    // and the handle's x are half of it.
    const float w = gauge->getParent()->getContentSize().width;
    EXPECT_GT(w, 0.f);
    EXPECT_FLOAT_EQ(gauge->getContentSize().width, w / 2.f);
    EXPECT_FLOAT_EQ(scene->getSeekThumb()->getPositionX(), w / 2.f);
}

TEST_F(MovieTest, DraggingTheHandleHoldsTheControlsAndSeeksWhereItIsReleased) {
    albums({1});
    MoviePlayerScene* scene = play({1}, 0);
    // The prepared report brings the length of 60000, which the seek at the end is worked out
    // from. The position of 0 puts the handle at the left end, where the press below has to land.
    MoviePlayerProxy::sharedInstance()->deliverPrepared(true, 0, 60000);
    seconds(0.5f);
    ASSERT_TRUE(scene->areControlsShown());
    engine::Node* thumb = scene->getSeekThumb();
    engine::Node* bar = thumb->getParent();
    const float w = bar->getContentSize().width;
    const float y = thumb->getPositionY();
    engine::input::pressAt(bar->convertToWorldSpace(engine::Vec2(0.f, y)));
    EXPECT_TRUE(scene->isDragging());
    engine::input::moveTo(bar->convertToWorldSpace(engine::Vec2(w / 4.f, y)));
    EXPECT_NEAR(thumb->getPositionX(), w / 4.f, 2.f);
    // Playing reports do not pull the handle back, and the controls stay past 3 s.
    MoviePlayerProxy::sharedInstance()->deliverPlayingInfo(true, 100, 60000);
    seconds(4.f);
    EXPECT_TRUE(scene->areControlsShown());
    EXPECT_NEAR(thumb->getPositionX(), w / 4.f, 2.f);
    // Released beyond the bar's end: the seek goes past the length, the bar stays full.
    engine::input::moveTo(bar->convertToWorldSpace(engine::Vec2(w * 1.1f, y)));
    engine::input::releaseAt(bar->convertToWorldSpace(engine::Vec2(w * 1.1f, y)));
    EXPECT_FALSE(scene->isDragging());
    const auto seeks = host_.callsTo("MoviePlayerProxy.seek");
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_GT(seeks[0].args[0].asInt(), 60000);
    EXPECT_NEAR(thumb->getPositionX(), w, 0.01f);
    EXPECT_EQ(scene->getSeekCount(), 1);
    // The hiding time starts anew once the handle is let go, so the controls are gone 3.5 seconds
    // later.
    seconds(3.5f);
    EXPECT_FALSE(scene->areControlsShown());
}

TEST_F(MovieTest, ControlsSlideInOnEnterHideAfterThreeSecondsAndReverseMidway) {
    albums({1});
    MoviePlayerScene* scene = play({1}, 0);
    const engine::Size size = scene->getContentSize();
    // The distance the bars travel. Shown, the upper controls are at the screen's height and the
    // lower ones at 0; hidden, they are d further out, at height + d and -d.
    const float d = scene->getUiScale() * MoviePlayerScene::kBarHeight;
    seconds(0.5f);
    EXPECT_NEAR(scene->getTopControls()->getPositionY(), size.height, 0.01f);
    EXPECT_NEAR(scene->getBottomControls()->getPositionY(), 0.f, 0.01f);
    seconds(3.f);
    EXPECT_FALSE(scene->areControlsShown());
    EXPECT_NEAR(scene->getTopControls()->getPositionY(), size.height + d, 0.01f);
    EXPECT_FALSE(scene->getHomeControl()->isVisible());
    // Called back after a partial hide: the way back takes only the part already travelled.
    scene->showControls();
    // The controls get only 0.1 seconds to come in before they are sent back. Being fully out
    // again after 0.12 seconds shows that the return is shortened to match.
    seconds(0.1f);
    scene->hideControls();
    seconds(0.12f);
    EXPECT_NEAR(scene->getBottomControls()->getPositionY(), -d, 0.01f);
}

TEST_F(MovieTest, FailedSongsAreSkippedOrTakeTheVantelEditionHome) {
    albums({1, 2, 3});
    {
        MoviePlayerScene* scene = play({1, 2, 3}, 0);
        // A failed song moves on by two places like a finished one, from index 0 to 2. The second
        // failure finds no further song and ends at home.
        MoviePlayerProxy::sharedInstance()->deliverError();
        EXPECT_EQ(scene->getCurrentIndex(), 2);
        EXPECT_TRUE(host_.messages("vantel_movie_play_error").empty());
        MoviePlayerProxy::sharedInstance()->deliverError();
        EXPECT_TRUE(wentHome());
    }
    GameApplication app;
    // With this store key set, the first failure is enough: the index does not move, one message
    // is sent to the host, and the scene is marked to go home.
    app.setKey2Str("publishstore", "vantel");
    MoviePlayerScene* scene = play({1, 2, 3}, 0);
    MoviePlayerProxy::sharedInstance()->deliverError();
    EXPECT_EQ(scene->getCurrentIndex(), 0);
    EXPECT_TRUE(scene->isGoHomeOnEnter());
    EXPECT_EQ(host_.messages("vantel_movie_play_error").size(), 1u);
    EXPECT_TRUE(wentHome());
}

TEST_F(MovieTest, BackKeyAndHomeCountTheReturnAndLogTheirAction) {
    albums({1, 2});
    // Starting from 4 shows that leaving adds one to the stored count and does not set it anew.
    MoxGameProperty::sharedInstance()->setInt("play_movie_count", 4);
    play({1, 2}, 1);
    engine::input::backKey();
    EXPECT_TRUE(wentHome());
    EXPECT_EQ(host_.intProperty("play_movie_count"), 5);
    ASSERT_EQ(movieEvents().size(), 1u);
    EXPECT_NE(movieEvents()[0].find("movie_title=timestable_2"), std::string::npos);
    EXPECT_NE(movieEvents()[0].find("last_act=backbtn"), std::string::npos);
    // Leaving must also end the player on the host, exactly once, and clear the handler, so that
    // later reports do not reach a scene that is gone.
    EXPECT_EQ(host_.callsTo("MoviePlayerProxy.endMoviePlayer").size(), 1u);
    EXPECT_EQ(MoviePlayerProxy::sharedInstance()->getHandler(), nullptr);
}

TEST_F(MovieTest, StillPictureFillsTheHiddenLayerAndBrokenBytesLeaveItEmpty) {
    albums({1});
    MoviePlayerScene* scene = play({1}, 0);
    engine::Layer* still = scene->getStillLayer();
    EXPECT_FALSE(still->isVisible());
    std::vector<uint8_t> png;
    ASSERT_TRUE(
        engine::Image::fromPixels(4, 2, std::vector<uint8_t>(4 * 2 * 4, 200)).encodePng(png));
    MoviePlayerProxy::sharedInstance()->deliverScreenShot(png.data(), png.size());
    ASSERT_EQ(still->getChildrenCount(), 1u);
    const engine::Node* sprite = still->getChildren().at(0);
    // Width and height are scaled separately, so the 4 x 2 picture is stretched to the layer
    // without keeping its proportions.
    EXPECT_FLOAT_EQ(sprite->getContentSize().width * sprite->getScaleX(),
                    still->getContentSize().width);
    EXPECT_FLOAT_EQ(sprite->getContentSize().height * sprite->getScaleY(),
                    still->getContentSize().height);
    // Cut-off bytes replace the picture by nothing; the first playing report clears it too.
    MoviePlayerProxy::sharedInstance()->deliverScreenShot(png.data(), png.size() / 2);
    EXPECT_EQ(still->getChildrenCount(), 0u);
    MoviePlayerProxy::sharedInstance()->deliverScreenShot(png.data(), png.size());
    MoviePlayerProxy::sharedInstance()->deliverPlayingInfo(true, 250, 15500);
    EXPECT_EQ(still->getChildrenCount(), 0u);
}

}  // namespace
