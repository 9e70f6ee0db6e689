// Drawing nodes' behaviour beyond pixels: labels re-render only on change and fall back to the
// default face, menus track a finger through selected/unselected/activate and take touches
// before layers, colour layers fill the window by default.
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/input/InputInjector.h"
#include "engine/input/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Sprite.h"
#include "render_support.h"

namespace {

using namespace engine;
using namespace render_testing;

// Checks nodes through counters, sizes and touches, with pixels where colour is the point. Label
// and layer tests build a node and query it or render one frame. Menu tests run a scene through
// the Director: injected touches go to the menu first, a completed tap on the item lands in
// senders_, and a touch the menu leaves alone is counted by the greedy layer. These two tallies
// together tell where a touch went.
TEST_F(RenderTest, LabelRendersAgainOnlyWhenTextOrLayoutChanges) {
    Label* label = Label::create("12", "system", 20.f);
    ASSERT_NE(label, nullptr);
    const unsigned first = label->getRenderCount();
    const Size small = label->getContentSize();
    EXPECT_GT(small.width, 0.f);

    // None of these four may render again: string and font size are the values already set, and
    // colour and opacity leave the rendered text as it is.
    label->setString("12");
    label->setColor(Color3B(255, 0, 0));
    label->setOpacity(100);
    label->setFontSize(20.f);
    EXPECT_EQ(label->getRenderCount(), first);

    label->setString("12345");
    EXPECT_EQ(label->getRenderCount(), first + 1);
    EXPECT_GT(label->getContentSize().width, small.width);
    label->setDimensions(Size(200.f, 50.f));
    EXPECT_EQ(label->getContentSize(), Size(200.f, 50.f));
    label->setHorizontalAlignment(TextHAlignment::Center);
    label->setVerticalAlignment(TextVAlignment::Center);
    // One render each for the new string, the dimensions and the two alignments: changes are not
    // gathered into one.
    EXPECT_EQ(label->getRenderCount(), first + 4);

    // Removes the fixed box first, so the zero size below has to come from the empty text.
    label->setDimensions(Size());
    label->setString("");
    EXPECT_EQ(label->getTexture(), nullptr);
    EXPECT_EQ(label->getContentSize(), Size());
}

TEST_F(RenderTest, LabelTintIsTheNodeColour) {
    Label* label = Label::create("8", "system", 40.f);
    ASSERT_NE(label, nullptr);
    label->setColor(Color3B(0, 255, 0));
    label->setAnchorPoint(Vec2(0.f, 0.f));
    Image image = render(label);
    int green = 0, other = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            const Color4B c = at(image, x, y);
            // Only full-strength green counts; blended edge pixels are darker green over black and
            // fall into neither tally.
            if (c.g > 250 && c.r < 5) ++green;
            if (c.r > 5 || c.b > 5) ++other;
        }
    }
    // Guards against an empty frame, which would pass the other check with zero.
    EXPECT_GT(green, 20);
    EXPECT_EQ(other, 0);
}

TEST_F(RenderTest, LabelWithAFontNameThatIsNoFileUsesTheDefaultFace) {
    Label* system = Label::create("Abc", "system", 24.f);
    Label* arial = Label::create("Abc", "Arial", 24.f);
    ASSERT_TRUE(system && arial);
    EXPECT_EQ(system->getContentSize(), arial->getContentSize());
}

TEST_F(RenderTest, ColourLayerFillsTheWindowByDefault) {
    LayerColor* layer = LayerColor::create(Color4B(10, 20, 30, 255));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getContentSize(), Size(320.f, 240.f));
    Image image = render(layer);
    EXPECT_TRUE(near(at(image, 0, 0), Color4B(10, 20, 30, 255)));
    EXPECT_TRUE(near(at(image, 319, 239), Color4B(10, 20, 30, 255)));
}

// A layer behind the menu that claims every touch it sees.
class GreedyLayer : public Layer {
public:
    static GreedyLayer* create() { return createObject<GreedyLayer>(); }
    bool onTouchBegan(Touch*) override {
        ++began;
        return true;
    }
    int began = 0;
};

