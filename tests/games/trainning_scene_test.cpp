// The card quiz played through the touch dispatcher on the generated scene files: one finger
// across the cards, judging, both stages to the game end, and the voices it asks for.
#include "Classes/games/Game_Trainning.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/framework/strutil.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Sprite.h"
#include "tests/games/games_fixture.h"

namespace {

// Plays the card quiz through raw touches, much as a player would, and reads the outcome from the
// game's getters, the recorded sounds and the host's events. A test starts a game for one times
// table, sends a press and a release through the Director's dispatcher, then steps frames or
// seconds so that judging and the next question can run. Touch points are worked out from the card
// nodes at the moment of each touch, so the game has to be started first. The recorded sounds add
// up until audio_->clearCalls(), which is why tests clear them before checking what a step plays.
class QuizTest : public games_test::GamesTest {
protected:
    Game_Trainning* quiz(int table) { return start<Game_Trainning>(Game_Trainning::create(table)); }
    // Card k's middle (or a point beside it) in view pixels, as the platform reports touches.
    static engine::RawTouch at(Game_Trainning* game, int card, engine::Vec2 offset = {}) {
        engine::Node* node = game->getCardNode(card);
        // A node's position is in its parent's space, so the parent does the conversion and the
        // offset is measured in that space too, not in view pixels.
        const engine::Vec2 world =
            node->getParent()->convertToWorldSpace(node->getPosition() + offset);
        const engine::Vec2 view = engine::Director::getInstance()->convertToUI(world);
        // The leading 0 is the same here and in nowhere(), so press, move and release count as one
        // finger.
        return engine::RawTouch{0, view.x, view.y};
    }
    // The tests rely on this corner point lying outside the three cards.
    static engine::RawTouch nowhere() { return engine::RawTouch{0, 5.f, 5.f}; }
    static engine::TouchDispatcher* touches() {
        return engine::Director::getInstance()->getTouchDispatcher();
    }
    static void press(const engine::RawTouch& t) { touches()->touchesBegan({t}); }
    static void move(const engine::RawTouch& t) { touches()->touchesMoved({t}); }
    static void release(const engine::RawTouch& t) { touches()->touchesEnded({t}); }
    // The point is worked out again for the release, so it still hits the card if the frame in
    // between moved it.
    void tap(Game_Trainning* game, int card) {
        press(at(game, card));
        frames(1);
        release(at(game, card));
    }
    // Cards are numbered 1 to 3, and this gives the next one round: 1 gives 2, 2 gives 3, 3 gives
    // 1. The result is never the correct card.
    static int wrongCard(Game_Trainning* game) { return game->getCorrectCard() % 3 + 1; }
    // Answers right and waits until the next question (or the prompt, or the end) is ready.
    void answerRight(Game_Trainning* game) {
        tap(game, game->getCorrectCard());
        // The press has already closed the input, so the loop does not stop at once. It gives up
        // after 600 frames without reporting a failure, which leaves it to the caller's checks to
        // notice a stuck game.
        for (int i = 0; i < 60 * 10 && !game->isInputOpen() && !game->isGameEnded(); ++i)
            frames(1);
    }
    bool playedEffect(const std::string& name) const {
        const std::vector<std::string> all = played();
        return std::find(all.begin(), all.end(), name) != all.end();
    }
};

TEST_F(QuizTest, SlidingToAnotherCardAnswersWithTheCardUnderTheFinger) {
    Game_Trainning* game = quiz(3);
    ASSERT_TRUE(game && game->isInputOpen());
    // Both cards are read before the first touch, as the expectations below must refer to the
    // question that was on screen then.
    const int right = game->getCorrectCard();
    const int wrong = wrongCard(game);
    audio_->clearCalls();

    press(at(game, wrong));
    EXPECT_FALSE(game->isInputOpen());
    EXPECT_EQ(game->getSelectedCard(), game->getCardNode(wrong));
    // The offset shows that a point beside the middle still selects the card.
    move(at(game, right, {20, -30}));
    EXPECT_EQ(game->getSelectedCard(), game->getCardNode(right));
    // Off every card the highlight stays where it was.
    move(nowhere());
    EXPECT_EQ(game->getSelectedCard(), game->getCardNode(right));
    // The whole list is compared: one button sound for the press on the wrong card and one for the
    // slide to the right one. The move off the cards adds none.
    EXPECT_EQ(played(), std::vector<std::string>(2, "sound/game_03/game_03_answer_button.ogg"));

    release(at(game, right));
    // The card under the finger at the release is judged, although the press began on another one.
    EXPECT_EQ(game->getChosenCard(), right);
    EXPECT_TRUE(game->isAnswerLocked());
    seconds(0.6f);
    EXPECT_EQ(game->getCorrectAnswerCount(), 1);
    // The voice speaks the product of the first question, 3 x 1 = 3.
    EXPECT_TRUE(playedEffect("sound/game_number/" + std::to_string(3) + ".ogg"));
    seconds(2.1f);
    // By now 2.7 seconds have passed since the release, enough for the next question to be up and
    // open.
    EXPECT_EQ(game->getMultiplier(), 2);
    EXPECT_TRUE(game->isInputOpen());
}

TEST_F(QuizTest, AWrongAnswerNeverAdvancesNorCounts) {
    Game_Trainning* game = quiz(4);
    ASSERT_TRUE(game);
    // Kept so that the checks below can tell that the same question, with the same card values, is
    // still shown.
    const auto values = game->getCardValues();
    const int wrong = wrongCard(game);
    audio_->clearCalls();
    tap(game, wrong);
    EXPECT_EQ(game->getChosenCard(), wrong);
    seconds(0.6f);
    EXPECT_TRUE(playedEffect("sound/game_03/game_03_answer_incorrect.ogg"));
    EXPECT_FALSE(game->isInputOpen());  // the card shakes first
    seconds(0.7f);
    EXPECT_TRUE(game->isInputOpen());
    EXPECT_FALSE(game->isAnswerLocked());
    EXPECT_EQ(game->getCorrectAnswerCount(), 0);
    EXPECT_EQ(game->getMultiplier(), 1);
    EXPECT_EQ(game->getCardValues(), values);
    // A right answer brings the next question within 0.6 + 2.1 = 2.7 seconds, so three more
    // seconds would reveal a late advance.
    seconds(3.f);
    EXPECT_EQ(game->getMultiplier(), 1);
    EXPECT_EQ(game->getCardValues(), values);
}

TEST_F(QuizTest, TouchesThatAnswerNothingLeaveTheQuestionWaiting) {
    Game_Trainning* game = quiz(5);
    ASSERT_TRUE(game);
    // Released off the cards: nothing chosen, the next press works.
    press(at(game, 1));
    release(nowhere());
    EXPECT_TRUE(game->isInputOpen());
    // The highlight is dropped together with the press, and 0 stands for no chosen card.
    EXPECT_EQ(game->getSelectedCard(), nullptr);
    EXPECT_EQ(game->getChosenCard(), 0);
    // A touch the system takes away answers nothing either.
    press(at(game, 2));
    touches()->touchesCancelled({at(game, 2)});
    EXPECT_TRUE(game->isInputOpen());
    EXPECT_FALSE(game->isAnswerLocked());
    // While a card is judged a second press is not claimed and changes nothing.
    tap(game, wrongCard(game));
    // An assertion that stops the test, because the second press below proves nothing unless the
    // answer is locked.
    ASSERT_TRUE(game->isAnswerLocked());
    const int chosen = game->getChosenCard();
    // The second press aims at the other, correct card. Had it been claimed, the chosen and the
    // selected card would both differ from the wrong one saved above.
    press(at(game, game->getCorrectCard()));
    release(at(game, game->getCorrectCard()));
    EXPECT_EQ(game->getChosenCard(), chosen);
    EXPECT_EQ(game->getSelectedCard(), game->getCardNode(chosen));
}

TEST_F(QuizTest, TableSevenInKoreanAsksInOrderThenFiveShuffledThenEnds) {
    PlioUtil::setCurrentLanguageCode("ko");
    Game_Trainning* game = quiz(7);
    ASSERT_TRUE(game);
    // The limit is one past the last multiplier: 10 means the questions 7 x 1 to 7 x 9.
    EXPECT_EQ(game->getMultiplierLimit(), 10);
    EXPECT_EQ(game->getOneMoreSceneFile(), "game/gameend/03/03_ko.ccbi");
    // The first question's voice comes a second after the question, the others half a second.
    audio_->clearCalls();
    // The checks at 0.9 and 1.1 seconds enclose the one-second wait from both sides.
    seconds(0.9f);
    EXPECT_FALSE(playedEffect("sound/game_03/question/ko/7x1.ogg"));
    seconds(0.2f);
    EXPECT_TRUE(playedEffect("sound/game_03/question/ko/7x1.ogg"));

    for (int m = 1; m <= 9; ++m) {
        SCOPED_TRACE(m);
        ASSERT_EQ(game->getMultiplier(), m);
        ASSERT_FALSE(game->isOneMoreStage());
        const auto values = game->getCardValues();
        // Card numbers start at 1 and the values at index 0, hence the - 1. For m = 3 the correct
        // card must show 21.
        EXPECT_EQ(values[game->getCorrectCard() - 1], 7 * m);
        answerRight(game);
    }
    EXPECT_TRUE(game->isOneMoreStage());
    EXPECT_TRUE(playedEffect("sound/game_03/game_03_one_more_ko.ogg"));
    std::vector<int> products = game->getProducts();
    // A copy is sorted, because the loop below needs the products in the shuffled order in which
    // they are asked.
    std::vector<int> sorted = products;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{7, 14, 21, 28, 35, 42, 49, 56, 63}));

    // The second stage asks the first five of the nine shuffled products.
    for (int q = 0; q < 5; ++q) {
        SCOPED_TRACE(q);
        ASSERT_FALSE(game->isGameEnded());
        EXPECT_EQ(game->getCardValues()[game->getCorrectCard() - 1], products[q]);
        // The first stage has already played these voices, so without clearing, the check below
        // would pass on an old one.
        audio_->clearCalls();
        seconds(1.1f);  // multiplier 1 keeps its longer wait here too
        // Dividing by the table gives the multiplier back: 42 / 7 = 6 asks for 7x6.ogg.
        EXPECT_TRUE(
            playedEffect(strutil::format("sound/game_03/question/ko/7x%d.ogg", products[q] / 7)));
        answerRight(game);
    }
    EXPECT_TRUE(game->isGameEnded());
    // Nine answers of the first stage and five of the second.
    EXPECT_EQ(game->getCorrectAnswerCount(), 14);
    const std::vector<std::string> events = host_.events();
    ASSERT_FALSE(events.empty());
    // rfind with position 0 tests for a prefix. The play time varies, so the text before it and
    // the text after it are checked apart.
    EXPECT_EQ(events.back().rfind("game_trainning times=7 play_time=", 0), 0u) << events.back();
    EXPECT_NE(events.back().find(" correct_answer=14 last_act=normal"), std::string::npos)
        << events.back();
}

