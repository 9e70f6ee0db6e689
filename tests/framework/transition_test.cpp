// The cross-fade transitions, drawn in a headless GL context: the outgoing picture fades out
// over the incoming one, the outgoing scene goes at once, PlioTransition_CrossFade empties the
// unused caches before it draws the incoming scene (so the cache holds only the screen on show),
// and the hand-over at the end.
#include "Classes/framework/PlioTransition.h"

#include "engine/actions/ActionManager.h"
#include "engine/director/Director.h"
#include "engine/image/Image.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/renderer/TextureCache.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 90;

// A scene filled with one colour that can report when it is drawn.
class ColourScene : public engine::Scene {
public:
    static ColourScene* create(const engine::Color4B& colour) {
        return engine::createWith<ColourScene>([&](ColourScene* s) {
            if (!s->init()) return false;
            s->addChild(engine::LayerColor::create(colour));
            return true;
        });
    }
    void visit(engine::Renderer& renderer, const engine::RenderState& state) override {
        if (onVisit) onVisit();
        engine::Scene::visit(renderer, state);
    }
    std::function<void()> onVisit;
};

class TransitionTest : public testing_support::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (HasFatalFailure()) return;
        useScreen(kWidth, kHeight);
        engine::Director* director = engine::Director::getInstance();
        director->setRenderer(&renderer());
        out_ = ColourScene::create(engine::Color4B(255, 0, 0, 255));
        in_ = ColourScene::create(engine::Color4B(0, 0, 255, 255));
        director->runWithScene(out_.get());
        frames(1);
    }
    void TearDown() override {
        engine::Director::getInstance()->reset();
        out_.reset();
        in_.reset();
        GLTest::TearDown();
    }

    // One frame, and the colour at the middle of the screen.
    engine::Color4B frame() {
        frames(1);
        return readScreen().pixel(kWidth / 2, kHeight / 2);
    }

    engine::RefPtr<ColourScene> out_;
    engine::RefPtr<ColourScene> in_;
};

TEST_F(TransitionTest, TheOutgoingPictureFadesOverTheIncomingOneThenHandsOver) {
    engine::Director* director = engine::Director::getInstance();
    engine::RefPtr<PlioTransitionCrossFade> fade = PlioTransitionCrossFade::create(0.5f, in_.get());
    ASSERT_NE(fade, nullptr);
    director->replaceScene(fade.get());

    const engine::Color4B first = frame();
    EXPECT_GT(first.r, 200);
    EXPECT_LT(first.b, 40);
    // The outgoing scene has left already; only its picture is drawn.
    EXPECT_EQ(fade->getOutScene(), nullptr);
    EXPECT_FALSE(out_->isRunning());
    engine::Node* layer = fade->getChildByTag(PlioTransitionCrossFade::kPictureLayerTag);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getZOrder(), 2);
    ASSERT_NE(fade->getInPicture(), nullptr);
    EXPECT_EQ(fade->getInPicture()->getBlendFunc(), engine::BlendFunc::additive());
    EXPECT_EQ(fade->getOutPicture()->getBlendFunc(), engine::BlendFunc::alphaNonPremultiplied());
    EXPECT_EQ(fade->getInPicture()->getPosition(), engine::Vec2(kWidth / 2.f, kHeight / 2.f));

    for (int i = 0; i < 14; ++i)
        frame();
    const engine::Color4B middle = frame();  // half-way: less red, more blue
    EXPECT_LT(middle.r, first.r - 100);
    EXPECT_GT(middle.b, first.b + 80);

    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_EQ(director->getRunningScene(), in_.get());
    const engine::Color4B last = frame();
    EXPECT_LT(last.r, middle.r);
    EXPECT_LT(last.r, 5);
    EXPECT_GT(last.b, 250);
    EXPECT_EQ(fade->getChildByTag(PlioTransitionCrossFade::kPictureLayerTag), nullptr);
}

TEST_F(TransitionTest, OnlyTheSecondCrossFadeEmptiesTheUnusedCachesBeforeDrawingTheNewScene) {
    engine::TextureCache* textures = engine::TextureCache::getInstance();
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    const engine::Image pixels = engine::Image::fromPixels(2, 2, std::vector<uint8_t>(16, 255));
    auto prepare = [&] {
        engine::Texture2D* unused = textures->addImage(pixels, "unused");
        frames->addSpriteFrame(engine::SpriteFrame::create(unused, engine::Rect(0, 0, 1, 1)),
                               "unusedFrame");
        pool_.drain();
    };

    struct Case {
        bool purging;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.purging);
        prepare();
        ASSERT_NE(textures->getTextureForKey("unused"), nullptr);
        bool cachedWhileDrawn = true;
        engine::RefPtr<ColourScene> next = ColourScene::create(engine::Color4B(0, 255, 0, 255));
        next->onVisit = [&] { cachedWhileDrawn = textures->getTextureForKey("unused") != nullptr; };
        engine::Scene* transition =
            c.purging
                ? static_cast<engine::Scene*>(PlioTransition_CrossFade::create(0.3f, next.get()))
                : PlioTransitionCrossFade::create(0.3f, next.get());
        engine::Director::getInstance()->replaceScene(transition);
        frame();
        EXPECT_EQ(cachedWhileDrawn, !c.purging);
        EXPECT_EQ(frames->getSpriteFrameByName("unusedFrame") != nullptr, !c.purging);
        for (int i = 0; i < 25; ++i)
            frame();
        EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), next.get());
    }
}

