// The card quiz's rules played with scripted draws and seeded shuffles: questions by language,
// the two stages, the cards' numbers and skins, and the number pictures' layout.
#include "Classes/games/TrainningRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using trainning::Progress;
using trainning::Step;

// Hands out u values in turn (x × u), then keeps giving the last one.
trainning::UniformDraw script(std::vector<double> us) {
    auto next = std::make_shared<size_t>(0);
    return [us, next](double x) {
        const double u = us[std::min(*next, us.size() - 1)];
        ++*next;
        return x * u;
    };
}

trainning::UniformDraw seeded(unsigned seed) {
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](double x) {
        return x * std::uniform_real_distribution<double>(0.0, 1.0)(*engine);
    };
}

TEST(TrainningRulesTest, QuestionsFollowTheLanguage) {
    struct Case {
        const char* language;
        int limit;
    };
    for (const Case& c : {Case{"ko", 10}, Case{"ZH", 10}, Case{"Ja", 10}, Case{"en", 13},
                          Case{"fr", 13}, Case{"", 13}}) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(trainning::multiplierLimitFor(c.language), c.limit);
    }
    EXPECT_EQ(trainning::productsOf(7, 10), (std::vector<int>{7, 14, 21, 28, 35, 42, 49, 56, 63}));
    EXPECT_EQ(trainning::productsOf(9, 13).size(), 12u);
    EXPECT_EQ(trainning::productsOf(9, 13).back(), 108);
    EXPECT_FLOAT_EQ(trainning::questionVoiceDelay(1), 1.0f);
    EXPECT_FLOAT_EQ(trainning::questionVoiceDelay(2), 0.5f);
}

// Table 7 in Korean: 7 × 1 … 7 × 9 in order, then five of the products shuffled, then the end.
TEST(TrainningRulesTest, TableSevenInKoreanPlaysBothStages) {
    std::mt19937 engine(42);
    Progress quiz(7, trainning::multiplierLimitFor("ko"));
    for (int m = 1; m <= 9; ++m) {
        SCOPED_TRACE(m);
        ASSERT_FALSE(quiz.isOneMoreStage());
        EXPECT_EQ(quiz.multiplier(), m);
        EXPECT_EQ(quiz.product(), 7 * m);
        const Step step = quiz.answeredRight(engine);
        EXPECT_EQ(step, m < 9 ? Step::NextQuestion : Step::OneMore);
    }
    EXPECT_TRUE(quiz.isOneMoreStage());
    EXPECT_EQ(quiz.questionIndex(), 0);
    std::vector<int> sorted = quiz.products();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, trainning::productsOf(7, 10));

    // The shuffle is the library's with the quiz's own generator: the same generator state
    // gives the same order.
    std::mt19937 replay(42);
    std::vector<int> expected = trainning::productsOf(7, 10);
    trainning::shuffle(expected, replay);
    EXPECT_EQ(quiz.products(), expected);

    for (int q = 0; q < 5; ++q) {
        SCOPED_TRACE(q);
        EXPECT_EQ(quiz.product(), expected[q]);
        EXPECT_EQ(quiz.multiplier(), expected[q] / 7);
        EXPECT_EQ(quiz.answeredRight(engine), q < 4 ? Step::NextOneMoreQuestion : Step::GameEnd);
    }
}

TEST(TrainningRulesTest, EnglishAsksTwelveBeforeOneMore) {
    std::mt19937 engine;
    Progress quiz(9, trainning::multiplierLimitFor("en"));
    int asked = 0;
    while (quiz.answeredRight(engine) == Step::NextQuestion)
        ++asked;
    EXPECT_EQ(asked + 1, 12);
    EXPECT_TRUE(quiz.isOneMoreStage());
    EXPECT_FLOAT_EQ(Progress::delayOf(Step::NextQuestion), 2.1f);
    EXPECT_FLOAT_EQ(Progress::delayOf(Step::OneMore), 2.0f);
    EXPECT_FLOAT_EQ(Progress::delayOf(Step::NextOneMoreQuestion), 1.0f);
    EXPECT_FLOAT_EQ(Progress::delayOf(Step::GameEnd), 1.5f);
}

