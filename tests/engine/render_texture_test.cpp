// Render textures: sizes they refuse, orientation of the read-back and of their sprite, the
// JPEG round trip, stencil masks inside them, a sprite kept after its target goes, and
// textures rebuilt after the GL context is re-created.
#include <gtest/gtest.h>

#include "engine/base/RefPtr.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/renderer/TextureCache.h"
#include "render_support.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace engine;
using namespace render_testing;

// A 32 × 16 target with its top half red; an earlier bottom half is wiped by clear().
RenderTexture* topRed() {
    RenderTexture* rt = RenderTexture::create(32, 16);
    if (!rt) return nullptr;
    // This first pass leaves red in y 0 to 8, the half that must end up empty. If the clear()
    // after it did nothing, the transparent pixels the tests expect at rows 13 and 15 would come
    // back red.
    rt->beginWithClear(0.f, 0.f, 0.f, 0.f);
    rt->renderNode(LayerColor::create(kRed, 32.f, 8.f));
    rt->end();
    rt->clear(0.f, 0.f, 0.f, 0.f);
    LayerColor* top = LayerColor::create(kRed, 32.f, 8.f);
    // Node coordinates run upwards, so an 8-high layer at y 8 covers y 8 to 16, which is rows 0 to
    // 7 of the image read back.
    top->setPosition(0.f, 8.f);
    // Drawn without begin and end around it, unlike the first pass, so callers also rely on
    // renderNode() working on its own and keeping what the target already holds.
    rt->renderNode(top);
    return rt;
}

TEST_F(RenderTest, RenderTextureRefusesSizesItCannotMake) {
    testing_support::LogCapture log;
    const int max = Texture2D::maxTextureSize();
    // Zero width, zero height, a negative width and one pixel over the limit. Only the first entry
    // spells out std::pair; the element type is deduced from it and the bare braces convert to it.
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-4, 4}, {max + 1, 4}}) {
        EXPECT_EQ(RenderTexture::create(w, h), nullptr) << w << "x" << h;
    }
    EXPECT_TRUE(log.contains("cannot make"));
    // The smallest valid size still works, so the refusals above come from the sizes and not from
    // a renderer that can make no target.
    EXPECT_NE(RenderTexture::create(1, 1), nullptr);
}

TEST_F(RenderTest, RenderTextureReadsBackUprightAndItsSpriteShowsUpright) {
    RefPtr<RenderTexture> rt = topRed();
    ASSERT_TRUE(rt);
    Image picture = rt->newImage();
    ASSERT_EQ(picture.width(), 32);
    EXPECT_TRUE(near(picture.pixel(3, 0), kRed));  // row 0 is the top
    EXPECT_TRUE(near(picture.pixel(3, 15), kTransparent));

    // With the anchor and position at the origin, the sprite covers x 0 to 32 and y 0 to 16 of the
    // screen, so target and screen coordinates agree.
    rt->getSprite()->setAnchorPoint(Vec2(0.f, 0.f));
    rt->getSprite()->setPosition(0.f, 0.f);
    Image screen = render(rt.get());
    // at() counts y from the bottom, while pixel() counts rows from the top: y 12 lies in the red
    // half, and y 3 shows the black background through the cleared half.
    EXPECT_TRUE(near(at(screen, 3, 12), kRed));
    EXPECT_TRUE(near(at(screen, 3, 3), kBlack));
}

TEST_F(RenderTest, RenderTextureSavesJpegWithoutAlphaAndPngWithIt) {
    testing_support::TempDir dir;
    RefPtr<RenderTexture> rt = topRed();
    ASSERT_TRUE(rt);
    ASSERT_TRUE(rt->saveToFile(dir.path() + "shot.jpg"));
    ASSERT_TRUE(rt->saveToFile(dir.path() + "shot.png"));
    // The format follows the file extension, and one that is not supported makes the save return
    // false.
    EXPECT_FALSE(rt->saveToFile(dir.path() + "shot.bmp"));

    Image jpeg, png;
    ASSERT_TRUE(jpeg.loadFile(dir.path() + "shot.jpg"));
    ASSERT_TRUE(png.loadFile(dir.path() + "shot.png"));
    EXPECT_FALSE(jpeg.hasAlpha());
    // JPEG is lossy: colours within a few steps; transparency became black.
    EXPECT_TRUE(near(jpeg.pixel(16, 2), kRed, 12));
    EXPECT_TRUE(near(jpeg.pixel(16, 13), kBlack, 12));
    EXPECT_TRUE(near(png.pixel(16, 2), kRed));
    EXPECT_TRUE(near(png.pixel(16, 13), kTransparent));
}

