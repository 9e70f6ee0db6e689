// The sample scene files load cleanly (no warnings), and the timeline sample is where its
// render check expects it halfway through.
#include "SceneTestSupport.h"

#include <filesystem>

#include "engine/nodes/LayerColor.h"
#include "engine/scene/SceneFileNode.h"

using engine::Node;
using engine::RefPtr;
using engine::Size;
using engine::Vec2;

namespace {

// Loads sample scene files through SceneReader and checks the nodes and timelines that come out.
// One test sweeps the folder for warnings; the other two put the loaded root into a scene, hand it
// to the director and step fixed frames before they read positions, visibility or the running
// timeline. The fixture resets the shared FileUtils before it sets the resource root and again on
// the way out, so a root set elsewhere does not leak in or out.
class SceneSamplesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::FileUtils::resetInstance();
        engine::FileUtils::getInstance()->setResourceRoot(testing_support::sourceDir() +
                                                          "/resources/");
    }
    void TearDown() override {
        engine::FileUtils::resetInstance();
        EngineTest::TearDown();
    }
};

TEST_F(SceneSamplesTest, EverySampleLoadsWithoutAWarning) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(testing_support::sourceDir()) / "resources" / "samples";
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".ccbi") continue;
        // The framework's samples use its own classes and generated pictures; its tests
        // and the render tool read them.
        if (entry.path().filename().string().rfind("framework", 0) == 0) continue;
        ++count;
        // Made anew for every sample, so a warning is reported against the file that caused it.
        testing_support::LogCapture log;
        const std::string name = "samples/" + entry.path().filename().string();
        RefPtr<Node> root = engine::SceneReader::readFile(name, nullptr, Size(400, 300));
        EXPECT_TRUE(root) << name;
        for (const auto& line : log.lines()) {
            // Relies on the levels rising with severity; Warn itself already fails.
            EXPECT_LT(line.level, engine::LogLevel::Warn) << name << ": " << line.text;
        }
    }
    // Without this a folder with no matching files would pass, as the loop would check nothing.
    EXPECT_GE(count, 3);
}

TEST_F(SceneSamplesTest, TheTimelineSampleIsHalfwayAtHalfASecond) {
    // No size is passed here, yet the root must still measure 400 by 300.
    RefPtr<Node> root = engine::SceneReader::readFile("samples/timeline.ccbi", nullptr);
    ASSERT_TRUE(root);
    ASSERT_NE(dynamic_cast<engine::LayerColor*>(root.get()), nullptr);
    EXPECT_EQ(root->getContentSize(), Size(400, 300));
    EXPECT_EQ(root->getColor(), engine::Color3B(0, 0, 0));
    Node* box = root->getChildren()[0];
    EXPECT_EQ(box->getColor(), engine::Color3B(255, 255, 255));
    EXPECT_EQ(box->getOpacity(), 255);

    auto* scene = engine::Scene::create();
    scene->addChild(root);
    engine::Director::getInstance()->runWithScene(scene);
    engine::Director::getInstance()->mainLoop(0.f);
    frames(30);
    const engine::Rect bounds = box->getBoundingBox();
    // The same corner as in the render check, whose box spans 150 to 250 and 100 to 200; (200,
    // 150) is its middle.
    EXPECT_EQ(bounds.origin, Vec2(150, 100));
    EXPECT_TRUE(bounds.containsPoint(Vec2(200, 150)));
    EXPECT_FALSE(bounds.containsPoint(Vec2(50, 50)));
}

TEST_F(SceneSamplesTest, TheEmbeddedSampleStartsItsHiddenPulseWhenShown) {
    RefPtr<Node> root =
        engine::SceneReader::readFile("samples/embedded.ccbi", nullptr, Size(400, 300));
    ASSERT_TRUE(root);
    auto* slow = dynamic_cast<engine::SceneFileNode*>(root->getChildren()[0]);
    auto* late = dynamic_cast<engine::SceneFileNode*>(root->getChildren()[1]);
    ASSERT_TRUE(slow && late);
    EXPECT_EQ(slow->getPosition(), Vec2(100, 150));
    EXPECT_FLOAT_EQ(slow->getTimelineManager()->getTimelineDuration("pulse"), 1.6f);
    // Each embedded node has a timeline manager of its own, so one can play while the other waits.
    EXPECT_TRUE(slow->getTimelineManager()->isPlaying());
    EXPECT_FALSE(late->getTimelineManager()->isPlaying());
    auto* scene = engine::Scene::create();
    scene->addChild(root);
    engine::Director::getInstance()->runWithScene(scene);
    engine::Director::getInstance()->mainLoop(0.f);
    frames(60);
    // Sixty frames are one second, by which time the second child has been shown and its pulse has
    // started.
    EXPECT_TRUE(late->isVisible());
    EXPECT_EQ(late->getTimelineManager()->getRunningTimelineName(), "pulse");
}

}  // namespace
