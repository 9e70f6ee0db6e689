// The loading overlay's content is built when it enters and dropped when it leaves.
#include "Classes/app/PopupLoading.h"

#include "Classes/framework/PlioUtil.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"

// Each entry adds a half-opaque black layer of window size and the scene file's root, centred by
// its middle; each exit removes all children, so a second entry does not stack another set.
PopupLoading* PopupLoading::create() {
    return engine::createObject<PopupLoading>();
}

void PopupLoading::onEnter() {
    PlioPopupScene::onEnter();
    const engine::Size screen = engine::Director::getInstance()->getWinSize();
    addChild(
        engine::LayerColor::create(engine::Color4B(0, 0, 0, 128), screen.width, screen.height));
    // If the file yields no root, the dimming layer stands alone.
    if (engine::Node* root = PlioUtil::loadSceneFile(kSceneFile, this)) {
        root->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        root->setPosition(engine::Vec2(screen.width * 0.5f, screen.height * 0.5f));
        addChild(root);
    }
}

void PopupLoading::onExit() {
    PlioPopupScene::onExit();
    removeAllChildren();
}
