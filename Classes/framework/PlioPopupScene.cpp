// The popup's backup of the touch and keypad switches under its parent, taken on enter and put
// back on exit.
#include "Classes/framework/PlioPopupScene.h"

#include "Classes/framework/PlioUtil.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"

PlioPopupScene* PlioPopupScene::create() {
    return engine::createObject<PlioPopupScene>();
}

PlioPopupScene* PlioPopupScene::create(bool disableTouchOnShow, bool disableKeypadOnShow) {
    return engine::createWith<PlioPopupScene>([&](PlioPopupScene* popup) {
        return popup->initWithConfig(disableTouchOnShow, disableKeypadOnShow);
    });
}

PlioPopupScene::~PlioPopupScene() {
    releaseBackups();
}

bool PlioPopupScene::init() {
    return initWithConfig(true, true);
}

bool PlioPopupScene::initWithConfig(bool disableTouchOnShow, bool disableKeypadOnShow) {
    disableTouchOnShow_ = disableTouchOnShow;
    disableKeypadOnShow_ = disableKeypadOnShow;
    return PlioScene::init();
}

void PlioPopupScene::showPopup(engine::Node* parent, int zOrder) {
    if (!parent) parent = engine::Director::getInstance()->getRunningScene();
    if (!parent) {
        ENGINE_LOGW("popup", "no parent and no running scene; the popup is not shown");
        return;
    }
    // The add would be refused, and the popup still guards the parent it is under.
    if (getParent()) {
        ENGINE_LOGW("popup", "showPopup: already shown; it stays where it is");
        return;
    }
    popupParent_ = parent;
    parent->addChild(this, zOrder);
}

void PlioPopupScene::closePopup() {
    removeFromParentAndCleanup(true);
}

void PlioPopupScene::keyBackClicked() {
    closePopup();
}

void PlioPopupScene::onEnter() {
    PlioScene::onEnter();
    releaseBackups();
    // A popup added with addChild instead of showPopup still guards its parent.
    if (!popupParent_ || popupParent_ != getParent()) popupParent_ = getParent();
    if (!popupParent_) return;

    if (disableTouchOnShow_) {
        for (engine::TouchableObject* object : PlioUtil::findAllTouchEnable(popupParent_, true)) {
            if (object == static_cast<engine::TouchableObject*>(this)) continue;
            disabledTouchables_.emplace_back(dynamic_cast<engine::Ref*>(object), object);
            object->setTouchEnabled(false);
        }
    }
    if (disableKeypadOnShow_) {
        for (engine::KeypadObject* object : PlioUtil::findAllKeyPadEnable(popupParent_, true)) {
            if (object == static_cast<engine::KeypadObject*>(this)) continue;
            disabledKeypadables_.emplace_back(dynamic_cast<engine::Ref*>(object), object);
            object->setKeypadEnabled(false);
        }
    }
}

void PlioPopupScene::onExit() {
    PlioScene::onExit();
    restoreBackups();
}

void PlioPopupScene::restoreBackups() {
    // Moved out first: switching an object on may run code that shows or closes popups.
    auto touchables = std::move(disabledTouchables_);
    auto keypadables = std::move(disabledKeypadables_);
    disabledTouchables_.clear();
    disabledKeypadables_.clear();
    for (auto& held : touchables)
        held.second->setTouchEnabled(true);
    for (auto& held : keypadables)
        held.second->setKeypadEnabled(true);
}

void PlioPopupScene::releaseBackups() {
    disabledTouchables_.clear();
    disabledKeypadables_.clear();
}