TEST_F(RenderTest, StencilMasksWorkInsideARenderTexture) {
    RefPtr<RenderTexture> rt = RenderTexture::create(32, 32);
    ASSERT_TRUE(rt);
    bool masked = false;
    rt->beginWithClear(0.f, 0.f, 0.f, 0.f);
    rt->renderNode(DrawNode::create([&](Renderer& r, const RenderState&) {
        // The outcome is carried out through a captured flag, because a failed ASSERT inside the
        // lambda would leave only the lambda and let the test run on.
        masked = r.beginStencilMask();
        if (!masked) return;
        // The mask is the left half, x 0 to 16. Its white must not show up in the picture, only
        // limit what follows.
        r.drawSolidRect(AffineTransform(), Rect(0.f, 0.f, 16.f, 32.f), kWhite);
        r.beginStencilContent();
        // The content covers all 32 columns, so the mask alone decides the result: column 8 turns
        // red and column 24 stays transparent.
        r.drawSolidRect(AffineTransform(), Rect(0.f, 0.f, 32.f, 32.f), kRed);
        r.endStencil();
    }));
    rt->end();
    ASSERT_TRUE(masked);
    Image picture = rt->newImage();
    EXPECT_TRUE(near(picture.pixel(8, 16), kRed));
    EXPECT_TRUE(near(picture.pixel(24, 16), kTransparent));
}

TEST_F(RenderTest, DetachedSpriteOutlivesItsRenderTexture) {
    RefPtr<Sprite> kept;
    {
        RefPtr<RenderTexture> rt = topRed();
        ASSERT_TRUE(rt);
        // The sprite is taken before setSprite(nullptr) makes the target let go of it; from then
        // on this reference keeps it alive.
        kept = rt->getSprite();
        rt->setSprite(nullptr);
        // Draining the pool drops pending autoreleased references, so the target really goes at
        // the end of this block and the render below has only the sprite to draw from.
        pool_.drain();
    }
    kept->setAnchorPoint(Vec2(0.f, 0.f));
    Image screen = render(kept.get());
    EXPECT_TRUE(near(at(screen, 10, 12), kRed));
    EXPECT_TRUE(near(at(screen, 10, 3), kBlack));
}

TEST_F(RenderTest, TexturesComeBackFromTheirSourcesAfterAContextReCreation) {
    testing_support::TempDir dir;
    ASSERT_TRUE(solidImage(8, 8, kRed).savePng(dir.path() + "red.png"));
    Texture2D* fromFile = TextureCache::getInstance()->addImage(dir.path() + "red.png");
    // This picture has no file to be read again, so it can only come back from the image the cache
    // keeps for it under its key.
    Texture2D* kept = TextureCache::getInstance()->addImage(solidImage(8, 8, kBlue), "blue");
    ASSERT_TRUE(fromFile && kept);
    RefPtr<RenderTexture> rt = topRed();
    ASSERT_TRUE(rt);

    renderer().contextLost();
    ASSERT_TRUE(renderer().contextRecreated());
    // The target's picture is gone; it draws again.
    rt->clear(0.f, 1.f, 0.f, 1.f);

    RefPtr<Node> root = Node::create();
    Sprite* a = Sprite::createWithTexture(fromFile);
    a->setPosition(10.f, 10.f);
    Sprite* b = Sprite::createWithTexture(kept);
    b->setPosition(30.f, 10.f);
    root->addChild(a);
    root->addChild(b);
    // The 8-wide sprites are centred at x 10 and 30 and the 32-wide target at 80, covering 6 to
    // 14, 26 to 34 and 64 to 96. Nothing overlaps, so each sample belongs to one texture.
    rt->getSprite()->setPosition(80.f, 10.f);
    root->addChild(rt);
    Image screen = render(root.get());
    EXPECT_TRUE(near(at(screen, 10, 10), kRed));
    EXPECT_TRUE(near(at(screen, 30, 10), kBlue));
    EXPECT_TRUE(near(at(screen, 80, 10), Color4B(0, 255, 0, 255)));
}

}  // namespace
