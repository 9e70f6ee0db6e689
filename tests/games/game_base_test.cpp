// What every game does through its base, played with the bubble game: the menu by table and
// its two forms, the end with its overlay and cheer, navigation, the one analytics event, the
// sound-locale folders, letterboxing and the "pop" decorations.
#include "tests/games/games_fixture.h"

#include <regex>

#include "Classes/app/GameApplication.h"
#include "Classes/framework/PlioCommand.h"
#include "engine/director/Transition.h"
#include "engine/input/InputInjector.h"
#include "engine/nodes/LayerColor.h"
#include "engine/scene/TimelineManager.h"

namespace {

using namespace games_test;

// Plays the bubble game through the behaviour it shares with other games, with simulated time and
// recorded sounds and events in place of real ones. A test typically starts a table, sends a
// command, click or key, lets some seconds pass and then looks at the running scene, the menu
// nodes and the recorded calls. Order matters throughout: host properties, language and store are
// set before the game is created, and recorded calls are cleared just before the action under
// test. Menu nodes must be looked up again after a game's end, because the menu is rebuilt there.
class GameBaseTest : public GamesTest {
protected:
    // Ends the game by command, without playing it to its finish, so the click count in the event
    // stays 0.
    void end(GameBase* game) { game->runPlioCommand(PlioCommand::create("gameend")); }
    engine::Node* menuNode(GameBase* game, const char* tag) {
        engine::Node* menu = find(game, GameBase::kMenuTag);
        return menu ? find(menu, tag) : nullptr;
    }
    template <class T>
    T* sceneAfterSeconds(float s) {
        // The cast gives null when another kind of scene is running, including a transition that
        // has not finished, so the time passed in must cover the whole change of scene.
        seconds(s);
        return dynamic_cast<T*>(running());
    }
};

TEST_F(GameBaseTest, CreateGameByKindAndTable) {
    GameBase* game = GameBase::createGame(GameKind::Bubble, 4);
    ASSERT_NE(dynamic_cast<Game_Bubble*>(game), nullptr);
    EXPECT_EQ(game->getGameKind(), GameKind::Bubble);
    EXPECT_EQ(game->getTableNumber(), 4);
    EXPECT_EQ(game->getMainSceneFileName(), "game/game_01_bubble/game_01_bg_01.ccbi");
    EXPECT_EQ(GameBase::createGame(GameKind::Bubble, 5)->getMainSceneFileName(),
              "game/game_01_bubble/game_01_bg_02.ccbi");
    // The end overlay is one of two files, and either is accepted here.
    EXPECT_TRUE(std::regex_match(game->getGameEndSceneFile(),
                                 std::regex("game/gameend/(01/01|02/02)_2\\.ccbi")));
    // An unknown kind or a table outside 2 to 9 gives null instead of a game; 1 and 10 are the
    // values just past both ends.
    for (int kind : {0, 4, -1})
        EXPECT_EQ(GameBase::createGame(kind, 4), nullptr) << kind;
    for (int table : {1, 10})
        EXPECT_EQ(GameBase::createGame(GameKind::Bubble, table), nullptr) << table;
}

TEST_F(GameBaseTest, MainMenuStartsTheTableOfTheClickedPanel) {
    MainScene* menu = run();
    PlioCommandSet* set =
        PlioCommandSet::createFromPlioCommandText("@playbubble(7);", nullptr, nullptr);
    // Cleared after the menu has started, so the list below holds nothing but the click's own
    // sound.
    audio_->clearCalls();
    menu->onClickEvent(nullptr, set->at(0), nullptr);
    EXPECT_EQ(played(), (std::vector<std::string>{"sound/main/main_sound_btn.ogg"}));
    auto* game = sceneAfterSeconds<Game_Bubble>(0.5f);
    ASSERT_NE(game, nullptr);
    // The command's argument is not the table number itself: 7 leads to table 5.
    EXPECT_EQ(game->getTableNumber(), 5);
}

TEST_F(GameBaseTest, MenuShowsTheArrowsOfTheTableAndFadesThemIn) {
    const struct {
        int table;
        bool left, right;
    } cases[] = {{2, false, true}, {5, true, true}, {9, true, false}};
    // Tables 2 and 9 are the two ends of the range, where one arrow has nowhere to go and is
    // hidden; 5 has neighbours on both sides.
    for (const auto& c : cases) {
        GameBase* game = bubbles(c.table);
        ASSERT_NE(menuNode(game, "homeBtn"), nullptr);
        engine::Node* left = menuNode(game, "leftArrow");
        engine::Node* right = menuNode(game, "rightArrow");
        EXPECT_EQ(left->isVisible(), c.left) << c.table;
        EXPECT_EQ(right->isVisible(), c.right) << c.table;
        EXPECT_EQ(menuNode(game, "bigRightArrow")->isVisible(), c.right) << c.table;
        EXPECT_TRUE(menuNode(game, "next_prev_menu_on_play")->isVisible());
        EXPECT_FALSE(menuNode(game, "next_prev_menu_on_end")->isVisible());
        // Opacity is read before any further time passes, while the fade has barely begun; after
        // 1.1 seconds it must be complete. The fade also runs on a hidden arrow, so the check
        // needs no exception for tables 2 and 9.
        EXPECT_LT(right->getOpacity(), 20) << c.table;
        seconds(1.1f);
        EXPECT_EQ(left->getOpacity(), 255) << c.table;
        // 0 stands for "no such table", which cannot be mistaken for a real one since tables begin
        // at 2.
        EXPECT_EQ(game->getPrevTable(), c.left ? c.table - 1 : 0);
        EXPECT_EQ(game->getNextTable(), c.right ? c.table + 1 : 0);
    }
}

TEST_F(GameBaseTest, GameEndDimsShowsTheOverlayCheersAndSendsTheEvent) {
    host_.now = 5000.0;
    GameBase* game = bubbles(5);
    seconds(0.5f);
    // The play time comes from the host's clock, not from the simulated seconds: 5012.34 − 5000 =
    // 12.34, sent with one decimal as 12.3.
    host_.now = 5012.34;
    audio_->clearCalls();
    // Counted before the end so that only the growth is checked. The old menu leaves as the new
    // one arrives, which is why three added nodes raise the count by 2.
    const size_t before = game->getChildrenCount();
    end(game);

    engine::RefVector<engine::LayerColor> layers;
    PlioUtil::findAllChildsByClass(game, layers, 1, false);
    int dimming = 0;
    for (engine::LayerColor* layer : layers)
        dimming += layer->getOpacity() == 90 && layer->getColor() == engine::Color3B(0, 0, 0);
    EXPECT_EQ(dimming, 1);
    // The dimming layer, the overlay's holder and the menu built anew.
    EXPECT_EQ(game->getChildrenCount(), before + 2);
    EXPECT_TRUE(menuNode(game, "next_prev_menu_on_end")->isVisible());
    EXPECT_FALSE(menuNode(game, "next_prev_menu_on_play")->isVisible());
    // Fetched after the end, since a pointer taken earlier would belong to the menu that was
    // replaced.
    engine::Node* big = menuNode(game, "bigRightArrow");
    EXPECT_LT(big->getOpacity(), 20);
    ASSERT_EQ(played().size(), 1u);
    EXPECT_TRUE(
        std::regex_match(played()[0], std::regex("sound/game_end/game_end_effect[1-4]\\.ogg")));
    EXPECT_EQ(gameEvents(), (std::vector<std::string>{"game_bubble times=5 play_time=12.3 "
                                                      "click_bubble=0 last_act=normal"}));
    seconds(1.1f);
    EXPECT_EQ(big->getOpacity(), 255);

    // A second end changes nothing; leaving by the big arrow sends no second event.
    end(game);
    EXPECT_EQ(played().size(), 1u);
    game->onClickNextGameBtn(big);
    EXPECT_EQ(played().back(), "sound/main/main_sound_btn.ogg");
    EXPECT_EQ(gameEvents().size(), 1u);
    // One frame is enough for the slide to become the running scene; table 6 itself takes over
    // once the slide is done.
    frames(1);
    EXPECT_NE(dynamic_cast<engine::TransitionSlideInR*>(running()), nullptr);
    auto* next = sceneAfterSeconds<Game_Bubble>(0.8f);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getTableNumber(), 6);
}

