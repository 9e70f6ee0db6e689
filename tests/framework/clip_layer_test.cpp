// PlioClipLayer: nested clipping up to eight levels with the ninth refused, the background
// colour inside the clip, restored state for later siblings, and the clipping query.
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
