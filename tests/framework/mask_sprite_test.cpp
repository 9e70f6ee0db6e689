// PlioMaskSprite: children cut to the sprite's own shape through the stencil and through the
// pooled picture (which also multiplies by the mask's alpha), and the pool's sharing rules.
#include <gtest/gtest.h>

#include "Classes/framework/PlioMaskSprite.h"
#include "tests/framework/clip_fixture.h"

namespace {

using engine::Vec2;
using testing_support::kBlack;
using testing_support::kRed;

class MaskSpriteTest : public clip_testing::GLSceneTest {
protected:
    // A 60 x 40 mask at (20, 20): opaque on its left third, alpha 128 in the middle third and
    // transparent on the right; a red fill over all of it as the child.
    PlioMaskSprite* redUnderMask(float x = 20.f) {
        engine::Texture2D* texture = whiteTexture(
            60, 40, [](int px, int) -> uint8_t { return px < 20 ? 255 : (px < 40 ? 128 : 0); });
        PlioMaskSprite* sprite = PlioMaskSprite::createWithTexture(texture);
        sprite->setAnchorPoint(Vec2(0.f, 0.f));
        sprite->setPosition(x, 20.f);
        sprite->addChild(solid(kRed, -20.f, -20.f, 100.f, 80.f));
        scene_->addChild(sprite);
        return sprite;
    }
    PlioRenderTexturePool* pool() const {
        return dynamic_cast<PlioRenderTexturePool*>(
            scene_->getUserObject(PlioRenderTexturePool::kUserObjectName));
    }
};

TEST_F(MaskSpriteTest, DefaultStencilPathShowsChildrenInTheSpritesShapeOnly) {
    PlioMaskSprite* sprite = redUnderMask();
    EXPECT_TRUE(sprite->usesStencilPath());
    const engine::Image image = frame();
    EXPECT_EQ(at(image, 30, 40), kRed);    // opaque third: red, not the white image
    EXPECT_EQ(at(image, 50, 40), kRed);    // any alpha above 0 counts as mask
    EXPECT_EQ(at(image, 70, 40), kBlack);  // transparent third
    EXPECT_EQ(at(image, 10, 40), kBlack);  // the child reaches out here; the mask does not
    EXPECT_EQ(at(image, 30, 65), kBlack);
    EXPECT_EQ(pool(), nullptr);  // no picture needed
}

TEST_F(MaskSpriteTest, PicturePathMultipliesTheChildrenByTheMasksAlpha) {
    PlioMaskSprite* sprite = redUnderMask();
    sprite->setUseStencilMask(false);
    sprite->setUseMask(true);
    EXPECT_FALSE(sprite->usesStencilPath());
    EXPECT_TRUE(sprite->isMaskDirty());
    const engine::Image image = frame();
    EXPECT_EQ(at(image, 30, 40), kRed);
    const engine::Color4B half = at(image, 50, 40);
    EXPECT_NEAR(half.r, 128, 2);
    EXPECT_EQ(half.g, 0);
    EXPECT_EQ(at(image, 70, 40), kBlack);
    EXPECT_EQ(at(image, 10, 40), kBlack);
    EXPECT_FALSE(sprite->isMaskDirty());
    EXPECT_FALSE(sprite->isDetachedForRender());
    ASSERT_NE(pool(), nullptr);
    EXPECT_EQ(pool()->size(), 1u);
    ASSERT_NE(sprite->getMaskedPicture(), nullptr);
    EXPECT_EQ(sprite->getMaskedPicture()->getPixelsWide(), 60);
    EXPECT_TRUE(sprite->hasClippingArea());

    // Every frame renders again: a changed child shows.
    sprite->getChildren()[0]->setColor(engine::Color3B(0, 255, 0));
    const engine::Image next = frame();
    EXPECT_EQ(at(next, 30, 40), testing_support::kGreen);

    sprite->setUseMask(false);  // back to a plain sprite: its white image and the child above
    EXPECT_EQ(sprite->getMaskedPicture(), nullptr);
    const engine::Image plain = frame();
    EXPECT_EQ(at(plain, 10, 40), testing_support::kGreen);
}

TEST_F(MaskSpriteTest, SpritesOfOneSizeShareAPictureAndNestedOnesGetTheirOwn) {
    PlioMaskSprite* a = redUnderMask(0.f);
    PlioMaskSprite* b = redUnderMask(100.f);
    for (PlioMaskSprite* s : {a, b}) {
        s->setUseStencilMask(false);
        s->setUseMask(true);
    }
    frame();
    ASSERT_NE(pool(), nullptr);
    EXPECT_EQ(pool()->size(), 1u);
    EXPECT_EQ(a->getMaskedPicture(), b->getMaskedPicture());

    // A mask sprite inside another of the same size cannot render into the outer's picture.
    engine::Texture2D* texture = whiteTexture(60, 40, [](int, int) -> uint8_t { return 255; });
    PlioMaskSprite* inner = PlioMaskSprite::createWithTexture(texture);
    inner->setAnchorPoint(Vec2(0.f, 0.f));
    inner->setUseStencilMask(false);
    inner->setUseMask(true);
    inner->addChild(solid(kRed, 0.f, 0.f, 60.f, 40.f));
    a->addChild(inner);
    const engine::Image image = frame();
    EXPECT_EQ(pool()->size(), 2u);
    EXPECT_NE(inner->getMaskedPicture(), a->getMaskedPicture());
    EXPECT_EQ(at(image, 10, 40), kRed);
    EXPECT_EQ(at(image, 110, 40), kRed);
}

TEST_F(MaskSpriteTest, OneSpriteChildTakesTheStencilPathAndClearStartIsKept) {
    PlioMaskSprite* sprite = redUnderMask();
    sprite->removeAllChildren();
    engine::Texture2D* texture = whiteTexture(10, 10, [](int, int) -> uint8_t { return 255; });
    sprite->addChild(engine::Sprite::createWithTexture(texture));
    sprite->setUseStencilMask(false);
    sprite->setUseMask(true);
    sprite->setClearStart(true);
    EXPECT_TRUE(sprite->isClearStart());
    EXPECT_TRUE(sprite->usesStencilPath());
    frame();
    EXPECT_EQ(pool(), nullptr);
}

TEST(MaskSpriteSettingsTest, NewTextureRectMarksTheMaskDirty) {
    engine::AutoreleasePool pool;
    PlioMaskSprite* sprite = PlioMaskSprite::create();
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isUseStencilMask());
    EXPECT_FALSE(sprite->isUseMask());
    EXPECT_FALSE(sprite->hasClippingArea());
    sprite->setTextureRect(engine::Rect(0.f, 0.f, 8.f, 8.f));
    EXPECT_TRUE(sprite->isMaskDirty());
    PlioMaskSprite::g_UseStencilByDefault = false;
    PlioMaskSprite* picture = PlioMaskSprite::create();
    PlioMaskSprite::g_UseStencilByDefault = true;
    EXPECT_FALSE(picture->isUseStencilMask());
    EXPECT_EQ(PlioMaskSprite::createWithSpriteFrameName("no-such-frame.png"), nullptr);
}

}  // namespace