TEST_F(GameBaseTest, OnlyTheFirstWayOutIsReportedAndBackIsNotHome) {
    const struct {
        const char* way;
        const char* lastAct;
    } cases[] = {{"back", "backbtn"}, {"home", "home"}, {"prev", "prev"}, {"next", "next"}};
    for (const auto& c : cases) {
        // The host keeps its record between rounds, so without this the count of one event would
        // fail from the second round on.
        host_.clearCalls();
        GameBase* game = bubbles(5);
        const std::string way = c.way;
        // Back and home both lead to the main menu, but the event tells them apart as "backbtn"
        // and "home".
        if (way == "back") engine::input::backKey();
        if (way == "home") game->onClickHomeSceneBtn(nullptr);
        if (way == "prev") game->onClickPrevGameBtn(nullptr);
        if (way == "next") game->onClickNextGameBtn(nullptr);
        // Whatever follows while the scene goes is not another play's end.
        game->onClickHomeSceneBtn(nullptr);
        game->sendLog("home");
        ASSERT_EQ(gameEvents().size(), 1u) << way;
        EXPECT_NE(gameEvents()[0].find("last_act=" + std::string(c.lastAct)), std::string::npos)
            << gameEvents()[0];
        seconds(0.8f);
        // The extra home click above must not change the destination either: prev and next still
        // arrive at tables 4 and 6.
        if (way == "prev" || way == "next") {
            auto* other = dynamic_cast<Game_Bubble*>(running());
            ASSERT_NE(other, nullptr) << way;
            EXPECT_EQ(other->getTableNumber(), way == "prev" ? 4 : 6);
        } else {
            EXPECT_NE(dynamic_cast<MainScene*>(running()), nullptr) << way;
        }
    }
}