TEST(TrainningRulesTest, ShuffleEngineStartsInTheDefaultStateAndIsShared) {
    std::mt19937& shared = trainning::shuffleEngine();
    EXPECT_EQ(&shared, &trainning::shuffleEngine());
    // Whatever ran before has only drawn from it: it is the default sequence, some way in.
    std::mt19937 fresh;
    int draws = 0;
    while (!(fresh == shared) && draws < 100000) {
        fresh();
        ++draws;
    }
    ASSERT_TRUE(fresh == shared) << "not the default sequence within " << draws << " draws";
    EXPECT_EQ(shared(), fresh());
}

// Scripted draws: e = trunc(10 − 20u), then h = v + e·u (or v + e + |e|·u below v).
TEST(TrainningRulesTest, WrongNumbersFollowTheDraws) {
    struct Case {
        const char* what;
        int product;
        std::vector<double> us;
        std::array<int, 3> values;
    };
    const Case cases[] = {
        // u = 0.25 → e = 5, h = 14 + 1.25 → 15; then from 15: e = 5, h = 16.25 → 16.
        {"above, chained", 14, {0.25, 0.25, 0.25, 0.25}, {14, 15, 16}},
        // u = 0.9 → e = trunc(−8) = −8, h = 2 − 8 + 8·0.9 = 1.2 → 1; from 1, u = 0: h = −7 → 0.
        {"below zero becomes 0", 2, {0.9, 0.9, 0.9, 0.0}, {2, 1, 0}},
        // e = 0 gives h = v, a clash; the clash is the new reference and the next draw moves on.
        {"empty range clashes", 12, {0.5, 0.5, 0.25, 0.25, 0.25, 0.25}, {12, 13, 14}},
        // A draw landing on the product is rejected: 0.05 → e = 9, h = 12 + 0.45 → 12 again.
        {"clash with the product", 12, {0.05, 0.05, 0.25, 0.25, 0.25, 0.25}, {12, 13, 14}},
        // The third card lands back on the product (−1 from 13 → 12), redrawn from there.
        {"third clashes back", 12, {0.25, 0.25, 0.55, 0.9, 0.25, 0.25}, {12, 13, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(trainning::drawValues(c.product, script(c.us)), c.values);
    }
}

// Many seeded draws over every product: never negative, never equal, within the spread.
TEST(TrainningRulesTest, WrongNumbersAreNeverNegativeOrEqual) {
    const trainning::UniformDraw draw = seeded(7);
    bool sawZero = false;
    bool sawNonMultiple = false;
    for (int table = 2; table <= 9; ++table) {
        for (int product : trainning::productsOf(table, 13)) {
            for (int round = 0; round < 50; ++round) {
                const auto v = trainning::drawValues(product, draw);
                ASSERT_EQ(v[0], product);
                ASSERT_TRUE(v[0] != v[1] && v[1] != v[2] && v[0] != v[2])
                    << v[0] << " " << v[1] << " " << v[2];
                for (int value : v)
                    ASSERT_GE(value, 0);
                ASSERT_LE(v[1], product + 9);
                ASSERT_LE(v[2], product + 18);
                sawZero |= v[1] == 0 || v[2] == 0;
                sawNonMultiple |= v[1] % table != 0;
            }
        }
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawNonMultiple);
}

// A generator stuck on one value still gives three different cards and skins.
TEST(TrainningRulesTest, StuckGeneratorStillGivesDistinctCards) {
    for (double u : {0.0, 0.5, 0.999999}) {
        SCOPED_TRACE(u);
        const auto v = trainning::drawValues(2, script({u}));
        EXPECT_TRUE(v[0] != v[1] && v[1] != v[2] && v[0] != v[2]);
        const auto skins = trainning::drawSkins(script({u}));
        EXPECT_EQ(std::set<int>(skins.begin(), skins.end()).size(), 3u);
    }
}

TEST(TrainningRulesTest, SkinsAreDistinctAndInRange) {
    // ⌊8u⌋ + 1: 0.5 → 5, 0.5 again is taken, 0.0 → 1, 0.99 → 8.
    EXPECT_EQ(trainning::drawSkins(script({0.5, 0.5, 0.0, 0.99})), (std::array<int, 3>{5, 1, 8}));
    // A draw that rounds up to 8 itself would be skin 9: drawn again.
    EXPECT_EQ(trainning::drawSkins(script({1.0, 0.0, 0.125, 0.25})), (std::array<int, 3>{1, 2, 3}));
    const trainning::UniformDraw draw = seeded(3);
    for (int round = 0; round < 200; ++round) {
        const auto skins = trainning::drawSkins(draw);
        ASSERT_EQ(std::set<int>(skins.begin(), skins.end()).size(), 3u);
        for (int skin : skins)
            ASSERT_TRUE(skin >= 1 && skin <= 8) << skin;
    }
}

TEST(TrainningRulesTest, DealPutsTheProductOnTheCorrectCard) {
    std::mt19937 engine(11);
    std::set<int> positions;
    for (int round = 0; round < 60; ++round) {
        const trainning::CardDeal deal = trainning::dealCards({21, 17, 0}, engine);
        ASSERT_GE(deal.correctCard, 1);
        ASSERT_LE(deal.correctCard, 3);
        EXPECT_EQ(deal.values[deal.correctCard - 1], 21);
        std::array<int, 3> sorted = deal.values;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::array<int, 3>{0, 17, 21}));
        positions.insert(deal.correctCard);
    }
    EXPECT_EQ(positions.size(), 3u);
}

