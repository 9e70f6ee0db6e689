// The scroll view's scene-file loader: the view size, the embedded container, the properties it
// reads and ignores, and a broken file.
#include <gtest/gtest.h>

#include "tests/framework/loader_fixture.h"

#include "Classes/framework/PlioFrameworkLoaders.h"
#include "Classes/framework/PlioScrollView.h"
#include "Classes/framework/PlioUtil.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/SceneReader.h"
#include "tests/support/TestSupport.h"

namespace {

using engine::Node;
using engine::Size;
using engine::Vec2;

class ScrollLoaderTest : public FrameworkLoaderTest {};

TEST_F(ScrollLoaderTest, ReadsViewSizeContainerAndScale) {
    Node* root = engine::SceneReader::readFile("scroll_page.ccbi", nullptr, Size(1366.f, 768.f));
    auto* view = dynamic_cast<PlioScrollView*>(root);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getViewSize(), Size(300.f, 400.f));
    EXPECT_EQ(view->getScaleX(), 2.f);
    EXPECT_EQ(view->getPosition(), Vec2(40.f, 60.f));
    // The embedded root is the content; its relative width refers to the view.
    Node* container = view->getContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->getParent(), view);
    EXPECT_EQ(view->getContentSize(), Size(300.f, 1500.f));
    EXPECT_EQ(container->getChildrenCount(), 2u);  // its own row and the file's extra child
    // Read and ignored: the view stays vertical and clipped.
    EXPECT_EQ(view->getDirection(), PlioScrollView::kDirectionVertical);
    EXPECT_TRUE(view->isClippingToBounds());
}

TEST_F(ScrollLoaderTest, FilesReadThroughTheFrameworkKnowItsClassesUnasked) {
    engine::SceneLoaderRegistry::getInstance()->resetToStandard();
    Node* root = PlioUtil::loadSceneFile("scroll_page.ccbi", nullptr, Size(1366.f, 768.f));
    EXPECT_NE(dynamic_cast<PlioScrollView*>(root), nullptr);
}

TEST_F(ScrollLoaderTest, BadValuesAreLoggedAndLeaveAPlainView) {
    testing_support::LogCapture log;
    Node* root = engine::SceneReader::readFile("scroll_bad.ccbi", nullptr, Size(1366.f, 768.f));
    auto* view = dynamic_cast<PlioScrollView*>(root);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getViewSize(), Size(200.f, 200.f));
    EXPECT_NE(view->getContainer(), nullptr);
    EXPECT_TRUE(log.contains("contentSize"));
    EXPECT_TRUE(log.contains("no_such_file.ccbi"));
}

}  // namespace
