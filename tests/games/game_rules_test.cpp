// The games' rules that need no scene: the arrows' tables, the sound-locale folders, the end
// cheers' count, the counters' keys, the bubble plans and the rise's swing.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "Classes/framework/PlioUtil.h"
#include "Classes/games/Game_Bubble.h"
#include "engine/nodes/Node.h"

namespace {

// Checks the games' static rules and the bubble's motion by calling them directly, without a
// director or a running game. Fixed rules are compared with small tables of cases. Bubble plans
// are random, so numbersOf walks each one, checks the filler bounds and returns just the numbers,
// which can then be compared exactly. The motion tests drive an action by hand on a lone node and
// compare it with the sine formula.
TEST(GameRules, ArrowsStopAtTheEndsOfTheTables) {
    // Tables run from 2 to 9 and 0 means there is no neighbour: 2 has nothing before it, 9 nothing
    // after it, and the ends do not wrap round.
    const struct {
        int table, prev, next;
    } cases[] = {{2, 0, 3}, {3, 2, 4}, {5, 4, 6}, {8, 7, 9}, {9, 8, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GameBase::prevTableOf(c.table), c.prev) << c.table;
        EXPECT_EQ(GameBase::nextTableOf(c.table), c.next) << c.table;
    }
}

TEST(GameRules, SoundFoldersByDisplayLanguageAndStore) {
    // Case does not matter, so "ZH" gives "zh". With the Chinese store set only Chinese keeps its
    // folder; Korean and Japanese get the same result as a language without one.
    const struct {
        const char* locale;
        bool chineseStore;
        const char* folder;
    } cases[] = {{"ko", false, "ko"}, {"ZH", false, "zh"}, {"Ja", false, "ja"},
                 {"en", false, ""},   {"fr", false, ""},   {"", false, ""},
                 {"zh", true, "zh"},  {"ko", true, ""},    {"ja", true, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(GameBase::soundLocaleFolder(c.locale, c.chineseStore), c.folder)
            << c.locale << " " << c.chineseStore;
}

TEST(GameRules, EndCheersAndCountersByLanguageAndGame) {
    EXPECT_EQ(GameBase::endSoundCount("ko"), 3);
    EXPECT_EQ(GameBase::endSoundCount("KO"), 3);
    EXPECT_EQ(GameBase::endSoundCount("en"), 4);
    EXPECT_EQ(GameBase::endSoundCount("ja"), 4);
    // The keys are looked up by the names exactly as spelled here, and an unknown game gets an
    // empty key.
    EXPECT_EQ(GameBase::counterKeyOf("game_bubble"), "click_bubble");
    EXPECT_EQ(GameBase::counterKeyOf("game_draw"), "draw_line");
    EXPECT_EQ(GameBase::counterKeyOf("game_trainning"), "correct_answer");
    EXPECT_EQ(GameBase::counterKeyOf("game_other"), "");
}

// The plan's numbers in order, fillers checked on the way: one or two after every number (and
// before the first in the Vantel edition), each a random count outside 1..3.
std::vector<int> numbersOf(const std::vector<BubbleItemData>& plan, bool vantel) {
    std::vector<int> numbers;
    // Counts the fillers since the last number, so it can be judged when the next number arrives.
    int fillersInARow = 0;
    bool first = true;
    for (const BubbleItemData& item : plan) {
        // The characters are drawn at launch, so a fresh plan must hold 0 everywhere. EXPECT is
        // used because gtest's ASSERT macros cannot return from a function that yields a value.
        EXPECT_EQ(item.charIndex, 0);
        if (item.isNumber()) {
            if (first) {
                // Before the first number there must be fillers in the Vantel edition and none
                // otherwise.
                EXPECT_EQ(fillersInARow > 0, vantel);
            } else {
                EXPECT_GE(fillersInARow, 1);
            }
            EXPECT_LE(fillersInARow, 2);
            EXPECT_EQ(item.digitCount, Game_Bubble::digitCountOf(item.value));
            numbers.push_back(item.value);
            fillersInARow = 0;
            first = false;
        } else {
            EXPECT_EQ(item.value, 0);
            // A product here has at most three digits (108), so a filler's count of 4 to 23 never
            // overlaps a real one.
            EXPECT_GE(item.digitCount, 4);
            EXPECT_LE(item.digitCount, 23);
            ++fillersInARow;
        }
    }
    // The run after the last number meets no further number in the loop, so it is checked here.
    EXPECT_GE(fillersInARow, 1);
    EXPECT_LE(fillersInARow, 2);
    return numbers;
}

TEST(BubblePlan, TableNineInKoreanAndInEnglish) {
    EXPECT_EQ(Game_Bubble::multiplierLimitFor("ko"), 10);
    EXPECT_EQ(Game_Bubble::multiplierLimitFor("ZH"), 10);
    EXPECT_EQ(Game_Bubble::multiplierLimitFor("ja"), 10);
    EXPECT_EQ(Game_Bubble::multiplierLimitFor("en"), 13);
    EXPECT_EQ(Game_Bubble::multiplierLimitFor("de"), 13);

    // The limit itself is not multiplied: 10 stops at 9 × 9 = 81, and 13 stops at 9 × 12 = 108.
    const std::vector<int> korean = numbersOf(Game_Bubble::makePlan(9, 10, false), false);
    EXPECT_EQ(korean, (std::vector<int>{9, 18, 27, 36, 45, 54, 63, 72, 81}));
    const std::vector<int> english = numbersOf(Game_Bubble::makePlan(9, 13, false), false);
    ASSERT_EQ(english.size(), 12u);
    EXPECT_EQ(english.back(), 108);
    // The pairs 9 and 10, then 99 and 100, sit on either side of each step in the digit count.
    const struct {
        int value, digits;
    } counts[] = {{9, 1}, {10, 2}, {81, 2}, {99, 2}, {100, 3}, {108, 3}};
    for (const auto& c : counts)
        EXPECT_EQ(Game_Bubble::digitCountOf(c.value), c.digits) << c.value;
}

TEST(BubblePlan, VantelStartsWithFillersAndEveryPlanVaries) {
    // Over many plans both filler counts turn up in every place.
    std::set<size_t> lengths;
    // Nine numbers leave ten places for fillers, one before the first and one after each. With one
    // or two in each place a plan has 19 to 29 entries, and forty runs must show more than three
    // different lengths.
    for (int run = 0; run < 40; ++run) {
        const auto plan = Game_Bubble::makePlan(2, 10, true);
        EXPECT_EQ(numbersOf(plan, true), (std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16, 18}));
        EXPECT_FALSE(plan.front().isNumber());
        lengths.insert(plan.size());
    }
    EXPECT_GT(lengths.size(), 3u);
    EXPECT_GE(*lengths.begin(), 9u + 10u);
    EXPECT_LE(*lengths.rbegin(), 9u + 20u);
}

TEST(BubbleMove, RisesAlongASineOfTheHeightAndTilts) {
    // The node has no parent to keep it alive, so the test holds the reference itself.
    engine::RefPtr<engine::Node> node = engine::Node::create();
    node->setPosition(100.f, -50.f);
    BubbleMoveAction* action = BubbleMoveAction::create(4.f, 30.f, 600.f, 1200.f);
    ASSERT_NE(action, nullptr);
    // Creation draws a random phase; fixing it makes the expected positions computable.
    action->setPhase(0.5f);
    action->startWithTarget(node.get());
    const float cases[] = {0.f, 0.25f, 0.5f, 1.f};
    for (float t : cases) {
        // update takes the share of the duration, not seconds. At 0.25 the height is 300, the
        // argument 0.5 + π/2 and the sine about 0.878, so x is about 126.3, y is 250 and the tilt
        // about 7.9 degrees.
        action->update(t);
        const float y = t * 1200.f;
        // The argument in double precision, the sine in single.
        const float w = std::sin(static_cast<float>(0.5 + static_cast<double>(y) * M_PI / 600.0));
        EXPECT_FLOAT_EQ(node->getPositionX(), 100.f + w * 30.f) << t;
        EXPECT_FLOAT_EQ(node->getPositionY(), -50.f + y) << t;
        EXPECT_FLOAT_EQ(node->getRotation(), w * 90.f * 0.1f) << t;
    }
    // Half of the 600 gives sin(π/2) = 1, the full swing, so 600 units of height cover half a sine
    // period and not a whole one.
    EXPECT_FLOAT_EQ(BubbleMoveAction::swing(0.f, 300.f, 600.f), 1.f);
}

TEST(BubbleMove, CopiesAndReversesDrawTheirOwnPhase) {
    for (int i = 0; i < 20; ++i) {
        BubbleMoveAction* action = BubbleMoveAction::create(4.5f, 25.f, 700.f, 900.f);
        EXPECT_GE(action->getPhase(), 0.f);
        EXPECT_LT(action->getPhase(), static_cast<float>(M_PI));
        BubbleMoveAction* copy = action->clone();
        BubbleMoveAction* back = action->reverse();
        // Duration, amplitude and wavelength carry over, but the phase is drawn anew, so a copy
        // sways differently from its source.
        for (BubbleMoveAction* other : {copy, back}) {
            EXPECT_FLOAT_EQ(other->getDuration(), 4.5f);
            EXPECT_FLOAT_EQ(other->getAmplitude(), 25.f);
            EXPECT_FLOAT_EQ(other->getWavelength(), 700.f);
            EXPECT_NE(other->getPhase(), action->getPhase());
        }
        EXPECT_FLOAT_EQ(copy->getRise(), 900.f);
        // Reversing flips the sign of the rise only. With a phase of its own, the reverse does not
        // retrace the original curve.
        EXPECT_FLOAT_EQ(back->getRise(), -900.f);
    }
    // No target: nothing to move, nothing breaks.
    BubbleMoveAction::create(1.f, 1.f, 1.f, 1.f)->update(0.5f);
}

}  // namespace
