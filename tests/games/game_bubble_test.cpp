// The bubble game in a running scene: its pools, the launcher's pace, the digit pictures, where
// a bubble starts, popping with its voice, the way back to the pools and a whole play.
#include "tests/games/games_fixture.h"

#include <algorithm>
#include <regex>

#include "Classes/app/GameApplication.h"
#include "Classes/framework/PlioCommand.h"
#include "engine/base/Value.h"
#include "engine/nodes/Sprite.h"
#include "engine/scene/TimelineManager.h"

namespace {

using namespace games_test;

// Runs the bubble game in a live scene and checks what a player would see and hear and what gets
// counted. Where a test needs certain plan entries out, it takes the launcher off the scheduler
// and ticks it by hand through launchUntil, so no scene time passes meanwhile. bubbleOf then finds
// the bubble of one entry and pop sends it the touch, after which seconds() lets the rise, the
// burst and the return to the pools run. The whole-play test leaves the scheduled launcher alone
// and plays to the end.
class BubbleTest : public GamesTest {
protected:
    // Drives the launcher by hand, one 0.6 s tick at a time, until `count` bubbles are out.
    void launchUntil(Game_Bubble* game, int count) {
        // The scheduled launcher has to stop first: left running, it would add launches during
        // later seconds() calls and upset the counts being compared.
        game->unschedule(Game_Bubble::kLauncherKey);
        // The 400 ticks only bound the loop. A default plan has at most 12 numbers and 24 fillers,
        // and with no more than 1.2 s (two ticks) between launches its 36 bubbles need about 72
        // ticks.
        for (int tick = 0; tick < 400 && game->getCreatedCount() < count; ++tick)
            game->onBubbleCreate(0.6f);
        ASSERT_EQ(game->getCreatedCount(), count);
    }
    // The launched bubble of plan entry e, or none.
    engine::Node* bubbleOf(Game_Bubble* game, int e) {
        for (engine::Node* node : game->getBubbleLayer()->getChildren()) {
            auto* index =
                dynamic_cast<engine::Integer*>(node->getUserObject(Game_Bubble::kInfoKey));
            // Bubbles resting in the pool are hidden, so the visibility check leaves them out. The
            // entry's index is the key because a value would not do: fillers share the value 0.
            if (index && index->value() == e && node->isVisible()) return node;
        }
        return nullptr;
    }
    static int entryOf(Game_Bubble* game, int value) {
        const auto& plan = game->getBubbleInfos();
        // The products of one table all differ, so the first match is the only one. Asking for 0
        // would find a filler.
        for (size_t e = 0; e < plan.size(); ++e)
            if (plan[e].value == value) return static_cast<int>(e);
        return -1;
    }
    // Hands the touch-down command stored on the bubble straight to the game with a null touch, so
    // the bubble need not be under any point of the screen. The bubble itself must not be null.
    void pop(Game_Bubble* game, engine::Node* bubble) {
        auto* command =
            dynamic_cast<PlioCommand*>(bubble->getUserObject(PlioScene::kOnTouchDownKey));
        ASSERT_NE(command, nullptr);
        game->onTouchDownEvent(bubble, command, nullptr);
    }
};

TEST_F(BubbleTest, EnteringFillsBothPoolsBehindTheMusic) {
    Game_Bubble* game = bubbles(6);
    const size_t planned = game->getBubbleInfos().size();
    // The pool is filled in advance with one bubble for each plan entry, and the two frames run
    // since the start are too short for a launch to take one out.
    EXPECT_EQ(game->getBubblePoolSize(), planned);
    EXPECT_EQ(game->getEffectPoolSize(), 8u);
    engine::Node* root = game->getMainRootNode();
    ASSERT_EQ(game->getBubbleLayer()->getParent(), root);
    ASSERT_EQ(game->getEffectLayer()->getParent(), root);
    // Effects draw above bubbles.
    const auto& children = root->getChildren();
    // The place in the child list stands for the drawing order. A layer missing from the list
    // would come out as the list's size, which the parent checks above rule out.
    auto place = [&](engine::Node* layer) {
        return std::find(children.begin(), children.end(), layer) - children.begin();
    };
    EXPECT_LT(place(game->getBubbleLayer()), place(game->getEffectLayer()));
    EXPECT_EQ(game->getBubbleLayer()->getChildrenCount(), planned);
    for (engine::Node* bubble : game->getBubbleLayer()->getChildren()) {
        EXPECT_FALSE(bubble->isVisible());
        EXPECT_TRUE(bubble->hasStringTag(Game_Bubble::kBubbleTag));
    }
    EXPECT_EQ(audio_->musicState(), engine::SilentAudioEngine::MusicState::Playing);
    EXPECT_NE(audio_->musicPath().find("sound/game_01/game_01_bgm.ogg"), std::string::npos);
    EXPECT_TRUE(audio_->musicLoops());
}

TEST_F(BubbleTest, FirstLaunchOnTheSecondTickAndNeverTwoInOneTick) {
    Game_Bubble* game = bubbles(3);
    game->unschedule(Game_Bubble::kLauncherKey);
    game->onBubbleCreate(0.6f);
    EXPECT_EQ(game->getCreatedCount(), 0);
    game->onBubbleCreate(0.6f);
    EXPECT_EQ(game->getCreatedCount(), 1);
    // Two ticks make 1.2 s and 0.2 s is left, so the first launch costs 1.0 s and the remainder
    // carries over instead of being reset to zero.
    EXPECT_NEAR(game->getSpawnElapsed(), 0.2f, 1e-5);
    EXPECT_GE(game->getSpawnDelay(), 0.5f);
    EXPECT_LE(game->getSpawnDelay(), 1.2f);
    // A long stall still launches one bubble per tick.
    game->onBubbleCreate(5.f);
    // After the 5 s tick at least 5.2 − 1.2 = 4.0 s are still saved up, more than the longest
    // delay, so even a tick of zero length launches the third bubble.
    game->onBubbleCreate(0.f);
    EXPECT_EQ(game->getCreatedCount(), 3);
    // Nothing was popped, yet the count is 3: a launch adds to the click count as well.
    EXPECT_EQ(game->getBubbleClickCount(), 3);
}

TEST_F(BubbleTest, DelaysAndPaceOfBothEditions) {
    Game_Bubble* game = bubbles(3);
    for (int i = 0; i < 60; ++i) {
        const float d = game->getBubbleDelayTime();
        EXPECT_GE(d, 0.5f);
        EXPECT_LE(d, 1.2f);
    }
    GameApplication app;
    // The store must be set before the second game is created, because the plan built for that
    // game already depends on it: it opens with a filler.
    app.setKey2Str("publishstore", "vantel");
    Game_Bubble* vantel = bubbles(3);
    EXPECT_FALSE(vantel->getBubbleInfos().front().isNumber());
    for (int i = 0; i < 60; ++i) {
        const float d = vantel->getBubbleDelayTime();
        EXPECT_GE(d, 0.9f);
        EXPECT_LE(d, 1.3f);
    }
}

TEST_F(BubbleTest, DigitsFromTheUnitsUpAndFillersKeepTheirLaunchCharacter) {
    Game_Bubble* game = bubbles(9);
    ASSERT_EQ(game->getMultiplierLimit(), 13);
    const int last = entryOf(game, 108);
    ASSERT_GE(last, 0);
    // Launching by hand lets no scene time pass, so no rise can end and the bubbles from entry 0
    // up to 108's are all still visible when the loop looks for them.
    launchUntil(game, last + 1);
    int numbers = 0, fillers = 0;
    for (int e = 0; e <= last; ++e) {
        const BubbleItemData& item = game->getBubbleInfos()[e];
        engine::Node* bubble = bubbleOf(game, e);
        ASSERT_NE(bubble, nullptr) << e;
        engine::Node* placeholder = find(bubble, "placeholder");
        ASSERT_EQ(placeholder->getChildrenCount(), 1u) << e;
        if (item.isNumber()) {
            ++numbers;
            EXPECT_EQ(item.charIndex, 0);
            int rest = item.value;
            // value1 is the units digit. For 108 the loop expects 8 while rest is 108, then 0
            // while it is 10, then 1.
            for (int j = 1; j <= item.digitCount; ++j, rest /= 10) {
                auto* digit =
                    dynamic_cast<engine::Sprite*>(find(bubble, strutil::format("value%d", j)));
                ASSERT_NE(digit, nullptr) << item.value << " value" << j;
                // Textures are compared by pointer: the cache gives the same object for the same
                // file, so equal pointers mean the same picture.
                EXPECT_EQ(digit->getTexture(),
                          picture(strutil::format("game/game_01_bubble/img/%d.png", rest % 10)))
                    << item.value << " value" << j;
            }
            // The tag after the last digit must find nothing, which catches a leading zero or a
            // digit left over.
            EXPECT_EQ(find(bubble, strutil::format("value%d", item.digitCount + 1)), nullptr);
        } else {
            ++fillers;
            // A fresh plan holds 0 here; the launch replaces it with a character from 1 to 20.
            ASSERT_GE(item.charIndex, 1);
            ASSERT_LE(item.charIndex, 20);
            auto* face = dynamic_cast<engine::Sprite*>(placeholder->getChildren().at(0));
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->getTexture(),
                      picture(strutil::format("game/game_01_bubble/img/bubble_char_%d.png",
                                              item.charIndex)));
        }
        // It starts below the screen, its size drawn from 0.6 to 1.
        const float s = bubble->getScale();
        EXPECT_GE(s, 0.6f);
        EXPECT_LE(s, 1.f);
    }
    // Table 9 with limit 13 gives the 12 products 9 to 108, with one or two fillers in each of the
    // 11 gaps between them. The fillers after 108 lie beyond the loop.
    EXPECT_EQ(numbers, 12);
    EXPECT_GE(fillers, 11);
    // 108's three digits read 8, 0, 1 from the units up.
    engine::Node* big = bubbleOf(game, last);
    EXPECT_EQ(dynamic_cast<engine::Sprite*>(find(big, "value3"))->getTexture(),
              picture("game/game_01_bubble/img/1.png"));
}

