// Where things land: anchor, scale and rotation of sprites, flips, trimmed and rotated sheet
// frames, and nine-slice corners that keep their size.
#include <gtest/gtest.h>

#include "engine/base/RefPtr.h"
#include "engine/nodes/Scale9Sprite.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "render_support.h"

namespace {

using namespace engine;
using namespace render_testing;

const Color4B kGreen(0, 255, 0, 255);
const Color4B kGray(128, 128, 128, 255);

// A picture given as a function of (x, y from the top).
template <class Fn>
Image picture(int w, int h, Fn colorAt) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Color4B c = colorAt(x, y);
            uint8_t* p = &px[size_t(y * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    return Image::fromPixels(w, h, std::move(px));
}

class PlacementTest : public RenderTest {
protected:
    Image draw(Node* node) {
        RefPtr<Node> root = Node::create();
        root->addChild(node);
        return render(root.get());
    }
};

TEST_F(PlacementTest, AnchorScaleAndClockwiseRotationPlaceTheQuad) {
    RefPtr<Texture2D> red = Texture2D::createWithImage(solidImage(20, 10, kRed));
    {
        Sprite* s = Sprite::createWithTexture(red);
        s->setAnchorPoint(Vec2(0.f, 0.f));
        s->setPosition(50.f, 60.f);
        s->setScale(2.f);
        Image image = draw(s);  // x 50..90, y 60..80
        EXPECT_TRUE(near(at(image, 51, 61), kRed));
        EXPECT_TRUE(near(at(image, 88, 78), kRed));
        EXPECT_TRUE(near(at(image, 91, 70), kBlack));
        EXPECT_TRUE(near(at(image, 70, 81), kBlack));
        EXPECT_TRUE(near(at(image, 49, 70), kBlack));
    }
    {
        // Anchored at its left middle and turned 90° clockwise: it now hangs down.
        Sprite* s = Sprite::createWithTexture(red);
        s->setAnchorPoint(Vec2(0.f, 0.5f));
        s->setPosition(100.f, 100.f);
        s->setRotation(90.f);
        Image image = draw(s);  // x 95..105, y 80..100
        EXPECT_TRUE(near(at(image, 100, 85), kRed));
        EXPECT_TRUE(near(at(image, 100, 110), kBlack));
        EXPECT_TRUE(near(at(image, 110, 100), kBlack));
    }
}

TEST_F(PlacementTest, FlipsMirrorThePicture) {
    // Left half red, right half blue; top row band green.
    RefPtr<Texture2D> t = Texture2D::createWithImage(picture(20, 20, [](int x, int y) {
        if (y < 5) return kGreen;
        return x < 10 ? kRed : kBlue;
    }));
    t->setAliasTexParameters();
    struct Case {
        bool fx, fy;
        Color4B left, right, top;
    } cases[] = {
        {false, false, kRed, kBlue, kGreen},
        {true, false, kBlue, kRed, kGreen},
        {false, true, kRed, kBlue, kRed},  // the green band is now at the bottom
    };
    for (const Case& c : cases) {
        Sprite* s = Sprite::createWithTexture(t);
        s->setAnchorPoint(Vec2(0.f, 0.f));
        s->setFlippedX(c.fx);
        s->setFlippedY(c.fy);
        Image image = draw(s);
        EXPECT_TRUE(near(at(image, 3, 8), c.left)) << c.fx << c.fy;
        EXPECT_TRUE(near(at(image, 16, 8), c.right)) << c.fx << c.fy;
        EXPECT_TRUE(near(at(image, 3, 18), c.top)) << c.fx << c.fy;
    }
}

TEST_F(PlacementTest, RotatedSheetFrameShowsUpright) {
    // The frame shows 40 × 20: left half red with a green top-left quarter, right half blue.
    // Stored turned 90° clockwise it is 20 × 40: the displayed left half becomes the stored
    // top half, the displayed top edge the stored right edge.
    RefPtr<Texture2D> sheet = Texture2D::createWithImage(picture(20, 40, [](int x, int y) {
        if (y >= 20) return kBlue;
        return x >= 10 ? kGreen : kRed;
    }));
    sheet->setAliasTexParameters();
    SpriteSheetData data;
    SpriteFrameData frame;
    frame.name = "turned.png";
    frame.rect = Rect(0.f, 0.f, 40.f, 20.f);
    frame.rotated = true;
    frame.sourceSize = Size(40.f, 20.f);
    data.frames.push_back(frame);
    SpriteFrameCache::getInstance()->addSpriteFrames(data, sheet, "sheet");

    // Flipped too, since a rotated frame's texture coordinates follow the other axes.
    struct Case {
        bool fx, fy;
        int greenX, greenY, redX, redY, blueX;
    } cases[] = {
        {false, false, 5, 15, 15, 5, 35},
        {true, false, 35, 15, 25, 5, 5},
        {false, true, 5, 5, 15, 15, 35},
        {true, true, 35, 5, 25, 15, 5},
    };
    for (const Case& c : cases) {
        Sprite* s = Sprite::createWithSpriteFrameName("turned.png");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getContentSize(), Size(40.f, 20.f));
        s->setAnchorPoint(Vec2(0.f, 0.f));
        s->setFlippedX(c.fx);
        s->setFlippedY(c.fy);
        Image image = draw(s);
        EXPECT_TRUE(near(at(image, c.greenX, c.greenY), kGreen)) << c.fx << c.fy;
        EXPECT_TRUE(near(at(image, c.redX, c.redY), kRed)) << c.fx << c.fy;
        EXPECT_TRUE(near(at(image, c.blueX, 10), kBlue)) << c.fx << c.fy;
        EXPECT_TRUE(near(at(image, 41, 10), kBlack)) << c.fx << c.fy;
    }
}

TEST_F(PlacementTest, TrimmedFrameSitsByItsOffsetInTheUntrimmedSize) {
    RefPtr<Texture2D> t = Texture2D::createWithImage(solidImage(10, 10, kRed));
    RefPtr<SpriteFrame> f = SpriteFrame::create(t, Rect(0.f, 0.f, 10.f, 10.f), false,
                                                Vec2(3.f, -2.f), Size(20.f, 20.f));
    Sprite* s = Sprite::createWithSpriteFrame(f);
    EXPECT_EQ(s->getContentSize(), Size(20.f, 20.f));
    const Quad& q = s->getLocalQuad();
    EXPECT_FLOAT_EQ(q.bl.x, 8.f);
    EXPECT_FLOAT_EQ(q.bl.y, 3.f);
    EXPECT_FLOAT_EQ(q.tr.x, 18.f);
    EXPECT_FLOAT_EQ(q.tr.y, 13.f);
    s->setFlippedX(true);
    EXPECT_FLOAT_EQ(s->getLocalQuad().bl.x, 2.f);
}

TEST_F(PlacementTest, NineSliceCornersKeepTheirSize) {
    // 30 × 30 with 10-point corners: top-left red, top-right green, bottom-left blue,
    // bottom-right white, the rest gray (rows from the top).
    RefPtr<Texture2D> t = Texture2D::createWithImage(picture(30, 30, [](int x, int y) {
        const bool left = x < 10, right = x >= 20, top = y < 10, bottom = y >= 20;
        if (top && left) return kRed;
        if (top && right) return kGreen;
        if (bottom && left) return kBlue;
        if (bottom && right) return kWhite;
        return kGray;
    }));
    t->setAliasTexParameters();
    Scale9Sprite* nine = Scale9Sprite::createWithSpriteFrame(
        SpriteFrame::create(t, Rect(0.f, 0.f, 30.f, 30.f)), Rect(10.f, 10.f, 10.f, 10.f));
    ASSERT_NE(nine, nullptr);
    nine->setPreferredSize(Size(100.f, 60.f));
    nine->setAnchorPoint(Vec2(0.f, 0.f));
    EXPECT_EQ(nine->getLocalQuads().size(), 9u);
    Image image = draw(nine);
    struct Case {
        int x, y;
        Color4B c;
    } cases[] = {
        {1, 1, kBlue},  {8, 8, kBlue},    {98, 1, kWhite},   {91, 8, kWhite}, {1, 58, kRed},
        {8, 51, kRed},  {98, 58, kGreen}, {91, 51, kGreen},  {12, 12, kGray}, {50, 30, kGray},
        {50, 5, kGray}, {5, 30, kGray},   {101, 30, kBlack},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near(at(image, c.x, c.y), c.c)) << c.x << "," << c.y;

    // Narrower than its two corners: they share the width in proportion, no centre column.
    nine->setPreferredSize(Size(10.f, 60.f));
    const std::vector<Quad>& quads = nine->getLocalQuads();
    EXPECT_EQ(quads.size(), 6u);
    for (const Quad& q : quads) {
        const float w = q.br.x - q.bl.x;
        EXPECT_FLOAT_EQ(w, 5.f);
        EXPECT_TRUE(q.bl.x == 0.f || q.bl.x == 5.f) << q.bl.x;
    }
}

}  // namespace