TEST_F(GameBaseTest, LastTableGoesHomeByItselfFiveSecondsAfterItsEnd) {
    GameBase* game = bubbles(9);
    end(game);
    // Drops the cheer of the end, so that the empty list below proves the automatic way home makes
    // no click sound.
    audio_->clearCalls();
    seconds(4.9f);
    EXPECT_EQ(running(), game);
    // 4.9 + 0.2 = 5.1 seconds, just past the limit: the transition has begun but the menu is not
    // there yet, which takes the next half second.
    seconds(0.2f);
    EXPECT_NE(dynamic_cast<engine::TransitionScene*>(running()), nullptr);
    EXPECT_TRUE(played().empty());
    EXPECT_NE(sceneAfterSeconds<MainScene>(0.5f), nullptr);
    // Table 8 has somewhere to go: it waits for the child.
    GameBase* eight = bubbles(8);
    end(eight);
    seconds(6.f);
    EXPECT_EQ(running(), eight);
}

TEST_F(GameBaseTest, EndCheerCountFollowsTheLanguageAndItsFolderTheDisplayLanguage) {
    const struct {
        const char* language;
        const char* cmsId;
        const char* locale;  // "" leaves custom_locale unset
        const char* pattern;
    } cases[] = {
        {"ko", "google", "en", "sound/game_end/game_end_effect[1-3]\\.ogg"},
        {"ko", "google", "", "sound/game_end/ko/game_end_effect[1-3]\\.ogg"},
        {"en", "google", "ja", "sound/game_end/ja/game_end_effect[1-4]\\.ogg"},
        {"en", "cn_xiaomi", "ko", "sound/game_end/game_end_effect[1-4]\\.ogg"},
        {"en", "cn_baidu", "zh", "sound/game_end/zh/game_end_effect[1-4]\\.ogg"},
    };
    for (const auto& c : cases) {
        std::set<std::string> heard;
        // The cheer is picked at random, so one play proves little. Twelve plays must all match
        // the pattern and give at least two different files, which a fixed choice would not.
        for (int play = 0; play < 12; ++play) {
            PlioUtil::setCurrentLanguageCode(c.language);
            LocalUtil::setAppCMSId(c.cmsId);
            // Properties outlive a game, so the locale of an earlier play is removed before the
            // row's own is set. With none set, the folder falls back to the language, as the
            // second row shows with "ko".
            host_.properties.erase("custom_locale");
            if (*c.locale) property("custom_locale", c.locale);
            GameBase* game = bubbles(3);
            audio_->clearCalls();
            end(game);
            ASSERT_EQ(played().size(), 1u);
            EXPECT_TRUE(std::regex_match(played()[0], std::regex(c.pattern))) << played()[0];
            heard.insert(played()[0]);
        }
        EXPECT_GT(heard.size(), 1u) << c.pattern;
    }
}

