// The parental gates: the number words, three attempts at one number with a shake between,
// success after its delay, cancel by the close item or the back key, and one result each.
#include "menu_fixture.h"

#include "Classes/moreapps/MoreAppsKidsLock.h"
#include "engine/input/InputInjector.h"
#include "engine/nodes/Sprite.h"

namespace {

using namespace menu_test;

struct Result {
    std::string key;
    bool success;
    bool cancelled;
};

class Listener : public PopupKidsLockResultListener,
                 public MoreApps::MoreAppsKidsLockResultListener {
public:
    void onPopupKidsLockResult(std::string key, bool success, bool cancelled) override {
        results.push_back({key, success, cancelled});
    }
    void onMoreAppsKidsLockResult(std::string key, bool success, bool cancelled) override {
        results.push_back({key, success, cancelled});
    }
    std::vector<Result> results;
};

class GateTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        base_ = PlioScene::create();
        engine::Director::getInstance()->runWithScene(base_);
        frames(1);
    }
    template <class Gate>
    Gate* show(Gate* gate, int a, int b, int c) {
        gate->showPopup(base_, 500);
        frames(1);
        gate->setDigits(a, b, c);
        seconds(0.5f);
        return gate;
    }
    // Presses the keypad item of the digit, as a tap on it does.
    void enter(KidsLockBase* gate, std::initializer_list<int> digits) {
        for (int d : digits)
            gate->onClickNum(PlioUtil::findFirstChildByTag(gate->getPopupRoot(), d));
    }
    // The number words on show, as the pictures' widths and the commas between.
    static size_t pieces(KidsLockBase* gate) {
        engine::Node* line = gate->getWordPlaceholder()->getChildren().at(0);
        return line->getChildrenCount();
    }
    PlioScene* base_ = nullptr;
    Listener listener_;
};

TEST_F(GateTest, RightNumberPassesAfterTheDelayWithLeadingZeros) {
    PopupKidsLock* gate = show(PopupKidsLock::create("review", &listener_), 0, 0, 7);
    EXPECT_EQ(pieces(gate), 5u);
    engine::Node* line = gate->getWordPlaceholder()->getChildren().at(0);
    // Words and commas sit side by side; the line is as wide as its pieces.
    float width = 0.f;
    for (engine::Node* piece : line->getChildren()) {
        EXPECT_FLOAT_EQ(piece->getPosition().x, width);
        width = static_cast<float>(static_cast<int>(width + piece->getContentSize().width));
    }
    EXPECT_FLOAT_EQ(line->getContentSize().width, width);

    enter(gate, {0, 0, 7});
    EXPECT_EQ(gate->getInputSlot(2)->getChildrenCount(), 1u);
    seconds(0.25f);
    EXPECT_TRUE(listener_.results.empty());
    seconds(0.1f);
    ASSERT_EQ(listener_.results.size(), 1u);
    EXPECT_EQ(listener_.results[0].key, "review");
    EXPECT_TRUE(listener_.results[0].success);
    EXPECT_FALSE(listener_.results[0].cancelled);
    EXPECT_EQ(gate->getParent(), nullptr);
}

TEST_F(GateTest, ThreeWrongAttemptsFailAndPressesDuringTheShakeCountNothing) {
    PopupKidsLock* gate = show(PopupKidsLock::create("facebook", &listener_), 4, 5, 6);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        enter(gate, {1, 2, 3});
        // A fourth press while the shake runs changes nothing.
        enter(gate, {4});
        EXPECT_EQ(gate->getInputCount(), 3);
        seconds(0.6f);
        if (attempt < 3) {
            EXPECT_TRUE(listener_.results.empty()) << attempt;
            EXPECT_EQ(gate->getInputCount(), 0);
            EXPECT_EQ(gate->getInputSlot(0)->getChildrenCount(), 0u);
            EXPECT_EQ(pieces(gate), 5u);
            EXPECT_EQ(gate->getDigit(0), 4);
            // The shake ends where it began.
            EXPECT_FLOAT_EQ(gate->getPopupRoot()->getPosition().x, 0.f);
        }
    }
    ASSERT_EQ(listener_.results.size(), 1u);
    EXPECT_FALSE(listener_.results[0].success);
    EXPECT_FALSE(listener_.results[0].cancelled);
}

TEST_F(GateTest, BackKeyCancelsSilentlyAndTheCloseItemWithItsSound) {
    PopupKidsLock* gate = show(PopupKidsLock::create("review", &listener_), 1, 2, 3);
    enter(gate, {1});
    const size_t sounds = audio_->countCalls("playEffect");
    engine::input::backKey();
    frames(1);
    ASSERT_EQ(listener_.results.size(), 1u);
    EXPECT_TRUE(listener_.results[0].cancelled);
    EXPECT_FALSE(listener_.results[0].success);
    EXPECT_EQ(audio_->countCalls("playEffect"), sounds);

    // Held here: a closed popup is otherwise released with the scene graph's last reference.
    engine::RefPtr<PopupKidsLock> second =
        show(PopupKidsLock::create("review", &listener_), 1, 2, 3);
    // The close item hands itself in.
    second->onClickCloseBtn(PlioUtil::findFirstChildByTag(second->getPopupRoot(), 5));
    EXPECT_EQ(listener_.results.size(), 2u);
    EXPECT_TRUE(listener_.results[1].cancelled);
    EXPECT_EQ(audio_->countCalls("playEffect"), sounds + 1);
    // Closed already: a second cancel reports nothing.
    second->onClickCloseBtn(nullptr);
    EXPECT_EQ(listener_.results.size(), 2u);
}

TEST_F(GateTest, TwinSpacesItsWordsAndSetsTheCommasLow) {
    MoreApps::MoreAppsKidsLock* gate =
        show(MoreApps::MoreAppsKidsLock::create("app", &listener_), 3, 1, 4);
    engine::Node* line = gate->getWordPlaceholder()->getChildren().at(0);
    ASSERT_EQ(line->getChildrenCount(), 5u);
    float sum = 0.f;
    for (size_t i = 0; i < 5; ++i) {
        engine::Node* piece = line->getChildren().at(i);
        const bool comma = i % 2 == 1;
        EXPECT_FLOAT_EQ(piece->getPosition().y, comma ? -30.f : 0.f) << i;
        EXPECT_EQ(piece->getAnchorPoint(),
                  comma ? engine::Vec2(0.f, 0.f) : engine::Vec2(0.f, 0.5f));
        sum += piece->getContentSize().width;
    }
    EXPECT_NEAR(line->getContentSize().width, sum + 50.f, 5.f);

    // Its back key sounds before it cancels; its sound is its own.
    const size_t sounds = audio_->countCalls("playEffect");
    engine::input::backKey();
    frames(1);
    EXPECT_EQ(audio_->countCalls("playEffect"), sounds + 1);
    ASSERT_EQ(listener_.results.size(), 1u);
    EXPECT_TRUE(listener_.results[0].cancelled);
}

TEST_F(GateTest, DigitsAreDrawnOnceFromZeroToNine) {
    for (int n = 0; n < 20; ++n) {
        PopupKidsLock* gate = PopupKidsLock::create("k", &listener_);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(gate->getDigit(i), 0);
            EXPECT_LE(gate->getDigit(i), 9);
        }
    }
}

}  // namespace