TEST_F(QuizTest, EnglishAsksTwelveAndJapaneseCardsSpeakFromTheirOwnFolder) {
    property("custom_locale", "ja");
    Game_Trainning* game = quiz(9);
    ASSERT_TRUE(game);
    // Twelve multipliers here, so it takes twelve right answers to reach the second stage.
    EXPECT_EQ(game->getMultiplierLimit(), 13);
    EXPECT_EQ(game->getOneMoreSceneFile(), "game/gameend/03/03_ja.ccbi");
    for (int m = 1; m <= 12; ++m)
        answerRight(game);
    EXPECT_TRUE(game->isOneMoreStage());
    // 108 is 9 x 12, a product no earlier question of this stage has, so this voice belongs to the
    // twelfth answer.
    EXPECT_TRUE(playedEffect("sound/game_number/ja_trainning/108.ogg"));
    EXPECT_TRUE(playedEffect("sound/game_03/question/ja/9x12.ogg"));
}

}  // namespace

// The prompt, its voice, the title tag and the card voices follow the display language, and a
// Chinese-store build has its own files for Chinese only.
TEST_F(QuizTest, LocalisedFilesFollowTheStoreAndTheDisplayLanguage) {
    struct Case {
        const char* cmsId;
        const char* locale;
        const char* prompt;
        const char* title;
        const char* number;
    };
    // The rows also cover a locale in capitals, which must give the lower-case folder, and Korean
    // in a Chinese-store build, which falls back to the files without a language folder.
    const Case cases[] = {
        {"numbaroo_google", "en", "game/gameend/03/03.ccbi",
         "game/game_03_trainning/trainning_1/tag_4.png", "sound/game_number/4.ogg"},
        {"numbaroo_google", "KO", "game/gameend/03/03_ko.ccbi",
         "game/game_03_trainning/trainning_1/ko/tag_4.png", "sound/game_number/ko/4.ogg"},
        {"numbaroo_google", "ja", "game/gameend/03/03_ja.ccbi",
         "game/game_03_trainning/trainning_1/ja/tag_4.png", "sound/game_number/ja_trainning/4.ogg"},
        {"numbaroo_xiaomi", "ko", "game/gameend/03/03.ccbi",
         "game/game_03_trainning/trainning_1/tag_4.png", "sound/game_number/4.ogg"},
        {"numbaroo_baidu", "zh", "game/gameend/03/03_zh.ccbi",
         "game/game_03_trainning/trainning_1/zh/tag_4.png", "sound/game_number/zh/4.ogg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cmsId) + " " + c.locale);
        // Store and locale are set before the game is created, since it picks its pictures while
        // being built.
        LocalUtil::setAppCMSId(c.cmsId);
        property("custom_locale", c.locale);
        Game_Trainning* game = quiz(4);
        ASSERT_TRUE(game);
        EXPECT_EQ(game->getOneMoreSceneFile(), c.prompt);
        EXPECT_EQ(trainning::titlePictureFor(Game_Trainning::localeFolder(), 4), c.title);
        auto* title = dynamic_cast<engine::Sprite*>(find(game->getMainRootNode(), "title"));
        ASSERT_TRUE(title);
        // The path computed above must also be the picture the scene really shows.
        EXPECT_EQ(title->getTexture(), picture(c.title));
        audio_->clearCalls();
        answerRight(game);
        // The first question of table 4 is 4 x 1, so the spoken number is 4.
        EXPECT_TRUE(playedEffect(c.number));
    }
}
