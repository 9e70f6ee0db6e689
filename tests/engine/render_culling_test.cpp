// Culling: quads wholly outside the target are skipped before they reach the batch, judged by
// their transformed bounds in the target they are drawn into, and the picture stays the same.
#include <gtest/gtest.h>

#include <functional>

#include "engine/base/RefPtr.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scale9Sprite.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "render_support.h"

namespace {

using namespace engine;
using namespace render_testing;

using testing_support::samePixels;

// Checks quad culling by drawing the same scene twice, culling off and then on, and comparing
// frame figures and pictures. Tests build a node tree, pass its root to culledFrame and look at
// the returned figures; the culled picture stays in picture_ for pixel checks until the next call
// replaces it. Render textures are the exception: they are begun and ended directly, and their
// figures are read from the renderer.
class CullingTest : public RenderTest {
public:
    void SetUp() override {
        RenderTest::SetUp();
        red_ = Texture2D::createWithImage(solidImage(8, 8, kRed));
        blue_ = Texture2D::createWithImage(solidImage(8, 8, kBlue));
    }
    void TearDown() override {
        renderer().setCullingEnabled(true);
        RenderTest::TearDown();
    }

    // Renders `root` with culling off, then on; the pictures must agree. Answers the figures
    // of the culled frame and keeps the picture.
    FrameStats culledFrame(Node* root, FrameStats* unculled = nullptr) {
        FrameStats off, on;
        renderer().setCullingEnabled(false);
        Image all = render(root, &off);
        renderer().setCullingEnabled(true);
        picture_ = render(root, &on);
        EXPECT_TRUE(samePixels(picture_, all));
        EXPECT_EQ(off.culled, 0u);
        // A quad is either submitted or skipped, so the sum must not change: three quads with one
        // culled give 2 + 1 = 3.
        EXPECT_EQ(on.quads + on.culled, off.quads);
        if (unculled) *unculled = off;
        return on;
    }

    Sprite* sprite(Texture2D* t, float x, float y) {
        Sprite* s = Sprite::createWithTexture(t);
        s->setPosition(x, y);
        return s;
    }