TEST_F(BubbleTest, ABubbleStartsBelowTheScreenAndLeavesAboveIt) {
    Game_Bubble* game = bubbles(4);
    launchUntil(game, 1);
    engine::Node* bubble = bubbleOf(game, 0);
    ASSERT_NE(bubble, nullptr);
    const float y = game->getMainRootNode()->getPositionY();
    // Subtracting the root's y cancels its offset and leaves 250 times the scale: 150 units down
    // for the smallest bubble, 250 for a full-sized one.
    EXPECT_FLOAT_EQ(bubble->getPositionY(), -y - 250.f * bubble->getScale());
    EXPECT_GE(bubble->getPositionX(), 100.f - 35.f);
    EXPECT_LE(bubble->getPositionX(), 824.f + 35.f);
    // Counted after the launch and with the launcher stopped, so this one bubble is the only
    // change the pool can see.
    const size_t idle = game->getBubblePoolSize();
    seconds(1.5f);
    EXPECT_GT(bubble->getPositionY(), 0.f);
    seconds(2.f);
    // The rise is over: hidden and back in the pool at once.
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_EQ(game->getBubblePoolSize(), idle + 1);
}

TEST_F(BubbleTest, PoppingStopsTheBubbleSpeaksItsNumberAndReturnsItLater) {
    const struct {
        const char* locale;
        const char* folder;
    } cases[] = {{"", "sound/game_number/"}, {"ko", "sound/game_number/ko/"}};
    for (const auto& c : cases) {
        // Host properties outlast a round, so the last locale is removed before the next game is
        // created.
        host_.properties.erase("custom_locale");
        if (*c.locale) property("custom_locale", c.locale);
        Game_Bubble* game = bubbles(7);
        // 14 comes after 7 and one or two fillers, so it is entry 2 or 3.
        const int e = entryOf(game, 14);
        launchUntil(game, e + 1);
        // The bubble has to be rising already, or standing still after the pop would prove
        // nothing.
        seconds(0.5f);
        engine::Node* bubble = bubbleOf(game, e);
        ASSERT_NE(bubble, nullptr);
        const int clicks = game->getBubbleClickCount();
        const size_t idleEffects = game->getEffectPoolSize();
        const size_t idleBubbles = game->getBubblePoolSize();
        // Empties the call log so that the two sounds expected below, the burst and then the
        // voice, can only come from the pop.
        audio_->clearCalls();
        pop(game, bubble);

        ASSERT_EQ(played().size(), 2u) << c.locale;
        EXPECT_TRUE(std::regex_match(
            played()[0], std::regex("sound/game_01/game_01_effect_bubble_[1-3]\\.ogg")));
        EXPECT_EQ(played()[1], std::string(c.folder) + "14.ogg");
        EXPECT_EQ(game->getBubbleClickCount(), clicks + 1);
        EXPECT_FALSE(bubble->hasStringTag(PlioScene::kTouchableTag));
        auto* timelines = dynamic_cast<engine::TimelineManager*>(bubble->getUserObject());
        EXPECT_EQ(timelines->getRunningTimelineName(), "pop");
        EXPECT_EQ(game->getEffectPoolSize(), idleEffects - 1);
        const engine::Vec2 where = bubble->getPosition();
        seconds(1.f);
        EXPECT_EQ(bubble->getPosition(), where);
        // The burst has played and gone back; the bubble waits for its two seconds.
        EXPECT_EQ(game->getEffectPoolSize(), idleEffects);
        EXPECT_TRUE(bubble->isVisible());
        seconds(1.1f);
        EXPECT_FALSE(bubble->isVisible());
        // At least one more, not exactly one: bubbles launched along with this one rise on and may
        // finish within the same 2.1 s.
        EXPECT_GE(game->getBubblePoolSize(), idleBubbles + 1);
    }
}

