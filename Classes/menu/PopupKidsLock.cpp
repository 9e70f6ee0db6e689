// The gate's puzzle: one number per popup, three attempts at it, a shake for a wrong one, and
// exactly one result for the caller once the popup has closed.
#include "Classes/menu/PopupKidsLock.h"

#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"
#include "engine/renderer/TextureCache.h"

// ---- The shared puzzle -------------------------------------------------------------------------

bool KidsLockBase::initWithKey(const std::string& newKey) {
    // One set of digits serves the whole popup: a wrong attempt empties the slots through
    // refreshLayout() but leaves these numbers as they are.
    for (int32_t& digit : digits)
        digit = PlioUtil::random_int(10);
    key = newKey;
    return PlioPopupScene::init();
}

// Before the layout is loaded, the numbers simply wait for onEnter(). Afterwards the puzzle is
// redrawn at once, which also throws away digits already entered but leaves failCount alone.
void KidsLockBase::setDigits(int first, int second, int third) {
    digits[0] = first;
    digits[1] = second;
    digits[2] = third;
    if (popupRoot) refreshLayout();
}

void KidsLockBase::onEnter() {
    PlioPopupScene::onEnter();
    engine::TextureCache::getInstance()->removeUnusedTextures();
    if (popupRoot) return;  // shown again: the layout is already there

    const engine::Size size = getContentSize();
    engine::LayerColor* dim =
        engine::LayerColor::create(engine::Color4B(0, 0, 0, 128), size.width, size.height);
    // It takes every touch that misses the keypad, so nothing under the gate is reached.
    dim->addStringTag(kTouchableTag);
    addChild(dim);

    popupRoot = PlioUtil::loadSceneFile(files_.popup, this);
    if (!popupRoot) {
        ENGINE_LOGE("kidslock", "the gate's popup %s cannot be loaded", files_.popup);
        return;
    }
    refreshLayout();
    // Height alone sets the scale, on both axes: a scene 1.5 times as tall as kDesignHeight shows
    // the layout at 1.5, whatever its width.
    popupRoot->setScale(size.height / kDesignHeight);
    popupRoot->setPosition(engine::Vec2(0.f, 0.f));
    // The holder sits at the centre of the dim layer, so the popup grows from there. It also keeps
    // the two movements apart: the holder is scaled on opening, while the shake moves popupRoot
    // inside it.
    engine::Node* holder = engine::Node::create();
    holder->setPosition(
        engine::Vec2(dim->getContentSize().width * 0.5f, dim->getContentSize().height * 0.5f));
    holder->addChild(popupRoot);
    dim->addChild(holder);
    holder->setScale(0.f);
    engine::RefPtr<engine::Node> grow(holder);
    dim->runAction(engine::Sequence::create(
        {engine::FadeTo::create(0.1f, 128), engine::CallFunc::create([grow] {
             grow->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(0.3f, 1.f)));
         })}));
}

// Starts an attempt: finds the slots again, empties them, resets the input state and rebuilds the
// line of number words. A slot missing from the layout stays null and is skipped.
void KidsLockBase::refreshLayout() {
    if (!popupRoot) return;
    for (int i = 0; i < kDigitCount; ++i) {
        inputSlots[i] = PlioUtil::findFirstChildByTag(popupRoot, strutil::format("inp_%d", i + 1));
    }
    wordPlaceholder = PlioUtil::findFirstChildByTag(popupRoot, "wordnum_placeholder");
    inputCount = 0;
    allCorrect = true;
    for (engine::Node* slot : inputSlots) {
        if (slot) slot->removeAllChildren();
    }
    if (!wordPlaceholder) return;
    wordPlaceholder->removeAllChildren();

    engine::Node* line = engine::Node::create();
    const float gap = files_.spacedWords ? 10.f : 0.f;
    float x = 0.f;
    // Words and commas alternate, with odd pieces being commas. For three digits the pieces run 0
    // to 4, and piece 4 shows digits[2].
    for (int piece = 0; piece < 2 * kDigitCount - 1; ++piece) {
        const bool comma = piece % 2 == 1;
        engine::Sprite* sprite = engine::Sprite::create(
            comma ? std::string(files_.comma) : strutil::format(files_.word, digits[piece / 2]));
        if (!sprite) continue;
        if (comma && files_.spacedWords) {
            // The twin sets its commas below the line of words.
            sprite->setAnchorPoint(engine::Vec2(0.f, 0.f));
            sprite->setPosition(engine::Vec2(x, -30.f));
        } else {
            sprite->setAnchorPoint(engine::Vec2(0.f, 0.5f));
            sprite->setPosition(engine::Vec2(x, 0.f));
        }
        line->addChild(sprite);
        // The next piece starts on a whole unit: from x = 0, a width of 40.5 and a gap of 10 give
        // 50.5, cut to 50.
        x = static_cast<float>(static_cast<int>(x + sprite->getContentSize().width + gap));
    }
    // The line needs its summed width here, because the 0.5 anchor centres it on the placeholder
    // by content size.
    line->setContentSize(engine::Size(x, 0.f));
    line->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    wordPlaceholder->addChild(line);
}