TEST_F(GameBaseTest, LetterboxScalesTheBackgroundAndPlacesTheMenuAtTheEdgesInsideTheBars) {
    host_.properties["isShowLetterBox"] = bridge::HostValue::ofBool(true);
    host_.properties["widthOrigin"] = bridge::HostValue::ofInt(2960);
    host_.properties["widthLetterBox"] = bridge::HostValue::ofInt(200);
    GameBase* game = bubbles(4);
    engine::Node* root = game->getMainRootNode();
    ASSERT_NE(root, nullptr);
    // The bar's width counts on both sides: 2960 − 2 · 200 = 2560, and 2560 / 1024 = 2.5. The
    // background is then 768 · 2.5 = 1920 high and is centred vertically in the frame.
    const float s = (2960.f - 400.f) / 1024.f;
    EXPECT_FLOAT_EQ(root->getScale(), s);
    const float frameHeight = engine::Director::getInstance()->getFrameSize().height;
    EXPECT_FLOAT_EQ(root->getPositionY(), (frameHeight - 768.f * s) / 2.f);

    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const float g = win.width / 1024.f;
    const float o = win.width / 2.f - win.height;
    engine::Node* left = menuNode(game, "leftArrow");
    engine::Node* home = menuNode(game, "homeBtn");
    engine::Node* big = menuNode(game, "bigRightArrow");
    EXPECT_FLOAT_EQ(left->getScale(), g);
    EXPECT_FLOAT_EQ(big->getScale(), 1.f);
    // Each button where the letterbox formula puts it, unless that leaves it partly under a
    // bar or past the window's edge: then it is moved just inside the visible area.
    const engine::Rect visible = GameBase::visibleArea();
    EXPECT_GT(visible.minX(), 0.f);
    // Buttons hang under parents of their own, so two opposite corners are converted to world
    // space before they can be compared with the visible area. This holds as long as no parent is
    // rotated.
    auto worldBox = [](engine::Node* node) {
        const engine::Rect box = node->getBoundingBox();
        const engine::Vec2 low = node->getParent()->convertToWorldSpace(box.origin);
        const engine::Vec2 high = node->getParent()->convertToWorldSpace(
            box.origin + engine::Vec2(box.size.width, box.size.height));
        return engine::Rect(low.x, low.y, high.x - low.x, high.y - low.y);
    };
    // The 0.01 absorbs rounding, since a button moved to the edge touches it exactly.
    auto inside = [&](const engine::Rect& box) {
        return box.minX() >= visible.minX() - 0.01f && box.maxX() <= visible.maxX() + 0.01f &&
               box.minY() >= visible.minY() - 0.01f && box.maxY() <= visible.maxY() + 0.01f;
    };
    const struct {
        const char* name;
        engine::Node* node;
        engine::Vec2 formula;
    } buttons[] = {
        {"leftArrow", left, {o + 2.f * g * left->getContentSize().width, left->getPositionY()}},
        {"homeBtn",
         home,
         {o + 2.f * g * home->getContentSize().width - g * left->getContentSize().width,
          win.height - 0.7f * g * home->getContentSize().height}},
        {"bigRightArrow",
         big,
         {-o - 0.5f * g * big->getContentSize().width, 0.4f * g * big->getContentSize().height}},
    };
    int moved = 0;
    for (const auto& b : buttons) {
        const engine::Vec2 placed = b.node->getPosition();
        EXPECT_TRUE(inside(worldBox(b.node))) << b.name;
        // The button is put at the formula's place just to measure whether it would fit there,
        // then returned to where the game had placed it. If it fits, the game must have used the
        // formula unchanged; if not, it counts as moved.
        b.node->setPosition(b.formula);
        if (inside(worldBox(b.node))) {
            EXPECT_FLOAT_EQ(placed.x, b.formula.x) << b.name;
            EXPECT_FLOAT_EQ(placed.y, b.formula.y) << b.name;
        } else {
            ++moved;
        }
        b.node->setPosition(placed);
    }
    EXPECT_GT(moved, 0) << "this screen is meant to show the move";

    // Broken widths are logged and leave the layout mode's placement.
    host_.properties["widthLetterBox"] = bridge::HostValue::ofInt(2000);
    GameBase* broken = bubbles(4);
    EXPECT_FLOAT_EQ(broken->getMainRootNode()->getScale(), win.width / 1024.f);
}

