// Loaders of the clipping nodes: the class names, their extra properties and a bad value.
#include <gtest/gtest.h>

#include "tests/framework/loader_fixture.h"

#include "Classes/framework/PlioClipLayer.h"
#include "Classes/framework/PlioClipNode.h"
#include "Classes/framework/PlioFrameworkLoaders.h"
#include "Classes/framework/PlioMaskSprite.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/SceneReader.h"
#include "tests/support/TestSupport.h"

namespace {

using engine::Node;
using engine::Size;

// Loads one scene file through SceneReader and walks the resulting tree from the root down. Each
// dynamic_cast proves that a class name in the file produced the right clipping class, and the
// fatal assertions stop the test before a null pointer or a missing child is used.
class ClipLoaderTest : public FrameworkLoaderTest {};

TEST_F(ClipLoaderTest, MakesTheClippingNodesWithTheirProperties) {
    // Has to exist before the file is read, because the bad flag is logged during loading and
    // looked up at the end.
    testing_support::LogCapture log;
    Node* root = engine::SceneReader::readFile("clip_nodes.ccbi", nullptr, Size(400.f, 300.f));
    auto* layer = dynamic_cast<PlioClipLayer*>(root);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->getUseBackgroundColor());
    EXPECT_EQ(layer->getContentSize(), Size(120.f, 80.f));
    EXPECT_EQ(layer->getColor(), engine::Color3B(0, 0, 255));
    ASSERT_EQ(layer->getChildrenCount(), 2u);

    auto* clip = dynamic_cast<PlioClipNode*>(layer->getChildren()[0]);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getChildrenCount(), 2u);
    auto* mask = dynamic_cast<PlioMaskSprite*>(clip->getChildren()[0]);
    auto* plain = dynamic_cast<PlioMaskSprite*>(clip->getChildren()[1]);
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(mask->isUseMask());
    // The two sprites differ in this flag, so a loader that ignored it or set it everywhere would
    // fail one check.
    EXPECT_FALSE(plain->isUseMask());

    // A clip layer without a size fills its parent; a bad flag is logged and left off.
    auto* inner = dynamic_cast<PlioClipLayer*>(layer->getChildren()[1]);
    ASSERT_NE(inner, nullptr);
    // 120 x 80 is the outer layer's size, not the 400 x 300 passed to readFile.
    EXPECT_EQ(inner->getContentSize(), Size(120.f, 80.f));
    EXPECT_FALSE(inner->getUseBackgroundColor());
    EXPECT_TRUE(log.contains("useBackgroundColor"));
}

}  // namespace