TEST(TrainningRulesTest, NumberPicturesFromTheUnitsUp) {
    struct Case {
        int value;
        std::vector<int> digits;
        float shift;
    };
    const Case cases[] = {
        {0, {0}, 0.f},           {7, {7}, 0.f},           {1, {1}, 0.f},     {12, {2, 1}, -5.f},
        {16, {6, 1}, -5.f},      {21, {1, 2}, 0.f},       {63, {3, 6}, 0.f}, {108, {8, 0, 1}, -5.f},
        {110, {0, 1, 1}, -10.f}, {111, {1, 1, 1}, -10.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(trainning::digitsFromUnits(c.value), c.digits);
        EXPECT_FLOAT_EQ(trainning::numberShiftOf(c.value), c.shift);
    }
}

TEST(TrainningRulesTest, LocalisedNames) {
    struct Case {
        const char* folder;
        const char* numbers;
        const char* prompt;
        const char* voice;
        const char* title;
    };
    const Case cases[] = {
        {"", "", "game/gameend/03/03.ccbi", "sound/game_03/game_03_one_more.wav",
         "game/game_03_trainning/trainning_1/tag_4.png"},
        {"ko", "ko", "game/gameend/03/03_ko.ccbi", "sound/game_03/game_03_one_more_ko.wav",
         "game/game_03_trainning/trainning_1/ko/tag_4.png"},
        {"zh", "zh", "game/gameend/03/03_zh.ccbi", "sound/game_03/game_03_one_more_zh.wav",
         "game/game_03_trainning/trainning_1/zh/tag_4.png"},
        {"ja", "ja_trainning", "game/gameend/03/03_ja.ccbi",
         "sound/game_03/game_03_one_more_ja.wav",
         "game/game_03_trainning/trainning_1/ja/tag_4.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(trainning::numberVoiceFolder(c.folder), c.numbers);
        EXPECT_EQ(trainning::oneMoreSceneFileFor(c.folder), c.prompt);
        EXPECT_EQ(trainning::oneMoreVoiceFor(c.folder), c.voice);
        EXPECT_EQ(trainning::titlePictureFor(c.folder, 4), c.title);
    }
}

}  // namespace
