// The fixture of the app's screen tests: the 1366 × 768 headless screen, a host that keeps
// properties, silent audio that records, the app's resources and its state reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/app/LocalUtil.h"
#include "Classes/content/DataManager.h"
#include "Classes/framework/PlioLocalizedString.h"
#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/PlioUtil.h"
#include "engine/audio/SilentAudioEngine.h"
#include "engine/director/Director.h"
#include "engine/image/Image.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/TextureCache.h"
#include "tests/content/content_fixture.h"
#include "tests/support/GLTestSupport.h"

namespace testing_support {

// Header only: it needs the app's classes, which the engine's support library does not link.
class ScreenTest : public GLTest {
protected:
    // The generated asset root when the build makes one, otherwise the text resources alone.
    static std::string resourceRoot() {
#ifdef NUMBAROO_TEST_ASSET_ROOT
        return std::string(NUMBAROO_TEST_ASSET_ROOT) + "/";
#else
        return sourceDir() + "/resources/";
#endif
    }
    static bool hasPictures() {
#ifdef NUMBAROO_TEST_ASSET_ROOT
        return true;
#else
        return false;
#endif
    }

    void SetUp() override {
        GLTest::SetUp();
        useScreen(1366, 768);
        engine::FileUtils::resetInstance();
        engine::FileUtils::getInstance()->setResourceRoot(resourceRoot());
        PlioLocalizedString::sharedInstance()->loadXml("strings/strings.xml", "en");
        auto audio = std::make_unique<engine::SilentAudioEngine>();
        audio_ = audio.get();
        engine::AudioEngine::setInstance(std::move(audio));
        PlioSoundManager::resetState();
        LocalUtil::resetState();
        PlioUtil::setCurrentLanguageCode("en");
        DataManager::shareInstance()->resetState();
    }
    void TearDown() override {
        engine::Director::getInstance()->reset();
        DataManager::shareInstance()->resetState();
        LocalUtil::resetState();
        PlioSoundManager::resetState();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::TextureCache::getInstance()->removeAllTextures();
        engine::AudioEngine::setInstance(nullptr);
        audio_ = nullptr;
        engine::FileUtils::resetInstance();
        GLTest::TearDown();
    }

    void seconds(float s) {
        frames(static_cast<int>(s * 60.f + 0.5f));
    }
    engine::Scene* running() const {
        return engine::Director::getInstance()->getRunningScene();
    }
    // One frame drawn to the screen, read back; frames only run their updates otherwise.
    engine::Image draw() {
        engine::Director* director = engine::Director::getInstance();
        director->setRenderer(&renderer());
        frames(1);
        director->setRenderer(nullptr);
        return readScreen();
    }

    content_test::ContentHost host_;
    engine::SilentAudioEngine* audio_ = nullptr;
};

}  // namespace testing_support
