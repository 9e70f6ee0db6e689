// Tutorial pages: one picture in memory at a time, a narration per page, a tap to turn.
#include "Classes/app/TutorialScene.h"

#include "Classes/app/LocalUtil.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "Classes/menu/MainScene.h"
#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/TextureCache.h"

TutorialScene* TutorialScene::create() {
    return engine::createObject<TutorialScene>();
}

void TutorialScene::onEnter() {
    PlioScene::onEnter();
    if (MoxGameProperty::sharedInstance()->getBool(kTutorialProperty, true)) {
        loadTutorial(1);
    } else {
        goMainScene();
    }
    // The main menu's music starts here and carries on into it.
    PlioSoundManager::playBackgroundMusic(kMusic);
}

void TutorialScene::loadTutorial(int page) {
    removeAllChildren();
    // The previous page's picture leaves memory before the next one loads.
    engine::TextureCache::getInstance()->removeUnusedTextures();

    // The page after the last has no picture: asked whether it exists, not requested, so the
    // end of the tutorial is no missing file.
    const std::string file = strutil::format(kPagePicture, page);
    engine::Sprite* picture = engine::FileUtils::getInstance()->isFileExist(file)
                                  ? engine::Sprite::create(file)
                                  : nullptr;
    if (!picture) {
        page_ = 0;
        for (int n = 1; n <= kNarratedPages; ++n) {
            PlioSoundManager::unloadEffect(strutil::format(kPageNarration, n));
        }
        MoxGameProperty::sharedInstance()->setBool(kTutorialProperty, false);
        goMainScene();
        return;
    }
    page_ = page;
    const engine::Size size = getContentSize();
    picture->setAnchorPoint(engine::Vec2(0.f, 1.f));
    picture->setPosition(engine::Vec2(0.f, size.height));
    // The pages are drawn 1024 wide.
    picture->setScale(size.width / 1024.f);
    addChild(picture);
    if (engine::Node* menu = PlioUtil::loadSceneFile(kMenuFile, this)) addChild(menu);

    PlioSoundManager::stopAllEffects();
    PlioSoundManager::playEffect(strutil::format(kPageNarration, page));
    registerClickEvent(picture, strutil::format("%s,%d", "nextBtn", page));
}

void TutorialScene::onClickEvent(engine::Node* /*node*/, PlioCommand* command,
                                 engine::Touch* /*touch*/) {
    if (!command || command->getArgCount() < 1 || command->getArg(0) != "nextBtn") return;
    const int page = command->getArgCount() > 1 ? strutil::parseString<int>(command->getArg(1)) : 1;
    loadTutorial(page + 1);
    PlioSoundManager::playEffect(kButtonSound);
}

void TutorialScene::goMainScene() {
    LocalUtil::replaceSceneByDefaultTransition(0.3f, MainScene::create());
}
