// Loaders of the drawing nodes: their defaults in files, their own properties, selectors of
// menu items, and missing pictures or frames (logged, the node kept without them).
#include "SceneTestSupport.h"

#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scale9Sprite.h"
#include "engine/nodes/Sprite.h"

using engine::Node;
using engine::RefPtr;
using engine::Size;
using engine::Vec2;
using scene_testing::RecordingOwner;

namespace {

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class SceneDrawingLoadersTest : public scene_testing::SceneFileTest {};

TEST_F(SceneDrawingLoadersTest, ColourLayersDefaultToOpaqueWhiteOverTheirParent) {
    // The root names no contentSize, so it takes the 400 × 300 passed to load() as its parent's
    // size. The child sets every property to a value other than the default, so a value that was
    // not read would show.
    RefPtr<Node> root = load(R"({"root": {"class": "LayerColor", "children": [
        {"class": "LayerColor", "contentSize": [10, 20], "color": [1, 2, 3], "opacity": 4,
         "blend": "additive", "touchEnabled": true}]}})",
                             nullptr, Size(400, 300));
    auto* layer = dynamic_cast<engine::LayerColor*>(root.get());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getContentSize(), Size(400, 300));
    EXPECT_EQ(layer->getColor(), engine::Color3B(255, 255, 255));
    EXPECT_EQ(layer->getOpacity(), 255);
    auto* child = dynamic_cast<engine::LayerColor*>(root->getChildren()[0]);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getContentSize(), Size(10, 20));
    EXPECT_EQ(child->getColor(), engine::Color3B(1, 2, 3));
    EXPECT_EQ(child->getOpacity(), 4);
    EXPECT_EQ(child->getBlendFunc(), engine::BlendFunc::additive());
    EXPECT_TRUE(child->isTouchEnabled());
}

TEST_F(SceneDrawingLoadersTest, MenuItemsGetTheCallbacksTheirSelectorsResolveTo) {
    RefPtr<RecordingOwner> owner(engine::createObject<RecordingOwner>());
    // A selector may be a plain string or an object with a name; both forms must reach the same
    // callback. The third names something the owner does not resolve, and its item is still
    // created.
    RefPtr<Node> root = load(R"({"root": {"class": "Menu", "enabled": false, "children": [
        {"id": "home", "class": "MenuItem", "selector": "onClickHome", "contentSize": [50, 20]},
        {"id": "named", "class": "MenuItem", "selector": {"name": "onClickHome"}},
        {"id": "unknown", "class": "MenuItem", "selector": "onClickElsewhere", "enabled": false}
    ]}})",
                             owner.get());
    auto* menu = dynamic_cast<engine::Menu*>(root.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->isEnabled());
    ASSERT_EQ(menu->getChildrenCount(), 3u);
    auto* home = dynamic_cast<engine::MenuItem*>(menu->getChildren()[0]);
    auto* named = dynamic_cast<engine::MenuItem*>(menu->getChildren()[1]);
    auto* unknown = dynamic_cast<engine::MenuItem*>(menu->getChildren()[2]);
    ASSERT_TRUE(home && named && unknown);
    EXPECT_EQ(home->getContentSize(), Size(50, 20));
    // activate() is called on the items directly, and the callbacks run although the menu itself
    // is disabled.
    home->activate();
    named->activate();
    // The file disabled this item. Enabling it first leaves the unresolved selector as the only
    // reason why no click is recorded.
    unknown->setEnabled(true);
    unknown->activate();
    // Three activations but two entries: the item without a callback does nothing and does not
    // fail.
    EXPECT_EQ(owner->clicks, (std::vector<std::string>{"onClickHome", "onClickHome"}));
}

TEST_F(SceneDrawingLoadersTest, MissingPicturesAndFramesLeaveTheNodeWithoutThem) {
    // The capture has to exist before load(), because the messages are written while the nodes are
    // being built.
    testing_support::LogCapture log;
    // Each node combines a missing picture or frame, or a value of the wrong type, with a class
    // that can exist without it: "yes" is no bool, three insets are too few, and 5 is no frame
    // name.
    RefPtr<Node> root = load(R"({"root": {"children": [
        {"id": "s", "class": "Sprite", "file": "nowhere.png", "flipX": true, "blend": [1, 1]},
        {"id": "f", "class": "Sprite", "frame": "no_frame.png", "flipY": "yes"},
        {"id": "n", "class": "Scale9Sprite", "file": "nowhere.png", "insets": [1, 2, 3]},
        {"id": "i", "class": "MenuItemImage", "normal": "nowhere.png", "selectedFrame": 5}
    ]}})");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->getChildrenCount(), 4u);
    auto* sprite = dynamic_cast<engine::Sprite*>(root->getChildren()[0]);
    ASSERT_NE(sprite, nullptr);
    // The properties listed after the failed picture are still applied, so one bad entry does not
    // end the loading of its node.
    EXPECT_TRUE(sprite->isFlippedX());
    // The pair [1, 1] gives the same blend function as the word "additive" in the layer test.
    EXPECT_EQ(sprite->getBlendFunc(), engine::BlendFunc::additive());
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_NE(dynamic_cast<engine::Scale9Sprite*>(root->getChildren()[2]), nullptr);
    EXPECT_NE(dynamic_cast<engine::MenuItemImage*>(root->getChildren()[3]), nullptr);
    // A message names the node's id and class, then the problem, so that an author can find the
    // entry. The first fragment also pins the scene file's name in front. The Scale9Sprite appears
    // twice, once for its insets and once for having no picture.
    for (const char* fragment :
         {"main.ccbi: node \"s\" (Sprite): picture \"nowhere.png\" could not be loaded",
          "node \"f\" (Sprite): no sprite frame \"no_frame.png\"",
          "node \"f\" (Sprite): property 'flipY' expects a bool",
          "node \"n\" (Scale9Sprite): property 'insets' expects",
          "node \"n\" (Scale9Sprite): nine-slice sprite without a picture",
          "node \"i\" (MenuItemImage): picture \"nowhere.png\"",
          "node \"i\" (MenuItemImage): property 'selectedFrame' expects"}) {
        EXPECT_TRUE(log.contains(fragment)) << fragment;
    }
}

TEST_F(SceneDrawingLoadersTest, LabelsTakeTheirTextAndLayout) {
    testing_support::LogCapture log;
    RefPtr<Node> root = load(R"({"root": {"children": [
        {"id": "l", "class": "Label", "text": "7 x 8", "fontSize": 30, "hAlign": "center",
         "vAlign": "bottom", "dimensions": [200, 50], "color": "#ff0000"}]}})");
    ASSERT_TRUE(root);
    // Without a font the label is left out of the tree while the root still loads. The child count
    // is therefore checked before getChildren()[0], which would otherwise read past the end.
    if (root->getChildrenCount() == 0) GTEST_SKIP() << "no font face in this environment";
    auto* label = dynamic_cast<engine::Label*>(root->getChildren()[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "7 x 8");
    EXPECT_EQ(label->getFontSize(), 30.f);
    EXPECT_EQ(label->getHorizontalAlignment(), engine::TextHAlignment::Center);
    EXPECT_EQ(label->getVerticalAlignment(), engine::TextVAlignment::Bottom);
    EXPECT_EQ(label->getDimensions(), Size(200, 50));
    // Colours may also be written as a hex string: "#ff0000" gives 255, 0, 0, where the layer test
    // uses an array of three numbers.
    EXPECT_EQ(label->getColor(), engine::Color3B(255, 0, 0));
}

}  // namespace
