// Scene files drawn headless: the timeline sample halfway through its move, pixel by pixel.
#include "render_support.h"

#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/SceneReader.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace engine;
using namespace render_testing;

// Loads a sample scene file, plays thirty frames of it without a window and checks single pixels
// of the rendered picture. The fixture points the shared FileUtils at the source tree's resources
// and drops that instance afterwards, so the root does not carry over into other tests.
class SceneRenderTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        FileUtils::getInstance()->setResourceRoot(testing_support::sourceDir() + "/resources/");
    }
    void TearDown() override {
        RenderTest::TearDown();
        FileUtils::resetInstance();
    }
};

TEST_F(SceneRenderTest, TheTimelineSampleAtHalfASecond) {
    setDesign(400, 300);
    RefPtr<Node> root = SceneReader::readFile("samples/timeline.ccbi", nullptr, Size(400, 300));
    ASSERT_TRUE(root);
    RefPtr<Scene> scene = Scene::create();
    scene->addChild(root);
    Director::getInstance()->runWithScene(scene);
    // A step of zero seconds runs the director once before time counts, so the thirty frames below
    // make up the whole half second.
    Director::getInstance()->mainLoop(0.f);
    frames(30);
    Image image = render(scene.get());
    // The box covers [150, 250) × [100, 200).
    EXPECT_TRUE(near(at(image, 200, 150), kWhite));
    EXPECT_TRUE(near(at(image, 150, 100), kWhite));
    // The last pixel inside the box, since its ranges exclude 250 and 200.
    EXPECT_TRUE(near(at(image, 249, 199), kWhite));
    EXPECT_TRUE(near(at(image, 50, 50), kBlack));
    EXPECT_TRUE(near(at(image, 149, 150), kBlack));
    EXPECT_TRUE(near(at(image, 250, 150), kBlack));
}

}  // namespace
