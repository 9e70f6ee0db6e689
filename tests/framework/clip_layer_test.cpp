// PlioClipLayer: nested clipping up to eight levels with the ninth refused, the background
// colour inside the clip, restored state for later siblings, scissor or stencil by how the layer
// is turned, and the clipping query.
#include <gtest/gtest.h>

#include <vector>

#include "Classes/framework/PlioClipLayer.h"
#include "Classes/framework/PlioStencil.h"
#include "tests/framework/clip_fixture.h"

namespace {

using engine::Color4B;
using engine::Vec2;
using testing_support::kBlack;
using testing_support::kBlue;
using testing_support::kGreen;
using testing_support::kRed;
using testing_support::kWhite;

class ClipLayerTest : public clip_testing::GLSceneTest {
protected:
    // Nine layers, each 5 points inside the one before: layer k spans (10 + 5k, 10 + 5k) to
    // (190 - 5k, 90 - 5k) on screen.
    std::vector<PlioClipLayer*> nest(int depth) {
        std::vector<PlioClipLayer*> layers;
        engine::Node* parent = scene_;
        float w = 180.f;
        float h = 80.f;
        for (int k = 0; k < depth; ++k) {
            PlioClipLayer* layer = PlioClipLayer::create(Color4B(0, 0, 0, 0), w, h);
            layer->setPosition(k == 0 ? 10.f : 5.f, k == 0 ? 10.f : 5.f);
            parent->addChild(layer);
            layers.push_back(layer);
            parent = layer;
            w -= 10.f;
            h -= 10.f;
        }
        return layers;
    }
};

TEST_F(ClipLayerTest, EightLevelsClipAndTheNinthIsNotDrawn) {
    std::vector<PlioClipLayer*> layers = nest(9);
    // A big green fill in the eighth layer, and a red one in the ninth.
    layers[7]->addChild(solid(kGreen, -500.f, -500.f, 2000.f, 2000.f), -1);
    layers[8]->addChild(solid(kRed, -500.f, -500.f, 2000.f, 2000.f));
    layers[0]->setColor(engine::Color3B(0, 0, 255));
    layers[0]->setOpacity(255);
    layers[0]->setUseBackgroundColor(true);
    // Drawn after the nest: the stencil must be back to normal for it.
    scene_->addChild(solid(kWhite, 0.f, 0.f, 5.f, 5.f));

    const engine::Image image = frame();
    // The eighth layer spans 45..155 x 45..55.
    EXPECT_EQ(at(image, 46, 46), kGreen);
    EXPECT_EQ(at(image, 154, 54), kGreen);
    EXPECT_EQ(at(image, 100, 50), kGreen);  // no red anywhere: the ninth is refused
    EXPECT_EQ(at(image, 44, 50), kBlue);    // inside the outer layer's background only
    EXPECT_EQ(at(image, 100, 56), kBlue);
    EXPECT_EQ(at(image, 5, 50), kBlack);  // outside every layer
    EXPECT_EQ(at(image, 195, 95), kBlack);
    EXPECT_EQ(at(image, 2, 2), kWhite);
    EXPECT_EQ(PlioStencil::g_currentLayer, -1);
    EXPECT_EQ(renderer().stencilLevel(), -1);
}

TEST_F(ClipLayerTest, SiblingNestsReuseTheLevels) {
    // Two nests of eight next to each other: the second gets all eight levels again.
    for (int side = 0; side < 2; ++side) {
        engine::Node* holder = engine::Node::create();
        holder->setPosition(side * 100.f, 0.f);
        holder->setScale(0.5f, 1.f);
        scene_->addChild(holder);
        engine::Node* parent = holder;
        PlioClipLayer* last = nullptr;
        for (int k = 0; k < 8; ++k) {
            last = PlioClipLayer::create(Color4B(0, 0, 0, 0), 180.f - 10.f * k, 80.f - 10.f * k);
            last->setPosition(k == 0 ? 10.f : 5.f, k == 0 ? 10.f : 5.f);
            parent->addChild(last);
            parent = last;
        }
        last->addChild(solid(kRed, -500.f, -500.f, 2000.f, 2000.f));
    }
    const engine::Image image = frame();
    // Each nest's innermost spans x 22.5..77.5 (halved) and y 45..55, offset by 100 for the
    // second.
    EXPECT_EQ(at(image, 50, 50), kRed);
    EXPECT_EQ(at(image, 150, 50), kRed);
    EXPECT_EQ(at(image, 20, 50), kBlack);
    EXPECT_EQ(at(image, 120, 50), kBlack);
    EXPECT_EQ(at(image, 150, 60), kBlack);
}

TEST_F(ClipLayerTest, ColourIsOnlyABackgroundAndInvisibleLayersDrawNothing) {
    PlioClipLayer* layer = PlioClipLayer::create(Color4B(0, 255, 0, 255), 50.f, 50.f);
    scene_->addChild(layer);
    layer->addChild(solid(kRed, 10.f, 10.f, 10.f, 10.f));
    // The default layer is transparent black; its content must still show.
    PlioClipLayer* plain = PlioClipLayer::create();
    plain->setContentSize(engine::Size(40.f, 40.f));
    plain->setPosition(100.f, 0.f);
    plain->addChild(solid(kBlue, 0.f, 0.f, 100.f, 100.f));
    scene_->addChild(plain);
    engine::Image image = frame();
    EXPECT_EQ(at(image, 30, 30), kBlack);  // the colour is not drawn without the flag
    EXPECT_EQ(at(image, 15, 15), kRed);
    EXPECT_EQ(at(image, 120, 20), kBlue);
    EXPECT_EQ(at(image, 145, 20), kBlack);
    layer->setVisible(false);
    image = frame();
    EXPECT_EQ(at(image, 15, 15), kBlack);
}

// Records the clipping state its children are drawn under.
class ClipProbe : public engine::Node {
public:
    static ClipProbe* create() { return engine::createObject<ClipProbe>(); }
    void visit(engine::Renderer& renderer, const engine::RenderState& parentState) override {
        stencilLevel = renderer.stencilLevel();
        scissor = renderer.scissorState();
        Node::visit(renderer, parentState);
    }
    int stencilLevel = -2;
    engine::ScissorState scissor;
};

TEST_F(ClipLayerTest, RotatedLayerClipsToItsOwnShape) {
    // A 60-point square turned 45 degrees about (100, 50): a diamond reaching 42.4 points out.
    engine::Node* holder = engine::Node::create();
    holder->setPosition(100.f, 50.f);
    holder->setRotation(45.f);
    scene_->addChild(holder);
    PlioClipLayer* layer = PlioClipLayer::create(Color4B(0, 0, 0, 0), 60.f, 60.f);
    layer->setPosition(-30.f, -30.f);
    holder->addChild(layer);
    layer->addChild(solid(kRed, -500.f, -500.f, 2000.f, 2000.f));
    ClipProbe* probe = ClipProbe::create();
    layer->addChild(probe);
    scene_->addChild(solid(kWhite, 195.f, 0.f, 5.f, 100.f));

    const engine::Image image = frame();
    EXPECT_EQ(at(image, 100, 50), kRed);
    EXPECT_EQ(at(image, 135, 50), kRed);
    EXPECT_EQ(at(image, 100, 15), kRed);
    // Inside the diamond's bounding box but outside the diamond.
    EXPECT_EQ(at(image, 126, 76), kBlack);
    EXPECT_EQ(at(image, 74, 24), kBlack);
    EXPECT_EQ(at(image, 197, 50), kWhite);
    EXPECT_EQ(probe->stencilLevel, 0);
    EXPECT_EQ(renderer().stencilLevel(), -1);
}

TEST_F(ClipLayerTest, AxisAlignedLayersUseTheScissorAndNestedOnesIntersect) {
    // The outer spans 20..120 x 20..70 (scaled by two), the inner 80..180 x 10..50: both show
    // only 80..120 x 20..50.
    engine::Node* holder = engine::Node::create();
    holder->setScale(2.f);
    scene_->addChild(holder);
    PlioClipLayer* outer = PlioClipLayer::create(Color4B(0, 0, 0, 0), 50.f, 25.f);
    outer->setPosition(10.f, 10.f);
    holder->addChild(outer);
    PlioClipLayer* inner = PlioClipLayer::create(Color4B(0, 0, 0, 0), 50.f, 20.f);
    inner->setPosition(30.f, -5.f);
    outer->addChild(inner);
    inner->addChild(solid(kRed, -500.f, -500.f, 2000.f, 2000.f));
    ClipProbe* probe = ClipProbe::create();
    inner->addChild(probe);
    // Drawn after the nest: the scissor must be off again for it.
    scene_->addChild(solid(kWhite, 190.f, 0.f, 10.f, 100.f));

    const engine::Image image = frame();
    const engine::FrameStats stats = renderer().stats();
    EXPECT_EQ(at(image, 81, 21), kRed);
    EXPECT_EQ(at(image, 119, 49), kRed);
    EXPECT_EQ(at(image, 100, 35), kRed);
    EXPECT_EQ(at(image, 130, 35), kBlack);  // inside the inner only
    EXPECT_EQ(at(image, 70, 35), kBlack);   // inside the outer only
    EXPECT_EQ(at(image, 100, 15), kBlack);
    EXPECT_EQ(at(image, 100, 55), kBlack);
    EXPECT_EQ(at(image, 195, 50), kWhite);
    EXPECT_EQ(probe->stencilLevel, -1);
    EXPECT_TRUE(probe->scissor.enabled);
    EXPECT_EQ(probe->scissor.rect, engine::Rect(80.f, 20.f, 40.f, 30.f));
    EXPECT_FALSE(renderer().isScissorEnabled());
    // No mask quads (the red fill and the white strip only), and the renderer cuts the fill to
    // the scissor itself, so the two share one draw call.
    EXPECT_EQ(stats.quads, 2u);
    EXPECT_EQ(stats.flushesFor(engine::FlushReason::StateChange), 0u);
    EXPECT_EQ(stats.drawCalls, 1u);
}

TEST(ClipLayerQueryTest, PointsOutsideTheLayerAreClippedForNodesInside) {
    engine::AutoreleasePool pool;
    PlioClipLayer* layer = PlioClipLayer::create(Color4B(), 100.f, 50.f);
    layer->setPosition(20.f, 20.f);
    engine::Node* button = engine::Node::create();
    button->setContentSize(engine::Size(40.f, 40.f));
    button->setPosition(80.f, 30.f);  // spans 80..120 x 30..70 in the layer: half outside
    layer->addChild(button);
    EXPECT_TRUE(layer->hasClippingArea());
    EXPECT_FALSE(button->checkClipped(Vec2(5.f, 5.f)));  // layer point (85, 35)
    EXPECT_TRUE(button->checkClipped(Vec2(30.f, 5.f)));  // (110, 35): right of the layer
    EXPECT_TRUE(button->checkClipped(Vec2(5.f, 30.f)));  // (85, 60): above it
}

}  // namespace
