// Scissor helpers (design points, intersection with an enclosing scissor, restore), stencil
// levels up to eight, and render targets that start clean and give the clipping state back.
#include <gtest/gtest.h>

#include "engine/base/RefPtr.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "render_support.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace engine;
using namespace render_testing;

// Exercises the renderer's scissor and stencil state from inside a frame: a DrawNode callback sets
// a clip, paints and undoes the clip before it returns. The 1000 × 1000 fill starts at the origin
// and overshoots the 320 × 240 design, so what stays black was clipped away. Renderer state has to
// be read while the callback runs, so it is copied into locals captured by reference and compared
// after the frame, next to pixels read back.
void fill(Renderer& r, const Color4B& c) {
    r.drawSolidRect(AffineTransform(), Rect(0.f, 0.f, 1000.f, 1000.f), c);
}

TEST_F(RenderTest, ScissorIntersectsWithTheEnclosingOneAndRestores) {
    ScissorState inside, afterScope;
    bool visible = false, disjointVisible = true;
    Image image = render(DrawNode::create([&](Renderer& r, const RenderState&) {
        r.setScissorRect(Rect(10.f, 10.f, 100.f, 100.f));
        {
            // The enclosing clip spans 10..110 and this one asks for 60..160, which leaves
            // 60..110. Both scopes end at the closing brace, the later one first, so the enclosing
            // clip is back before it is read again.
            Renderer::ScissorScope scope(r, Rect(60.f, 60.f, 100.f, 100.f));
            visible = scope.visible();
            inside = r.scissorState();
            fill(r, kWhite);
            // 200..210 shares nothing with 60..110. The scope reports that through visible() but
            // does not stop drawing, so the red fill has to be clipped to nothing.
            Renderer::ScissorScope none(r, Rect(200.f, 200.f, 10.f, 10.f));
            disjointVisible = none.visible();
            fill(r, kRed);  // nothing may show
        }
        afterScope = r.scissorState();
        r.disableScissor();
    }));
    EXPECT_TRUE(visible);
    EXPECT_FALSE(disjointVisible);
    EXPECT_EQ(inside.rect, Rect(60.f, 60.f, 50.f, 50.f));
    EXPECT_TRUE(afterScope.enabled);
    EXPECT_EQ(afterScope.rect, Rect(10.f, 10.f, 100.f, 100.f));
    EXPECT_TRUE(near(at(image, 61, 61), kWhite));
    EXPECT_TRUE(near(at(image, 109, 109), kWhite));
    EXPECT_TRUE(near(at(image, 111, 80), kBlack));
    EXPECT_TRUE(near(at(image, 30, 30), kBlack));
    // Inside the disjoint rectangle: red here would mean the request had been used without
    // intersecting it.
    EXPECT_TRUE(near(at(image, 205, 205), kBlack));
}

TEST_F(RenderTest, ScissorFollowsTheDesignToPixelScale) {
    // A 160 × 120 design on 320 × 240 pixels: a point is two pixels.
    Image image = renderToImage(renderer(), DrawNode::create([](Renderer& r, const RenderState&) {
                                    // 10..30 in points becomes 20..60 in pixels. Taken as pixels,
                                    // the rectangle would end at 30 and the check at (59, 59)
                                    // would find black.
                                    r.setScissorRect(Rect(10.f, 10.f, 20.f, 20.f));
                                    fill(r, kWhite);
                                    r.disableScissor();
                                }),
                                Size(160.f, 120.f), 320, 240);
    EXPECT_TRUE(near(at(image, 21, 21), kWhite));
    EXPECT_TRUE(near(at(image, 59, 59), kWhite));
    EXPECT_TRUE(near(at(image, 61, 40), kBlack));
    EXPECT_TRUE(near(at(image, 19, 40), kBlack));
}