TEST_F(BubbleTest, AFillerSpeaksTheCharacterItGotAtItsLaunch) {
    Game_Bubble* game = bubbles(5);
    int filler = -1;
    // In a plan that opens with a number, the first filler is entry 1.
    for (size_t e = 0; e < game->getBubbleInfos().size() && filler < 0; ++e)
        if (!game->getBubbleInfos()[e].isNumber()) filler = static_cast<int>(e);
    ASSERT_GE(filler, 0);
    EXPECT_EQ(game->getBubbleInfos()[filler].charIndex, 0);
    launchUntil(game, filler + 1);
    // Read only after the launch, which writes the drawn character back into the plan; the voice
    // must match that stored index.
    const int c = game->getBubbleInfos()[filler].charIndex;
    ASSERT_GE(c, 1);
    audio_->clearCalls();
    pop(game, bubbleOf(game, filler));
    ASSERT_EQ(played().size(), 2u);
    EXPECT_EQ(played()[1], strutil::format("sound/game_01/game_01_effect_char_%d.ogg", c));
}

TEST_F(BubbleTest, AWholePlayWithoutPopsEndsAndCountsEveryLaunch) {
    host_.now = 100.0;
    Game_Bubble* game = bubbles(2);
    const int planned = static_cast<int>(game->getBubbleInfos().size());
    // The 80 s are a limit, not the expected length: 36 launches at no more than 1.2 s each take
    // about 43 s, and the last rise follows.
    for (int s = 0; s < 80 && !game->isGameEnded(); ++s)
        seconds(1.f);
    ASSERT_TRUE(game->isGameEnded());
    EXPECT_TRUE(game->isLauncherFinished());
    EXPECT_EQ(game->getCreatedCount(), planned);
    EXPECT_EQ(game->getBubbleClickCount(), planned);
    ASSERT_EQ(gameEvents().size(), 1u);
    // play_time stays 0.0 although many seconds of scene time went by, so it does not follow scene
    // time. click_bubble equals the plan's size because the launches alone were counted.
    EXPECT_EQ(gameEvents()[0], strutil::format("game_bubble times=2 play_time=0.0 click_bubble=%d "
                                               "last_act=normal",
                                               planned));
}

}  // namespace