    RefPtr<Texture2D> red_, blue_;
    Image picture_;
};

TEST_F(CullingTest, OnlyQuadsWhollyOutsideTheTargetAreSkipped) {
    // The design is 320 × 240; the sprites are 8 × 8 around their position.
    struct Case {
        const char* name;
        std::function<Node*(CullingTest&)> build;
        // Counts quads, not nodes. The border has a little slack: at y = 244.5 the sprite starts
        // at 240.5, half a point past the top, and is still expected to be kept, while at 260 it
        // starts at 256 and is culled.
        unsigned culled;
    } cases[] = {
        {"inside", [](CullingTest& t) { return t.sprite(t.red_, 100.f, 100.f); }, 0},
        {"across the left edge", [](CullingTest& t) { return t.sprite(t.red_, 0.f, 100.f); }, 0},
        {"just past the top edge", [](CullingTest& t) { return t.sprite(t.red_, 100.f, 244.5f); },
         0},
        {"left", [](CullingTest& t) { return t.sprite(t.red_, -20.f, 100.f); }, 1},
        {"right", [](CullingTest& t) { return t.sprite(t.red_, 340.f, 100.f); }, 1},
        {"above", [](CullingTest& t) { return t.sprite(t.red_, 100.f, 260.f); }, 1},
        {"below", [](CullingTest& t) { return t.sprite(t.red_, 100.f, -20.f); }, 1},
        {"a bar above, rotated down into it",
         [](CullingTest& t) {
             Sprite* s = t.sprite(t.red_, 100.f, 250.f);
             // Makes a bar 240 long and 8 thick. Lying flat it would cover y 246..254 and miss the
             // target; turned upright it covers y 130..370 and reaches in.
             s->setScaleX(30.f);
             s->setRotation(90.f);
             return s;
         },
         0},
        {"a bar far away, rotated",
         [](CullingTest& t) {
             Sprite* s = t.sprite(t.red_, 600.f, 600.f);
             s->setScaleX(30.f);
             s->setRotation(45.f);
             return s;
         },
         1},
        {"scaled from outside into it",
         [](CullingTest& t) {
             Sprite* s = t.sprite(t.red_, -30.f, 100.f);
             s->setScale(10.f);
             return s;
         },
         0},
        {"mirrored across the left edge",
         [](CullingTest& t) {
             Sprite* s = t.sprite(t.red_, 2.f, 100.f);
             // The sprite covers -2..6, but mirroring puts its left corners at 6 and its right
             // ones at -2. Bounds that relied on corner names would take -2 for the right edge and
             // skip a visible quad.
             s->setScaleX(-1.f);
             return s;
         },
         0},
        {"turned half round across the bottom edge",
         [](CullingTest& t) {
             Sprite* s = t.sprite(t.red_, 100.f, 2.f);
             // The same in y: the half turn puts the top corners at -2 and the bottom ones at 6.
             s->setRotation(180.f);
             return s;
         },
         0},
        {"mirrored outside",
         [](CullingTest& t) {
             Sprite* s = t.sprite(t.red_, 340.f, 100.f);
             s->setScaleX(-2.f);
             return s;
         },
         1},
        {"moved in by its parent",
         [](CullingTest& t) {
             Node* parent = Node::create();
             parent->setPosition(150.f, 0.f);
             // -100 + 150 = 50, inside: the child's own position decides nothing until the
             // parent's transform is applied.
             parent->addChild(t.sprite(t.red_, -100.f, 100.f));
             return parent;
         },
         0},
        {"moved out by its parent",
         [](CullingTest& t) {
             Node* parent = Node::create();
             parent->setPosition(0.f, 400.f);
             parent->addChild(t.sprite(t.red_, 100.f, 100.f));
             return parent;
         },
         1},
        {"a colour layer outside",
         [](CullingTest&) {
             LayerColor* layer = LayerColor::create(kBlue, 50.f, 50.f);
             layer->setPosition(400.f, 0.f);
             return layer;
         },
         1},
        {"nine slices outside, counted as nine",
         [](CullingTest& t) {
             // The inner rectangle leaves 2-point borders around a 4 × 4 centre, so there are
             // three columns by three rows, each slice its own quad.
             Scale9Sprite* nine = Scale9Sprite::createWithSpriteFrame(
                 SpriteFrame::create(t.red_, Rect(0.f, 0.f, 8.f, 8.f)), Rect(2.f, 2.f, 4.f, 4.f));
             nine->setPreferredSize(Size(40.f, 40.f));
             nine->setPosition(100.f, -30.f);
             return nine;
         },
         9},
    };
    for (const Case& c : cases) {
        RefPtr<Node> root = Node::create();
        root->addChild(c.build(*this));
        // A sprite that is always drawn, so no frame is empty.
        root->addChild(sprite(blue_, 300.f, 10.f));
        EXPECT_EQ(culledFrame(root.get()).culled, c.culled) << c.name;
    }
}

TEST_F(CullingTest, ASkippedQuadNeitherBreaksTheBatchNorLeavesItsPixels) {
    RefPtr<Node> root = Node::create();
    root->addChild(sprite(red_, 20.f, 20.f));
    // Covers x -54..-46. While it is drawn, its other texture separates the two red sprites, so
    // red, blue, red takes three calls. Skipped, it leaves two adjacent red quads and one call.
    root->addChild(sprite(blue_, -50.f, 20.f));
    root->addChild(sprite(red_, 40.f, 20.f));
    // In submission order, so that only culling can spare the break.
    renderer().setReorderingEnabled(false);
    FrameStats unculled;
    FrameStats s = culledFrame(root.get(), &unculled);
    renderer().setReorderingEnabled(true);
    EXPECT_EQ(unculled.drawCalls, 3u);
    EXPECT_EQ(s.drawCalls, 1u);
    EXPECT_EQ(s.quads, 2u);
    EXPECT_EQ(s.culled, 1u);
    EXPECT_TRUE(near(at(picture_, 20, 20), kRed));
    EXPECT_TRUE(near(at(picture_, 40, 20), kRed));
}

TEST_F(CullingTest, RenderTexturesCullAgainstTheirOwnArea) {
    // 200 × 200 is bigger than the 320 × 240 design in height only; the sprite at (100, 220) is
    // inside the design and outside the texture, the one at (150, 190) inside both, and a
    // 400 × 300 texture takes one that the design would cull.
    RefPtr<RenderTexture> small = RenderTexture::create(200, 200);
    RefPtr<RenderTexture> big = RenderTexture::create(400, 300);
    ASSERT_TRUE(small && big);
    struct Case {
        RenderTexture* target;
        Vec2 at;
        unsigned culled;
        Color4B seen;
    } cases[] = {
        {small, Vec2(100.f, 220.f), 1, kTransparent},
        {small, Vec2(150.f, 190.f), 0, kRed},
        {big, Vec2(350.f, 280.f), 0, kRed},
    };
    for (const Case& c : cases) {
        c.target->beginWithClear(0.f, 0.f, 0.f, 0.f);
        // Reset after the target is begun and read before it ends, so the figures cover this one
        // sprite.
        renderer().resetStats();
        c.target->renderNode(sprite(red_, c.at.x, c.at.y));
        const FrameStats s = renderer().stats();
        c.target->end();
        EXPECT_EQ(s.culled, c.culled) << c.at.x << ", " << c.at.y;
        Image picture = c.target->newImage();
        const int x = int(c.at.x);
        // Image rows count from the top, points from the bottom: y = 190 in the 200-high texture
        // is row 9, y = 280 in the 300-high one is row 19.
        const int y = picture.height() - 1 - int(c.at.y);
        // y = 220 gives row -21, which the small texture does not have, so that case rests on the
        // culled count alone.
        if (y >= 0) {
            EXPECT_TRUE(near(picture.pixel(x, y), c.seen)) << c.at.x << ", " << c.at.y;
        }
    }
}

TEST_F(CullingTest, AMaskWhollyOutsideStillLeavesTheStencilAsDrawn) {
    // The mask is culled, so the masked sprite shows nowhere; what follows the mask is drawn
    // unclipped as before.
    RefPtr<Node> root = Node::create();
    // Neither sprite is a child of root; the callback visits them by hand in both renders, so
    // these references keep them alive.
    RefPtr<Node> mask = sprite(red_, -40.f, 100.f);
    RefPtr<Node> masked = sprite(blue_, 100.f, 100.f);
    root->addChild(DrawNode::create([&](Renderer& r, const RenderState& state) {
        ASSERT_TRUE(r.beginStencilMask());
        mask->visit(r, state);
        r.beginStencilContent();
        masked->visit(r, state);
        r.endStencil();
    }));
    root->addChild(sprite(red_, 200.f, 100.f));
    FrameStats s = culledFrame(root.get());
    // Only the mask, at x -44..-36, is culled. The blue sprite lies inside the design and is
    // submitted; the empty stencil is what hides it.
    EXPECT_EQ(s.culled, 1u);
    EXPECT_TRUE(near(at(picture_, 100, 100), kBlack));
    EXPECT_TRUE(near(at(picture_, 200, 100), kRed));
}

}  // namespace