TEST_F(RenderTest, EightStencilLevelsNestAndTheNinthIsRefused) {
    testing_support::LogCapture log;
    int granted = 0;
    bool ninth = true;
    Image image = render(DrawNode::create([&](Renderer& r, const RenderState&) {
        // Level k masks x in [k*10, 200): only x ≥ 70 survives all eight.
        for (int k = 0; k < Renderer::kMaxStencilLevels; ++k) {
            if (!r.beginStencilMask()) break;
            ++granted;
            // The right edge stays at 200 while the left moves in: k = 0 covers 0..200, k = 7
            // covers 70..200.
            r.drawSolidRect(AffineTransform(), Rect(k * 10.f, 0.f, 200.f - k * 10.f, 100.f),
                            kWhite);
            // Ends the drawing of this mask; the next round opens its mask inside this content,
            // which is what nests them.
            r.beginStencilContent();
        }
        ninth = r.beginStencilMask();
        fill(r, kWhite);
        // Ends only the granted levels, since the refused ninth opened nothing.
        for (int k = 0; k < granted; ++k)
            r.endStencil();
    }));
    EXPECT_EQ(granted, 8);
    EXPECT_FALSE(ninth);
    EXPECT_TRUE(log.contains("mask levels"));
    EXPECT_EQ(renderer().stencilLevel(), -1);
    EXPECT_TRUE(near(at(image, 75, 50), kWhite));
    // x = 65 passes the masks that start at 0 to 60 and fails the last, which starts at 70.
    EXPECT_TRUE(near(at(image, 65, 50), kBlack));
    EXPECT_TRUE(near(at(image, 75, 150), kBlack));
    EXPECT_TRUE(near(at(image, 205, 50), kBlack));
}

TEST_F(RenderTest, RenderTargetStartsUnclippedAndGivesTheClippingBack) {
    RefPtr<RenderTexture> rt = RenderTexture::create(16, 16);
    ASSERT_TRUE(rt);
    ScissorState before, inTarget, after;
    // Neither start value is an expected answer (-1 and 0 are), so a read that never happens fails
    // the test.
    int levelInTarget = 5, levelAfter = -5;
    Image screen = render(DrawNode::create([&](Renderer& r, const RenderState&) {
        r.setScissorRect(Rect(0.f, 0.f, 4.f, 4.f));
        r.beginStencilMask();
        r.drawSolidRect(AffineTransform(), Rect(0.f, 0.f, 4.f, 4.f), kWhite);
        r.beginStencilContent();
        before = r.scissorState();
        rt->begin(r);
        inTarget = r.scissorState();
        levelInTarget = r.stencilLevel();
        fill(r, kRed);
        rt->end();
        after = r.scissorState();
        levelAfter = r.stencilLevel();
        // Painted without setting the clip again, so the pixels show that the restored clip is in
        // force and not just reported.
        fill(r, kWhite);
        r.endStencil();
        r.disableScissor();
    }));
    EXPECT_FALSE(inTarget.enabled);
    EXPECT_EQ(levelInTarget, -1);
    EXPECT_TRUE(after.enabled);
    EXPECT_EQ(after.rect, before.rect);
    EXPECT_EQ(levelAfter, 0);
    // The target was filled whole; the screen only inside its clip.
    Image picture = rt->newImage();
    // x = 15 is well outside the 4-point clip, so red here means neither scissor nor stencil
    // reached the target.
    EXPECT_TRUE(near(picture.pixel(15, 15), kRed));
    EXPECT_TRUE(near(at(screen, 2, 2), kWhite));
    EXPECT_TRUE(near(at(screen, 6, 6), kBlack));
}

}  // namespace

namespace {

using namespace engine;
using namespace render_testing;

TEST_F(RenderTest, AlphaTestedSpriteMasksOnlyWhereItIsOpaque) {
    // 20 × 20, opaque except a transparent left half.
    std::vector<uint8_t> px(20 * 20 * 4, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            for (int c = 0; c < 4; ++c)
                px[size_t(y * 20 + x) * 4 + size_t(c)] = 255;
    RefPtr<Texture2D> shape = Texture2D::createWithImage(Image::fromPixels(20, 20, std::move(px)));
    RefPtr<Sprite> mask = Sprite::createWithTexture(shape);
    mask->setAnchorPoint(Vec2(0.f, 0.f));
    mask->setOpacity(0);  // a mask need not be seen to count
    Image image = render(DrawNode::create([&](Renderer& r, const RenderState& s) {
        ASSERT_TRUE(r.beginStencilMask());
        // Drops the mask's transparent pixels before they can mark the stencil. It is popped
        // before the content starts, so it applies to the mask alone.
        r.pushAlphaTest(0.f);
        mask->visit(r, s);
        r.popAlphaTest();
        r.beginStencilContent();
        fill(r, kWhite);
        r.endStencil();
    }));
    // Without the alpha test the transparent half would count as mask too.
    EXPECT_TRUE(near(at(image, 15, 10), kWhite));
    EXPECT_TRUE(near(at(image, 5, 10), kBlack));
    EXPECT_TRUE(near(at(image, 25, 10), kBlack));
}

}  // namespace