// The director lets go of the outgoing scene before a transition enters, so the transition's
// early release frees it, and the purge its textures, before the incoming picture is made.
TEST_F(TransitionTest, TheOutgoingScenesImagesAreGoneBeforeTheIncomingPictureIsMade) {
    engine::TextureCache* textures = engine::TextureCache::getInstance();
    const engine::Image pixels = engine::Image::fromPixels(2, 2, std::vector<uint8_t>(16, 255));
    out_->addChild(engine::Sprite::createWithTexture(textures->addImage(pixels, "outgoing")));
    out_.reset();  // the director alone holds the outgoing scene now
    pool_.drain();
    bool cachedWhileDrawn = true;
    in_->onVisit = [&] { cachedWhileDrawn = textures->getTextureForKey("outgoing") != nullptr; };
    engine::Director::getInstance()->replaceScene(
        PlioTransition_CrossFade::create(0.3f, in_.get()));
    frame();
    EXPECT_FALSE(cachedWhileDrawn);
}

// A cross-fade cut short by another scene change must take its fade along: the fade's steps
// point at the transition, and the picture must not outlive it in the action manager.
TEST_F(TransitionTest, ACrossFadeCutShortLeavesNoFadeBehind) {
    engine::Director* director = engine::Director::getInstance();
    for (const bool purging : {false, true}) {
        SCOPED_TRACE(purging);
        engine::RefPtr<ColourScene> next = ColourScene::create(engine::Color4B(0, 255, 0, 255));
        engine::RefPtr<PlioTransitionCrossFade> fade =
            purging ? PlioTransition_CrossFade::create(0.5f, in_.get())
                    : PlioTransitionCrossFade::create(0.5f, in_.get());
        director->replaceScene(fade.get());
        frames(2);
        engine::RefPtr<engine::Sprite> picture = fade->getOutPicture();
        ASSERT_NE(picture, nullptr);
        ASSERT_GT(director->getActionManager()->getNumberOfRunningActionsInTarget(picture.get()),
                  0u);

        director->replaceScene(next.get());
        frames(1);
        pool_.drain();
        EXPECT_EQ(director->getActionManager()->getNumberOfRunningActionsInTarget(picture.get()),
                  0u);
        EXPECT_EQ(picture->referenceCount(), 1u);  // only this test holds it now
        EXPECT_EQ(fade->referenceCount(), 1u);
        // Past the fade's end the later scene is still the one shown.
        frames(40);
        EXPECT_EQ(director->getRunningScene(), next.get());
        director->replaceScene(out_.get());
        frames(1);
    }
}

// Each scene change through the purging cross-fade leaves the cache with the bytes of the
// screen on show, never those of the screens before it.
TEST_F(TransitionTest, AfterEachPurgingCrossFadeTheCacheHoldsOnlyTheNewScreensPictures) {
    engine::TextureCache* textures = engine::TextureCache::getInstance();
    engine::Director* director = engine::Director::getInstance();
    struct Screen {
        const char* key;
        int width, height;
    };
    const Screen screens[] = {{"first", 16, 16}, {"second", 4, 2}, {"third", 8, 8}};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.key);
        const size_t pixels = size_t(screen.width) * size_t(screen.height) * 4;
        engine::RefPtr<ColourScene> next = ColourScene::create(engine::Color4B(0, 255, 0, 255));
        const engine::Image image =
            engine::Image::fromPixels(screen.width, screen.height, std::vector<uint8_t>(pixels));
        next->addChild(engine::Sprite::createWithTexture(textures->addImage(image, screen.key)));
        director->replaceScene(PlioTransition_CrossFade::create(0.1f, next.get()));
        next.reset();
        pool_.drain();
        for (int i = 0; i < 10; ++i)
            frame();
        ASSERT_EQ(director->getRunningScene()->getChildrenCount(), 2u);  // the colour, the sprite
        // The texture's pixels and the image it keeps for reload.
        EXPECT_EQ(textures->totalBytes(), 2 * pixels);
        EXPECT_EQ(textures->count(), 1u);
    }
}

TEST_F(TransitionTest, WithoutPicturesTheScenesStillSwitchAfterTheDuration) {
    // A window wider than any texture: no render target can be made.
    engine::Director* director = engine::Director::getInstance();
    director->setFrameSize(engine::Size(100000.f, 10.f));
    director->setDesignResolutionSize(100000.f, 10.f, engine::ResolutionPolicy::None);
    testing_support::LogCapture log;
    director->replaceScene(PlioTransition_CrossFade::create(0.2f, in_.get()));
    director->mainLoop(1.f / 60.f);
    EXPECT_NE(director->getRunningScene(), in_.get());
    for (int i = 0; i < 20; ++i)
        director->mainLoop(1.f / 60.f);
    EXPECT_EQ(director->getRunningScene(), in_.get());
    EXPECT_TRUE(log.contains("cross-fade without pictures"));
}

}  // namespace