void KidsLockBase::onClickNum(engine::Ref* item) {
    // A full input also blocks the keypad during the success delay and the shake, until
    // refreshLayout() sets the count back to 0.
    if (inputCount >= kDigitCount || finished) return;
    PlioSoundManager::playEffect(files_.clickSound);
    auto* node = dynamic_cast<engine::Node*>(item);
    if (!node) return;
    const int digit = node->getTag();
    // The pressed button's tag is the digit, compared by position. One miss spoils the attempt:
    // for 3, 7, 1 the entry 3, 2, 1 turns this false at the second digit, and the matching third
    // does not restore it.
    allCorrect = allCorrect && digit == digits[inputCount];
    if (engine::Node* slot = inputSlots[inputCount]) {
        if (engine::Sprite* shown =
                engine::Sprite::create(strutil::format(files_.entered, digit))) {
            slot->addChild(shown);
        }
    }
    ++inputCount;
    if (inputCount < kDigitCount || !popupRoot) return;

    if (allCorrect) {
        // The close button still works during this delay, so finish() may already have run as a
        // cancel when onSuccess() arrives.
        popupRoot->runAction(
            engine::Sequence::create({engine::DelayTime::create(kSuccessDelay),
                                      engine::CallFunc::create([this] { onSuccess(); })}));
        return;
    }
    const float step = kShakeStep;
    // The moves are relative and must add up to zero, or the popup would drift with each wrong
    // attempt: -10, three times +20 and -20, then +10. The whole shake lasts 14 steps.
    popupRoot->runAction(engine::Sequence::create(
        {engine::MoveBy::create(step, engine::Vec2(-10.f, 0.f)),
         engine::Repeat::create(
             engine::Sequence::create({engine::MoveBy::create(2 * step, engine::Vec2(20.f, 0.f)),
                                       engine::MoveBy::create(2 * step, engine::Vec2(-20.f, 0.f))}),
             3),
         engine::MoveBy::create(step, engine::Vec2(10.f, 0.f)), engine::CallFunc::create([this] {
             // With three attempts, failCount goes from 0 to 1 to 2 on the first two misses, and
             // the third ends the gate.
             if (failCount < kAttempts - 1) {
                 ++failCount;
                 refreshLayout();
             } else {
                 onFailed();
             }
         })}));
}

void KidsLockBase::onClickCloseBtn(engine::Ref* item) {
    // A null item means the back key, which has played its own sound if it has one.
    if (item) PlioSoundManager::playEffect(files_.clickSound);
    if (getParent()) onCancel();
}

void KidsLockBase::keyBackClicked() {
    if (files_.backSound) PlioSoundManager::playEffect(files_.backSound);
    onClickCloseBtn(nullptr);
}

void KidsLockBase::closePopup() {
    PlioPopupScene::closePopup();
}

void KidsLockBase::onCancel() {
    finish(false, true);
}

// Running out of attempts and cancelling both report success as false; only the cancelled flag
// tells them apart.
void KidsLockBase::onFailed() {
    finish(false, false);
}

void KidsLockBase::onSuccess() {
    finish(true, false);
}

void KidsLockBase::finish(bool success, bool cancelled) {
    // One result per popup: a cancel racing the success delay must not report twice.
    if (finished) return;
    // Set before closing, so that a call coming back here from closePopup() or report() returns at
    // once.
    finished = true;
    // Closing can drop the last reference; the listener is told after the popup has gone.
    engine::RefPtr<KidsLockBase> keep(this);
    closePopup();
    report(success, cancelled);
}

engine::MenuHandler KidsLockBase::onResolveMenuSelector(engine::Ref* target,
                                                        const std::string& selectorName,
                                                        engine::Node* item) {
    // Only selectors aimed at this popup are matched by name; other targets and unknown names go
    // to the base class. The returned handlers hold a bare this and must not be called after the
    // popup is gone.
    if (target != static_cast<engine::Ref*>(this)) {
        return PlioPopupScene::onResolveMenuSelector(target, selectorName, item);
    }
    if (selectorName == "onClickClose")
        return [this](engine::Ref* sender) { onClickCloseBtn(sender); };
    if (selectorName == "onClickNum") return [this](engine::Ref* sender) { onClickNum(sender); };
    return PlioPopupScene::onResolveMenuSelector(target, selectorName, item);
}

// ---- The main gate -----------------------------------------------------------------------------

PopupKidsLock::PopupKidsLock()
    : KidsLockBase(Files{kPopupFile, kWordPicture, kCommaPicture, kDigitPicture, kButtonSound,
                         nullptr, false}) {}

// The popup is returned autoreleased, so the caller has to add it to a parent or retain it to keep
// it. A failed init gives null.
PopupKidsLock* PopupKidsLock::create(const std::string& key,
                                     PopupKidsLockResultListener* listener) {
    auto* popup = new PopupKidsLock();
    popup->autorelease();
    return popup->initWithListener(key, listener) ? popup : nullptr;
}

bool PopupKidsLock::initWithListener(const std::string& key,
                                     PopupKidsLockResultListener* newListener) {
    listener = newListener;
    return initWithKey(key);
}

void PopupKidsLock::onExit() {
    KidsLockBase::onExit();
    // This stops every effect that is playing, not just the popup's own.
    PlioSoundManager::stopAllEffects();
}

void PopupKidsLock::report(bool success, bool cancelled) {
    // The key given at creation goes back unchanged, so one listener can tell several gates apart.
    // Without a listener the result is dropped.
    if (listener) listener->onPopupKidsLockResult(getKey(), success, cancelled);
}
