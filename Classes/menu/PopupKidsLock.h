// The parental gate: three random digits written out as number-word pictures that an adult
// types in on a keypad; it stands before every way out of the app.
#pragma once

#include <cstdint>
#include <string>

#include "Classes/framework/PlioPopupScene.h"

class PopupKidsLockResultListener {
public:
    virtual ~PopupKidsLockResultListener() = default;
    // Success (true, false), failure (false, false) or cancel (false, true).
    virtual void onPopupKidsLockResult(std::string key, bool success, bool cancelled) = 0;
};

// What the gate and its cross-promotion twin share: the puzzle, the attempts and the timings.
// The files, sounds and the spacing of the words are a variant's own.
class KidsLockBase : public PlioPopupScene {
public:
    static constexpr int kDigitCount = 3;
    static constexpr int kAttempts = 3;
    static constexpr float kDesignHeight = 768.f;
    static constexpr float kSuccessDelay = 0.3f;
    // One shake: -10, three times (+20, -20), +10; 0.49 s, ending where it began.
    static constexpr float kShakeStep = 0.035f;

    void onEnter() override;
    void keyBackClicked() override;
    engine::MenuHandler onResolveMenuSelector(engine::Ref* target, const std::string& selectorName,
                                              engine::Node* item) override;

    virtual void onClickCloseBtn(engine::Ref* item);
    virtual void onClickNum(engine::Ref* item);
    // Starts an attempt: the inputs cleared and the number words laid out.
    virtual void refreshLayout();
    virtual void onCancel();
    virtual void onFailed();
    virtual void onSuccess();
    void closePopup() override;

    int getDigit(int index) const { return digits[index]; }
    // Tests: a known number in place of the random one.
    void setDigits(int first, int second, int third);
    int getInputCount() const { return inputCount; }
    int getFailCount() const { return failCount; }
    const std::string& getKey() const { return key; }
    engine::Node* getPopupRoot() const { return popupRoot; }
    engine::Node* getWordPlaceholder() const { return wordPlaceholder; }
    engine::Node* getInputSlot(int index) const { return inputSlots[index]; }

protected:
    struct Files {
        const char* popup;
        const char* word;  // "%d"
        const char* comma;
        const char* entered;  // "%d"
        const char* clickSound;
        const char* backSound;  // none: the back key is silent
        bool spacedWords;
    };
    explicit KidsLockBase(const Files& files) : files_(files) {}
    bool initWithKey(const std::string& key);
    virtual void report(bool success, bool cancelled) = 0;

private:
    void finish(bool success, bool cancelled);

    Files files_;
    engine::Node* popupRoot = nullptr;
    engine::Node* inputSlots[kDigitCount] = {nullptr, nullptr, nullptr};
    engine::Node* wordPlaceholder = nullptr;
    int32_t digits[kDigitCount] = {0, 0, 0};
    int inputCount = 0;
    bool allCorrect = true;
    int failCount = 0;
    bool finished = false;
    std::string key;
};

class PopupKidsLock : public KidsLockBase {
public:
    static constexpr const char* kPopupFile = "kidslock/kidslock_popup.ccbi";
    static constexpr const char* kWordPicture = "kidslock/kidslock_wordnum_%d.png";
    static constexpr const char* kCommaPicture = "kidslock/kidslock_wordnum_comma.png";
    static constexpr const char* kDigitPicture = "kidslock/kidslock_num_%d.png";
    static constexpr const char* kButtonSound = "sound/main/main_sound_btn.wav";

    static PopupKidsLock* create(const std::string& key, PopupKidsLockResultListener* listener);
    PopupKidsLock();
    const char* getClassName() const override { return "PopupKidsLock"; }
    virtual bool initWithListener(const std::string& key, PopupKidsLockResultListener* listener);
    void onExit() override;

protected:
    void report(bool success, bool cancelled) override;

private:
    PopupKidsLockResultListener* listener = nullptr;
};
