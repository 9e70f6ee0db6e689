// The card quiz's rules: questions by language, cards' values and skins, the shuffle and the
// step after a right answer, kept apart from the scene so they can be played with a script.
#include "Classes/games/TrainningRules.h"

#include "Classes/framework/strutil.h"
#include "engine/base/Log.h"

namespace trainning {

namespace {

// Supplies the quiz's decisions as plain functions and a small state machine, with randomness
// passed in by the caller. For a question, the scene takes the product from Progress, gives it to
// drawValues for two wrong numbers and passes the result to dealCards, which shuffles it and finds
// the right card. A right answer goes to Progress::answeredRight, whose Step also selects the
// delay before the scene acts. The generator from shuffleEngine is shared by the card shuffles and
// the one-more shuffle, so the order of these calls affects the results.
const char* const kTag = "games";
// A draw that keeps clashing (only a broken generator does) gives up after this many tries.
constexpr int kMaxDraws = 1000;

bool taken(const std::array<int, kCardCount>& values, int count, int value) {
    // Looks at the first count entries alone. The later ones still hold their initial 0, which is
    // a valid card number and must not count as used.
    for (int i = 0; i < count; ++i) {
        if (values[i] == value) return true;
    }
    return false;
}

// Truncation towards zero, as the card numbers are cut from their draws.
int truncated(double x) {
    return static_cast<int>(x);
}

}  // namespace

int multiplierLimitFor(const std::string& languageCode) {
    for (const char* code : {"ko", "zh", "ja"}) {
        if (strutil::equalsIgnoreCase(languageCode, code)) return 10;
    }
    return 13;
}

std::vector<int> productsOf(int table, int multiplierLimit) {
    std::vector<int> products;
    // The limit itself is excluded: table 2 with limit 13 gives 2 to 24, twelve products. A limit
    // of 1 or less gives an empty list.
    for (int i = 1; i < multiplierLimit; ++i)
        products.push_back(table * i);
    return products;
}

float questionVoiceDelay(int multiplier) {
    return multiplier == 1 ? kFirstQuestionVoiceDelay : kQuestionVoiceDelay;
}

std::array<int, kCardCount> drawSkins(const UniformDraw& draw) {
    std::array<int, kCardCount> skins{};
    for (int k = 0; k < kCardCount; ++k) {
        int skin = 0;
        for (int tries = 0;; ++tries) {
            // A draw of 3.7 is cut to 3 and becomes skin 4. The range check also rejects results
            // from a generator that strays outside its interval.
            skin = truncated(draw(kSkinCount)) + 1;
            if (skin >= 1 && skin <= kSkinCount && !taken(skins, k, skin)) break;
            if (tries >= kMaxDraws) {
                // Skins must differ, so a generator stuck on one value gets the first free one.
                ENGINE_LOGE(kTag, "card skin draws keep clashing; taking a free one");
                // At most two skins are taken at this point, so the search ends at 3 or sooner.
                for (skin = 1; taken(skins, k, skin); ++skin) {
                }
                break;
            }
        }
        skins[k] = skin;
    }
    return skins;
}

std::array<int, kCardCount> drawValues(int product, const UniformDraw& draw) {
    std::array<int, kCardCount> values{};
    // The product takes the first place and both wrong numbers are drawn after it; dealCards
    // relies on this position to recognise it.
    values[0] = product;
    int reference = product;
    for (int k = 1; k < kCardCount; ++k) {
        int candidate = 0;
        for (int tries = 0;; ++tries) {
            // With a draw from 0 up to 20, e runs from 10 down to -9. For reference 12, a draw of
            // 5 gives e = 5, and a second draw of 2.5 gives 14.5, so the card shows 14. A draw of
            // 16 gives e = -6, and a second draw of 3 gives 6 + 3 = 9.
            const int e = truncated(kDistractorSpread - draw(2 * kDistractorSpread));
            const double h = e >= 0 ? reference + draw(e) : (reference + e) + draw(-e);
            // Small products can fall below zero: reference 2 with e = -6 and a second draw of 1
            // gives -3, which becomes 0. The clamp comes before the clash test so that two cards
            // cannot both end up as 0.
            candidate = std::max(0, truncated(h));
            if (!taken(values, k, candidate)) break;
            reference = candidate;
            if (tries >= kMaxDraws) {
                // Two equal cards would make a wrong answer right, so never settle for a clash.
                ENGINE_LOGE(kTag, "card number draws keep clashing; taking a free one");
                for (candidate = 0; taken(values, k, candidate); ++candidate) {
                }
                break;
            }
        }
        values[k] = candidate;
        reference = candidate;
    }
    return values;
}

std::mt19937& shuffleEngine() {
    // Callers must keep the reference. A copy would leave this state where it was, and the next
    // shuffle would repeat the same order.
    static std::mt19937 engine;
    return engine;
}

CardDeal dealCards(const std::array<int, kCardCount>& productFirst, std::mt19937& engine) {
    CardDeal deal;
    deal.values = productFirst;
    shuffle(deal.values, engine);
    for (int k = 0; k < kCardCount; ++k) {
        // The right card is found by value after the shuffle, which works because the three values
        // differ. Products 12, 14 and 9 shuffled to 9, 12, 14 give card 2.
        if (deal.values[k] == productFirst[0]) deal.correctCard = k + 1;
    }
    return deal;
}

std::vector<int> digitsFromUnits(int value) {
    value = std::max(0, value);
    // The count comes from the size of the value, so 0 still yields one digit. 105 gives {5, 0,
    // 1}; above 999 just the lowest three digits would be kept.
    const int count = value < 10 ? 1 : value < 100 ? 2 : 3;
    std::vector<int> digits;
    for (int i = 0; i < count; ++i) {
        digits.push_back(value % 10);
        value /= 10;
    }
    return digits;
}

float numberShiftOf(int value) {
    const std::vector<int> digits = digitsFromUnits(value);
    float shift = 0.f;
    // Starts after the units: 11 shifts by -5 for its tens digit alone, 110 by -10 for both ones,
    // and 21 not at all.
    for (size_t i = 1; i < digits.size(); ++i) {
        if (digits[i] == 1) shift -= kNarrowDigitShift;
    }
    return shift;
}

Progress::Progress(int table, int multiplierLimit)
    : table_(table),
      multiplierLimit_(multiplierLimit),
      products_(productsOf(table, multiplierLimit)) {}

Step Progress::answeredRight(std::mt19937& engine) {
    // The index is raised first, so the comparisons below see the number of right answers in the
    // current stage.
    ++questionIndex_;
    if (oneMoreStage_) {
        return questionIndex_ >= kOneMoreQuestions ? Step::GameEnd : Step::NextOneMoreQuestion;
    }
    // With limit 10 there are nine products: eight right answers return NextQuestion and the ninth
    // starts the one-more stage.
    if (questionIndex_ < static_cast<int>(products_.size())) return Step::NextQuestion;
    oneMoreStage_ = true;
    // The index must go back to 0, since it now equals the size of the list and product() would
    // read past the end. Shuffling the products themselves keeps multiplier() correct, because it
    // divides the current product by the table.
    questionIndex_ = 0;
    shuffle(products_, engine);
    return Step::OneMore;
}

float Progress::delayOf(Step step) {
    switch (step) {
        case Step::NextQuestion:
            return kNextQuestionDelay;
        case Step::OneMore:
            return kOneMoreDelay;
        case Step::NextOneMoreQuestion:
            return kNextOneMoreDelay;
        case Step::GameEnd:
            return kGameEndDelay;
    }
    // Reached only by a value that is none of the four steps.
    return kNextQuestionDelay;
}

std::string numberVoiceFolder(const std::string& localeFolder) {
    return localeFolder == "ja" ? "ja_trainning" : localeFolder;
}

std::string oneMoreSceneFileFor(const std::string& localeFolder) {
    // The folder becomes a suffix of the file name here and in oneMoreVoiceFor, while
    // titlePictureFor uses it as a directory: "ja" gives 03_ja.ccbi but ja/tag_4.png.
    return localeFolder.empty() ? "game/gameend/03/03.ccbi"
                                : "game/gameend/03/03_" + localeFolder + ".ccbi";
}

std::string oneMoreVoiceFor(const std::string& localeFolder) {
    return localeFolder.empty() ? "sound/game_03/game_03_one_more.wav"
                                : "sound/game_03/game_03_one_more_" + localeFolder + ".wav";
}

std::string titlePictureFor(const std::string& localeFolder, int table) {
    const std::string dir = "game/game_03_trainning/trainning_1/";
    const std::string file = strutil::format("tag_%d.png", table);
    return localeFolder.empty() ? dir + file : dir + localeFolder + "/" + file;
}

}  // namespace trainning
