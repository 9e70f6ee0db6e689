// The tracing game's rules driven by touches: catching up at a segment's start, following the
// front of the path, finishing segments, the window of finished lines and the end.
#include "tests/games/draw_fixture.h"

#include "engine/nodes/Label.h"

namespace draw_test {
namespace {

using engine::Vec2;

// Along y = 0 from x = -200: 80 points 5 apart, then 30 down from (200, 0).
const std::vector<Vec2> kLine = {{-200, 0}, {200, 0}, {200, -150}};
// Points of kLine's first segment.
Vec2 onLine(int index) {
    return Vec2(-200.f + 5.f * index, 0.f);
}
const Vec2 kAway(0.f, -200.f);  // on the drum, far from every test path

TEST_F(DrawGameTest, EntersWithTheFigureTheDrumAndTheInstructionBeforeTracing) {
    Game_Draw* game = Game_Draw::create(3);
    ASSERT_NE(game, nullptr);
    engine::Director::getInstance()->runWithScene(game);
    frames(2);
    EXPECT_EQ(game->getMainSceneFileName(), "game/game_02_draw/game_02_bg_02.ccbi");
    EXPECT_EQ(game->getDrawInfos().size(), 10u);
    EXPECT_EQ(game->getDrumCentre(), Vec2(270, 270));
    ASSERT_NE(game->getCanvasTexture(), nullptr);
    EXPECT_EQ(game->getCanvasTexture()->getPixelsWide(), 540);
    // Moved by (158, -20) from its place in the file.
    EXPECT_EQ(game->getDrawNode()->getPosition(), Vec2(572, 370));
    for (const char* sound : {"sound/game_02/game_02_effect_draw", "sound/game_02/game_02_effect_3",
                              "sound/game_number/3.", "sound/game_number/30."}) {
        EXPECT_TRUE(preloaded(sound)) << sound;
    }

    // Nothing is traced until the instruction has played and the guides are up.
    game_ = game;
    tap(game->getCurrentPath().front());
    EXPECT_FALSE(game->isDrawEnabled());
    EXPECT_FALSE(game->isSegmentStarted());
    EXPECT_FALSE(played("game_02_effect_3"));
    seconds(0.5f);
    EXPECT_TRUE(played("sound/game_02/game_02_effect_3"));
    EXPECT_FALSE(game->isDrawEnabled());
    seconds(1.0f);
    EXPECT_TRUE(game->isDrawEnabled());
    engine::Node* guide = PlioUtil::findFirstChildByTag(game->getNumbersShown(), "guide1_2");
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
}

TEST_F(DrawGameTest, AStrokeStartingUpToElevenPointsInCatchesUpWithOneSound) {
    struct Case {
        bool curve;
        int startAt;      // the path point pressed
        size_t caughtUp;  // points inked at once
    };
    // Straight points are 5 apart, so a square reaches 4 either way: pressing point k inks up
    // to k + 4, at most 11. Arc points are about 9.2 apart in height: 2 either way, at most 4.
    const Case cases[] = {{false, 0, 4},  {false, 7, 11}, {false, 15, 11},
                          {false, 16, 0}, {false, 40, 0}, {true, 0, 2},
                          {true, 4, 4},   {true, 6, 4},   {true, 7, 0}};
    for (const Case& c : cases) {
        if (c.curve) {
            writeFigure(3, {{0, 250}, {0, -190}}, 2, 2, true);
        } else {
            writeFigure(3, kLine);
        }
        Game_Draw* game = start(3);
        ASSERT_NE(game, nullptr);
        const std::deque<Vec2> path = game->getCurrentPath();
        audio_->clearCalls();
        press(path[size_t(c.startAt)]);
        EXPECT_TRUE(game->isSegmentStarted());
        EXPECT_EQ(path.size() - game->getDrawInfos()[0].points.size(), c.caughtUp)
            << c.curve << " " << c.startAt;
        EXPECT_EQ(drawSounds(false), c.caughtUp > 0 ? 1u : 0u) << c.startAt;
        EXPECT_EQ(drawSounds(true), 0u);
        release(path[size_t(c.startAt)]);
        engine::Director::getInstance()->reset();
    }
}

TEST_F(DrawGameTest, TheInstructionAndTheProductsFollowTheDisplayLanguage) {
    struct Case {
        const char* locale;
        const char* instruction;
        const char* product;
    };
    const Case cases[] = {
        {"ja", "sound/game_02/ja/game_02_effect_4.", "sound/game_number/ja/40."},
        {"ko", "sound/game_02/ko/game_02_effect_4.", "sound/game_number/ko/40."},
        {"en", "sound/game_02/game_02_effect_4.", "sound/game_number/40."},
    };
    for (const Case& c : cases) {
        host_.properties["custom_locale"] = bridge::HostValue::ofText(c.locale);
        audio_->clearCalls();
        writeFigure(4, kLine);
        ASSERT_NE(start(4), nullptr);
        EXPECT_TRUE(played(c.instruction)) << c.locale;
        EXPECT_TRUE(preloaded(c.product)) << c.locale;
        engine::Director::getInstance()->reset();
    }
}

TEST_F(DrawGameTest, InkFollowsTheFrontOfThePathAndLoopsTheSoundWhileTheFingerMoves) {
    writeFigure(3, kLine);
    Game_Draw* game = start(3);
    ASSERT_NE(game, nullptr);
    press(onLine(40));  // mid-way: nothing to catch up, the front is still point 0
    EXPECT_EQ(game->getCurrentPath().size(), 80u);

    // Short moves are queued as they are, even off the path, but ink needs the front's square.
    engine::input::moveTo(screenOf(Vec2(0, 4)));
    EXPECT_EQ(game->getPendingPoints().size(), 1u);
    frames(1);
    EXPECT_EQ(game->getCurrentPath().size(), 80u);
    // A long move is cut into steps and only those near the path are kept.
    engine::input::moveTo(screenOf(Vec2(0, 120)));
    for (const Vec2& q : game->getPendingPoints())
        EXPECT_LE(q.y, 20.f);
    frames(1);
    EXPECT_EQ(game->getCurrentPath().size(), 80u);
    release(Vec2(0, 120));

    // Back at the front, the stroke inks point after point and the loop starts once.
    audio_->clearCalls();
    press(onLine(2));  // started already: no catch-up, and point 0's square holds it
    EXPECT_EQ(game->getCurrentPath().size(), 79u);
    for (int k = 3; k <= 60; ++k)
        move(onLine(k));
    EXPECT_LT(game->getCurrentPath().size(), 25u);
    EXPECT_EQ(drawSounds(true), 1u);
    EXPECT_TRUE(game->isDrawSoundLooping());
    // The lift stops the loop and scratches once.
    audio_->clearCalls();
    release(onLine(60));
    EXPECT_FALSE(game->isDrawSoundLooping());
    EXPECT_EQ(drawSounds(false), 1u);
    EXPECT_EQ(audio_->countCalls("stopEffect"), 1u);
}

TEST_F(DrawGameTest, ASegmentIsFinishedOnceItsTailIsLeftWhereverTheNextPointIs) {
    struct Case {
        bool curve;
        std::vector<Vec2> anchors;
        size_t tail;
    };
    const Case cases[] = {
        {false, kLine, 12},
        {true, {{0, 250}, {0, -190}, {0, 250}}, 5},  // the right-hand arc of 48 points
    };
    for (const Case& c : cases) {
        writeFigure(5, c.anchors, 2, 2, c.curve);
        Game_Draw* game = start(5);
        ASSERT_NE(game, nullptr);
        tap(kAway);  // starts the segment
        while (game->getCurrentPath().size() > c.tail + 1)
            tapFront();
        tap(kAway);
        EXPECT_EQ(game->getSegmentIndex(), 0) << c.curve;
        EXPECT_EQ(game->getCurrentPath().size(), c.tail + 1);
        tapFront();
        EXPECT_EQ(game->getSegmentIndex(), 0);
        tap(kAway);  // anywhere at all
        EXPECT_EQ(game->getSegmentIndex(), 1) << c.curve;
        EXPECT_EQ(game->getDrawLineCount(), 1);
        EXPECT_FALSE(game->isDrawEnabled());
        engine::Director::getInstance()->reset();
    }
}

TEST_F(DrawGameTest, FinishingSegmentSevenOfTableEightShowsAndSays56) {
    Game_Draw* game = start(8);
    ASSERT_NE(game, nullptr);
    // Segment n (counted from 1) is index n - 1 and shows n × table.
    while (game->getSegmentIndex() < 6) {
        tap(kAway);
        while (game->isDrawEnabled())
            tapFront();
        seconds(0.5f);
        ASSERT_TRUE(game->isDrawEnabled());
    }
    audio_->clearCalls();
    tap(kAway);
    while (game->isDrawEnabled())
        tapFront();
    EXPECT_EQ(game->getSegmentIndex(), 7);
    EXPECT_EQ(game->getBalloonValue(), 56);
    EXPECT_EQ(game->getDrawLineCount(), 7);
    seconds(0.2f);
    EXPECT_TRUE(played("sound/game_number/56"));
    seconds(0.1f);
    engine::Node* balloon = PlioUtil::findFirstChildByTag(game, "balloon");
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->isVisible());
    auto* label = dynamic_cast<engine::Label*>(PlioUtil::findFirstChildByTag(balloon, "txtValue"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "56");
    // The finished line stays, the next segment's guides are up, its ink starts empty.
    EXPECT_TRUE(stepVisible(2));  // table 8 has five lines: index 6 is picture 2
    EXPECT_FALSE(game->isDrawEnabled());
    seconds(0.3f);
    EXPECT_TRUE(game->isDrawEnabled());
    EXPECT_FALSE(game->isSegmentStarted());
}

TEST_F(DrawGameTest, FinishedLinesSlideOutPatternNumSegmentsLater) {
    // Eight segments of 13 points: three pictures, two on screen at a time.
    std::vector<Vec2> anchors;
    for (int i = 0; i <= 8; ++i)
        anchors.emplace_back(-264.f + 66.f * i, 0.f);
    writeFigure(3, anchors, 3, 2);
    Game_Draw* game = start(3);
    ASSERT_NE(game, nullptr);
    struct Step {
        int startIndex;  // the segment now started
        std::vector<int> shown, hidden;
    };
    const Step steps[] = {
        {1, {1}, {2, 3}}, {2, {2}, {1, 3}},  // picture 1, the line of segment 0, goes
        {3, {3}, {1, 2}},                    // picture 2 goes
        {4, {1}, {2, 3}}, {5, {2}, {1, 3}},
        {6, {3}, {1, 2}}, {7, {1}, {2, 3}},  // picture 3, the line of segment 5, goes
    };
    for (const Step& step : steps) {
        finishShortSegment(kAway);
        ASSERT_EQ(game->getSegmentIndex(), step.startIndex);
        for (int picture : step.shown)
            EXPECT_TRUE(stepVisible(picture)) << step.startIndex << " " << picture;
        for (int picture : step.hidden)
            EXPECT_FALSE(stepVisible(picture)) << step.startIndex << " " << picture;
        seconds(0.5f);
    }
}

TEST_F(DrawGameTest, WithoutPictureTypesLinesAreNumberedBySegmentAndNoneGoesEarly) {
    std::vector<Vec2> anchors;
    for (int i = 0; i <= 4; ++i)
        anchors.emplace_back(-264.f + 66.f * i, 0.f);
    writeFigure(3, anchors, 0, 2);
    Game_Draw* game = start(3);
    ASSERT_NE(game, nullptr);
    finishShortSegment(kAway);
    EXPECT_TRUE(stepVisible(1));
    seconds(0.5f);
    finishShortSegment(kAway);
    seconds(0.5f);
    finishShortSegment(kAway);
    EXPECT_EQ(game->getSegmentIndex(), 3);
    EXPECT_FALSE(stepVisible(1));
    EXPECT_FALSE(stepVisible(2));
    EXPECT_TRUE(stepVisible(3));
}

TEST_F(DrawGameTest, TappingTheTablePictureReplaysTheInstructionAndNeverStartsAStroke) {
    writeFigure(3, kLine);
    Game_Draw* game = start(3);
    ASSERT_NE(game, nullptr);
    engine::Node* times = PlioUtil::findFirstChildByTag(game, "times");
    ASSERT_NE(times, nullptr);
    audio_->clearCalls();
    const engine::Size size = times->getContentSize();
    engine::input::tap(times->convertToWorldSpace(Vec2(size.width * 0.5f, size.height * 0.5f)));
    frames(1);
    EXPECT_EQ(audio_->countCalls("stopAllEffects"), 1u);
    EXPECT_TRUE(played("sound/game_02/game_02_effect_3"));
    EXPECT_FALSE(game->isTouching());
    EXPECT_FALSE(game->isSegmentStarted());
    EXPECT_EQ(game->getCurrentPath().size(), 80u);
}

TEST_F(DrawGameTest, TheLastSegmentEndsTheGameAndTheLiftStopsTheLoop) {
    writeFigure(3, {{-100, 0}, {-34, 0}, {100, 0}});  // 13 points, then 26
    Game_Draw* game = start(3);
    ASSERT_NE(game, nullptr);
    finishShortSegment(kAway);
    seconds(0.5f);
    // The last segment with the finger down: the loop runs when the segment is finished.
    press(Vec2(-34, 0));
    float x = -34.f;
    while (game->getCurrentPath().size() > 12u && x < 100.f) {
        x += 4.f;
        move(Vec2(x, 0));
    }
    EXPECT_TRUE(game->isDrawSoundLooping());
    EXPECT_FALSE(game->isDrawEnded());
    move(Vec2(x + 1.f, 3.f));  // a short move is traced wherever it is
    EXPECT_TRUE(game->isDrawEnded());
    EXPECT_EQ(game->getDrawLineCount(), 2);
    release(Vec2(x + 1.f, 3.f));
    EXPECT_FALSE(game->isDrawSoundLooping());
    EXPECT_EQ(audio_->activeEffectCount(), 0u);

    // Further touches do nothing; a second later the game ends with its one event.
    tap(Vec2(32, 0));
    EXPECT_FALSE(game->isLogSent());
    seconds(1.0f);
    EXPECT_TRUE(game->isLogSent());
    const auto sent = host_.callsTo("MoxGameWebLog.sendLog");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args[0].text(), "game_draw");
    std::vector<std::string> pairs;
    for (const fakehost::HostCall& call : host_.callsTo("MoxGameWebLog.addLogArgs"))
        pairs.push_back(call.args[0].text() + "=" + call.args[1].text());
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0], "times=3");
    EXPECT_EQ(pairs[2], "draw_line=2");
    EXPECT_EQ(pairs[3], "last_act=normal");
}

}  // namespace
}  // namespace draw_test

namespace draw_test {
namespace {

TEST_F(DrawGameTest, WithoutAFigureEveryPointIsIgnoredAndTheGameWaitsForTheMenu) {
    figures_.write("config/draw_6.txt", "{\"position\": [{\"x\": 0, \"y\": \"0\"}]}");
    testing_support::LogCapture log;
    Game_Draw* game = start(6);
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(log.contains("config/draw_6.txt"));
    EXPECT_TRUE(game->getDrawInfos().empty());
    tap(Vec2(0, 0));
    engine::input::pressAt(screenOf(Vec2(-100, 0)));
    for (int i = 0; i < 20; ++i)
        move(Vec2(-100.f + 10.f * i, 0));
    release(Vec2(100, 0));
    seconds(2.f);
    EXPECT_EQ(game->getSegmentIndex(), 0);
    EXPECT_EQ(game->getDrawLineCount(), 0);
    EXPECT_FALSE(game->isDrawEnded());
    EXPECT_FALSE(game->isLogSent());
}

}  // namespace
}  // namespace draw_test