TEST_F(GameBaseTest, OrbeoShiftsTheButtonsInward) {
    GameBase* plain = bubbles(5);
    // Positions are copied as values while the plain game is still running, because the next game
    // brings a menu of its own.
    const engine::Vec2 home = menuNode(plain, "homeBtn")->getPosition();
    const engine::Vec2 left = menuNode(plain, "leftArrow")->getPosition();
    const engine::Vec2 right = menuNode(plain, "rightArrow")->getPosition();
    GameApplication app;
    app.setKey2Str("publishstore", "orbeo");
    GameBase* orbeo = bubbles(5);
    EXPECT_EQ(menuNode(orbeo, "homeBtn")->getPosition(), home + engine::Vec2(30.f, -30.f));
    EXPECT_EQ(menuNode(orbeo, "leftArrow")->getPosition(), left + engine::Vec2(30.f, 0.f));
    EXPECT_EQ(menuNode(orbeo, "rightArrow")->getPosition(), right + engine::Vec2(-30.f, 0.f));
}

TEST_F(GameBaseTest, MenuSelectorsResolveOnlyForTheScene) {
    GameBase* game = bubbles(5);
    for (const char* name : {"onClickHomeSceneBtn", "onClickPrevGameBtn", "onClickNextGameBtn"}) {
        // A selector needs both a known name and the game itself as target; with a null target
        // even a known name gives an empty handler.
        EXPECT_TRUE(static_cast<bool>(game->onResolveMenuSelector(game, name, nullptr))) << name;
        EXPECT_FALSE(static_cast<bool>(game->onResolveMenuSelector(nullptr, name, nullptr)));
    }
    EXPECT_FALSE(static_cast<bool>(game->onResolveMenuSelector(game, "onClickOther", nullptr)));
}

TEST_F(GameBaseTest, PopDecorationsAnswerTheirFirstTouchOnly) {
    GameBase* game = bubbles(4);
    // The background's stars were made touchable when the file was read.
    engine::Node* star = find(game->getMainRootNode(), "pop");
    ASSERT_NE(star, nullptr);
    EXPECT_TRUE(star->hasStringTag(PlioScene::kTouchableTag));
    auto* timelines = dynamic_cast<engine::TimelineManager*>(star->getUserObject());
    ASSERT_NE(timelines, nullptr);
    // A real tap at the star's centre, so hit testing and the touchable tag take part, unlike the
    // direct calls further down.
    engine::input::tap(star->convertToWorldSpace(PlioUtil::getCenterOfContentSize(star)));
    EXPECT_EQ(timelines->getRunningTimelineName(), "pop");
    EXPECT_FALSE(star->hasStringTag(PlioScene::kTouchableTag));

    // A timeline file without "pop" only stops answering; a plain node leaves.
    engine::RefPtr<engine::Node> effect = game->loadSceneFile("game/effect/01/01_effect.ccbi");
    // The references held here keep both nodes alive after they leave the scene, so the parent of
    // the removed one can still be read.
    engine::RefPtr<engine::Node> plain = engine::Node::create();
    game->addChild(effect.get());
    game->addChild(plain.get());
    for (engine::Node* node : {effect.get(), plain.get()}) {
        // The tag is set by hand so that its removal can be observed.
        node->addStringTag(PlioScene::kTouchableTag);
        game->onTouchDownEvent(node, PlioCommand::create("POP"), nullptr);
        EXPECT_FALSE(node->hasStringTag(PlioScene::kTouchableTag));
    }
    EXPECT_EQ(effect->getParent(), game);
    EXPECT_EQ(plain->getParent(), nullptr);
}

}  // namespace