// The item is 40 × 20 and centred in the window, so it spans x 140..180 and y 110..130; the touch
// positions are chosen against that box. Only item_ holds a counted reference: the other node
// pointers are borrowed and last as long as the item and the running scene keep their nodes.
class MenuTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        RefPtr<Texture2D> t = Texture2D::createWithImage(solidImage(40, 20, kRed));
        normal_ = Sprite::createWithTexture(t);
        selected_ = Sprite::createWithTexture(t);
        disabled_ = Sprite::createWithTexture(t);
        item_ = MenuItemSprite::create(normal_, selected_, disabled_,
                                       [this](Ref* sender) { senders_.push_back(sender); });
        Scene* scene = Scene::create();
        greedy_ = GreedyLayer::create();
        // Without this a count of zero would prove nothing, since the layer has to be able to take
        // touches the menu lets through.
        greedy_->setTouchEnabled(true);
        scene->addChild(greedy_);
        Menu* menu = Menu::createWithItems({item_.get()});  // item centred at (160, 120)
        scene->addChild(menu);
        Director::getInstance()->runWithScene(scene);
        frames(1);
    }
    RefPtr<MenuItemSprite> item_;
    Sprite* normal_ = nullptr;
    Sprite* selected_ = nullptr;
    Sprite* disabled_ = nullptr;
    GreedyLayer* greedy_ = nullptr;
    std::vector<Ref*> senders_;
};

TEST_F(MenuTest, TapOnAnItemActivatesItAndSwallowsTheTouch) {
    input::tap(Vec2(160.f, 120.f));
    ASSERT_EQ(senders_.size(), 1u);
    EXPECT_EQ(senders_[0], item_.get());
    EXPECT_EQ(greedy_->began, 0);
    input::tap(Vec2(10.f, 10.f));  // beside the item: the layer gets it
    EXPECT_EQ(senders_.size(), 1u);
    EXPECT_EQ(greedy_->began, 1);
}

TEST_F(MenuTest, MenuGoesBeforeALayerAddedAboveIt) {
    GreedyLayer* above = GreedyLayer::create();
    above->setTouchEnabled(true);
    // Order 10 puts the layer over the menu, so going by drawing order it would be asked first and
    // claim the touch.
    Director::getInstance()->getRunningScene()->addChild(above, 10);
    frames(1);
    input::tap(Vec2(160.f, 120.f));
    EXPECT_EQ(senders_.size(), 1u);
    EXPECT_EQ(above->began, 0);
}

TEST_F(MenuTest, SelectionFollowsTheFingerAndReleaseOffTheItemDoesNothing) {
    input::pressAt(Vec2(150.f, 115.f));
    EXPECT_TRUE(item_->isSelected());
    EXPECT_TRUE(selected_->isVisible());
    EXPECT_FALSE(normal_->isVisible());
    input::moveTo(Vec2(10.f, 10.f));
    EXPECT_FALSE(item_->isSelected());
    EXPECT_TRUE(normal_->isVisible());
    // Back inside with the same press still held: the item is selected again without a new touch.
    input::moveTo(Vec2(170.f, 125.f));
    EXPECT_TRUE(item_->isSelected());
    input::moveTo(Vec2(300.f, 200.f));
    // Where the finger lifts decides, so the earlier selection must not activate the item.
    input::releaseAt(Vec2(300.f, 200.f));
    EXPECT_TRUE(senders_.empty());
    EXPECT_FALSE(item_->isSelected());
}

TEST_F(MenuTest, DisabledItemShowsItsDisabledImageAndTakesNoTouch) {
    item_->setEnabled(false);
    EXPECT_TRUE(disabled_->isVisible());
    EXPECT_FALSE(normal_->isVisible());
    input::tap(Vec2(160.f, 120.f));
    EXPECT_TRUE(senders_.empty());
    EXPECT_EQ(greedy_->began, 1);
}

}  // namespace
