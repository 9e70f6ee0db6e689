// The main menu's tests: the generated asset root, a host that keeps properties and packs,
// a 1366 × 768 window and a main scene running in it.
#pragma once

#include <gtest/gtest.h>

#include "Classes/app/LocalUtil.h"
#include "Classes/framework/PlioSoundManager.h"
#include "Classes/app/GameApplication.h"
#include "Classes/menu/MainScene.h"
#include "engine/audio/SilentAudioEngine.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/renderer/TextureCache.h"
#include "tests/content/content_fixture.h"
#include "tests/support/GLTestSupport.h"

namespace menu_test {

using content_test::album;
using content_test::catalogue;
using content_test::ContentHost;

class MenuTest : public testing_support::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        useScreen(1366, 768);
        engine::FileUtils::resetInstance();
        engine::FileUtils::getInstance()->setResourceRoot(std::string(NUMBAROO_TEST_ASSET_ROOT) +
                                                          "/");
        PlioLocalizedString::sharedInstance()->loadXml("strings/strings.xml", "en");
        auto audio = std::make_unique<engine::SilentAudioEngine>();
        audio_ = audio.get();
        engine::AudioEngine::setInstance(std::move(audio));
        PlioSoundManager::resetState();
        LocalUtil::resetState();
        PlioUtil::setCurrentLanguageCode("en");
        DataManager::shareInstance()->resetState();
        MainScene::s_lastScrollPos = 10.f;
        MainScene::firstForegroundCheck = true;
        MainScene::exitRequested = false;
        host_.answerAlways("MoxGameUtils.getNetworkState", bridge::HostValue::ofInt(2));
    }
    void TearDown() override {
        engine::Director::getInstance()->reset();
        DataManager::shareInstance()->resetState();
        LocalUtil::resetState();
        PlioSoundManager::resetState();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::TextureCache::getInstance()->removeAllTextures();
        engine::AudioEngine::setInstance(nullptr);
        engine::FileUtils::resetInstance();
        GLTest::TearDown();
    }
    // Albums 1 to 16; the ones listed are on the device already.
    void sixteenAlbums(const std::vector<int>& downloaded) {
        std::vector<std::string> albums;
        for (int id = 1; id <= 16; ++id) {
            const std::string url = strutil::format("a%d.npk", id);
            albums.push_back(album(id, url));
            host_.stored.erase(url);
        }
        for (int id : downloaded)
            host_.stored[strutil::format("a%d.npk", id)] = 100;
        DataManager::shareInstance()->parseData(catalogue(albums));
    }
    MainScene* run() {
        MainScene* scene = MainScene::create();
        engine::Director::getInstance()->runWithScene(scene);
        frames(2);
        return scene;
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            engine::Director::getInstance()->mainLoop(1.f / 60.f);
    }
    void seconds(float s) { frames(static_cast<int>(s * 60.f + 0.5f)); }
    void network(int state) {
        host_.answerAlways("MoxGameUtils.getNetworkState", bridge::HostValue::ofInt(state));
    }

    ContentHost host_;
    engine::SilentAudioEngine* audio_ = nullptr;
};

}  // namespace menu_test
