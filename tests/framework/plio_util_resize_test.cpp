// PlioUtil::newResizedSprite, drawn in a headless GL context: the picture scaled into a new
// sprite of the asked size, upright, retained for the caller, the source left as it was.
#include "Classes/framework/PlioUtil.h"

#include "engine/director/Director.h"
#include "engine/image/Image.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/renderer/Texture2D.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ResizedSpriteTest : public testing_support::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        engine::Director::getInstance()->setRenderer(&renderer());
    }

    // The sprite drawn alone at its size, read back (rows from the top).
    engine::Image draw(engine::Sprite* sprite) {
        const engine::Size size = sprite->getContentSize();
        engine::RefPtr<engine::RenderTexture> target =
            engine::RenderTexture::create(int(size.width), int(size.height));
        sprite->setAnchorPoint(engine::Vec2());
        sprite->setPosition(engine::Vec2());
        target->renderNode(sprite);
        return target->newImage();
    }
};

TEST_F(ResizedSpriteTest, ScalesThePictureIntoANewUprightSprite) {
    // 2 × 2: the top row red, the bottom row blue.
    std::vector<uint8_t> px = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    engine::Texture2D* texture =
        engine::Texture2D::createWithImage(engine::Image::fromPixels(2, 2, std::move(px)));
    ASSERT_NE(texture, nullptr);
    engine::RefPtr<engine::Sprite> source = engine::Sprite::createWithTexture(texture);
    source->setPosition(engine::Vec2(7, 9));
    source->setScale(3.f);

    engine::Sprite* resized = PlioUtil::newResizedSprite(source.get(), 40, 20);
    ASSERT_NE(resized, nullptr);
    pool_.drain();
    EXPECT_EQ(resized->referenceCount(), 1u);  // the caller's alone
    EXPECT_EQ(resized->getContentSize(), engine::Size(40, 20));
    EXPECT_EQ(source->getPosition(), engine::Vec2(7, 9));
    EXPECT_EQ(source->getScaleX(), 3.f);

    const engine::Image image = draw(resized);
    ASSERT_EQ(image.width(), 40);
    EXPECT_EQ(image.pixel(2, 2).r, 255);   // top left: red
    EXPECT_EQ(image.pixel(37, 2).r, 255);  // top right
    EXPECT_EQ(image.pixel(2, 17).b, 255);  // bottom left: blue
    EXPECT_EQ(image.pixel(37, 17).b, 255);
    resized->release();
}

TEST_F(ResizedSpriteTest, NothingToResize) {
    testing_support::LogCapture log;
    EXPECT_EQ(PlioUtil::newResizedSprite(nullptr, 10, 10), nullptr);
    EXPECT_EQ(PlioUtil::newResizedSprite(engine::Sprite::create(), 10, 10), nullptr);
    std::vector<uint8_t> px(16, 255);
    engine::Sprite* sprite = engine::Sprite::createWithTexture(
        engine::Texture2D::createWithImage(engine::Image::fromPixels(2, 2, std::move(px))));
    EXPECT_EQ(PlioUtil::newResizedSprite(sprite, 0, 10), nullptr);
    EXPECT_EQ(PlioUtil::newResizedSprite(sprite, 10, -1), nullptr);
}

}  // namespace
