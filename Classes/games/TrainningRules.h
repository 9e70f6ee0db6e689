// The card quiz's rules without a scene: the questions of a table and their order, the cards'
// values and skins, the shuffle, the number pictures' layout and the step after a right answer.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace trainning {

// A uniform draw x × u with u in [0, 1): the game passes PlioUtil's generator, tests a script.
using UniformDraw = std::function<double(double)>;

constexpr int kCardCount = 3;
constexpr int kSkinCount = 8;
constexpr int kOneMoreQuestions = 5;
// How far a wrong card's number may lie from the number it was drawn against.
constexpr int kDistractorSpread = 10;
// Each digit 1 left of the units pulls a card's number this far left, so it looks centred.
constexpr float kNarrowDigitShift = 5.f;

// Seconds from a right answer to what follows it, and from a question to its voice.
constexpr float kNextQuestionDelay = 2.1f;
constexpr float kOneMoreDelay = 2.0f;
constexpr float kNextOneMoreDelay = 1.0f;
constexpr float kGameEndDelay = 1.5f;
constexpr float kFirstQuestionVoiceDelay = 1.0f;
constexpr float kQuestionVoiceDelay = 0.5f;

// 10 for the languages that sing the tables to 9 ("ko", "zh", "ja", any case), 13 for those
// that go to 12; the multipliers are 1 to the limit − 1.
int multiplierLimitFor(const std::string& languageCode);
// table × 1 … table × (limit − 1), in order.
std::vector<int> productsOf(int table, int multiplierLimit);
float questionVoiceDelay(int multiplier);

// Three distinct skins 1..8, each ⌊draw(8)⌋ + 1, drawn again while taken.
std::array<int, kCardCount> drawSkins(const UniformDraw& draw);
// The product and two wrong numbers, in that order: each drawn within the spread of the number
// written last (or of a clash, which takes its place), never negative, all three different.
std::array<int, kCardCount> drawValues(int product, const UniformDraw& draw);

// The generator of every shuffle of the quiz: an MT19937 in its default state, made on first
// use and never seeded again, so the orders repeat from one start of the app to the next.
std::mt19937& shuffleEngine();
template <class Container>
void shuffle(Container& items, std::mt19937& engine) {
    std::shuffle(items.begin(), items.end(), engine);
}

// The product and its wrong numbers in card order, and which card (1..3) holds the product.
struct CardDeal {
    std::array<int, kCardCount> values{};
    int correctCard = 1;
};
CardDeal dealCards(const std::array<int, kCardCount>& productFirst, std::mt19937& engine);

// The digits of a card's number from the units up (one to three of them) and how far the
// number moves left for its narrow ones.
std::vector<int> digitsFromUnits(int value);
float numberShiftOf(int value);

// Where a question goes after its right answer. `questionIndex` and the stage move on.
enum class Step { NextQuestion, OneMore, NextOneMoreQuestion, GameEnd };

class Progress {
public:
    Progress(int table, int multiplierLimit);

    int table() const { return table_; }
    int multiplierLimit() const { return multiplierLimit_; }
    const std::vector<int>& products() const { return products_; }
    int questionIndex() const { return questionIndex_; }
    bool isOneMoreStage() const { return oneMoreStage_; }
    int product() const { return products_[questionIndex_]; }
    int multiplier() const { return product() / table_; }

    // Counts the right answer; the one-more stage starts (the products shuffled with `engine`)
    // after the last multiplier of the first stage and ends after its fifth question.
    Step answeredRight(std::mt19937& engine);
    static float delayOf(Step step);

private:
    int table_;
    int multiplierLimit_;
    std::vector<int> products_;
    int questionIndex_ = 0;
    bool oneMoreStage_ = false;
};

// The localised asset names, from the language folder of the sound-locale rule ("" for none).
// Japanese card voices have their own recordings in "ja_trainning".
std::string numberVoiceFolder(const std::string& localeFolder);
std::string oneMoreSceneFileFor(const std::string& localeFolder);
std::string oneMoreVoiceFor(const std::string& localeFolder);
std::string titlePictureFor(const std::string& localeFolder, int table);

}  // namespace trainning
