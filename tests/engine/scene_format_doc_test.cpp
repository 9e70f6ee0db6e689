// The complete example of docs/scene-format.md, read straight from the page, loads without a
// warning and behaves as the page says: so the page's property names stay the loaders' names.
#include "render_support.h"

#include <fstream>
#include <sstream>

#include "SceneTestSupport.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/scene/SceneFileNode.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace engine;
using namespace render_testing;
using scene_testing::RecordingOwner;

// The first ```json block after the "A complete example" heading, or empty.
std::string documentedExample() {
    // A file that cannot be opened adds nothing to the stream, so the page is empty, the heading
    // is not found and the caller gets an empty string to check.
    std::ifstream in(testing_support::sourceDir() + "/docs/scene-format.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    const size_t heading = page.find("## A complete example");
    // The search starts at the heading, so JSON blocks earlier on the page are passed over.
    const size_t open = page.find("```json\n", heading == std::string::npos ? 0 : heading);
    if (heading == std::string::npos || open == std::string::npos) return {};
    // The opening fence is 8 characters long with its newline: three backticks, four letters and
    // the line end.
    const size_t start = open + 8;
    // The closing fence has to start a line. The newline before it is matched too, so it stays out
    // of the returned text, and an unclosed block counts as no example.
    const size_t close = page.find("\n```", start);
    return close == std::string::npos ? std::string() : page.substr(start, close - start);
}

class SceneFormatDocTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // The reset comes before the root is set, because the root is stored in the instance that
        // getInstance() hands out afterwards.
        FileUtils::resetInstance();
        FileUtils::getInstance()->setResourceRoot(dir_.path());
    }
    void TearDown() override {
        RenderTest::TearDown();
        // FileUtils is shared by the whole process, so without this a later test would still look
        // for its files in this test's directory.
        FileUtils::resetInstance();
    }
    testing_support::TempDir dir_;
};

TEST_F(SceneFormatDocTest, TheCompleteExampleLoadsAndPlaysAsDescribed) {
    const std::string example = documentedExample();
    // Stopping here keeps a renamed heading from showing up as a confusing load error further
    // down.
    ASSERT_FALSE(example.empty()) << "no example in docs/scene-format.md";
    // What the example refers to: two button pictures and a badge file with a "pulse".
    FileUtils::createDirectory(dir_.path() + "ui");
    ASSERT_TRUE(solidImage(40, 20, kRed).savePng(dir_.path() + "ui/home.png"));
    ASSERT_TRUE(solidImage(40, 20, kBlue).savePng(dir_.path() + "ui/home_down.png"));
    // The badge is written by hand because the page only refers to it. Its "pulse" names itself as
    // "next", so it repeats for as long as it plays.
    dir_.write("parts/badge.ccbi", R"({"root": {"id": "b", "class": "LayerColor",
        "contentSize": [20, 20]}, "timelines": [{"name": "pulse", "length": 1, "next": "pulse",
        "tracks": [{"node": "b", "property": "scale", "keyframes": [
          {"time": 0, "value": 1}, {"time": 0.5, "value": 1.2}, {"time": 1, "value": 1}]}]}]})");
    dir_.write("main.ccbi", example);

    RefPtr<RecordingOwner> owner(createObject<RecordingOwner>());
    // The capture has to exist before the file is read, or warnings from loading would be missed.
    testing_support::LogCapture log;
    RefPtr<Node> root = SceneReader::readFile("main.ccbi", owner.get(), Size(400, 300));
    ASSERT_TRUE(root);
    for (const auto& line : log.lines())
        EXPECT_LT(line.level, LogLevel::Warn) << line.text;

    ASSERT_NE(dynamic_cast<LayerColor*>(root.get()), nullptr);
    EXPECT_EQ(root->getContentSize(), Size(400, 300));
    EXPECT_EQ(root->getColor(), Color3B(0x20, 0x30, 0x40));
    // The count is asserted, not just expected, since children 0 to 2 are indexed below.
    ASSERT_EQ(root->getChildrenCount(), 3u);
    Node* title = root->getChildren()[0];
    EXPECT_EQ(title->getContentSize(), Size(200, 60));
    EXPECT_EQ(title->getPosition(), Vec2(100, 300));
    EXPECT_TRUE(title->hasStringTag("title") && title->hasStringTag("#touchable#"));
    // One entry means that the title is the only node the owner is offered as a member.
    ASSERT_EQ(owner->members.size(), 1u);
    EXPECT_EQ(owner->members[0], std::make_pair(std::string("@onClick(title)"), title));

    auto* home = dynamic_cast<MenuItemImage*>(root->getChildren()[1]->getChildren()[0]);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->getPosition(), Vec2(40, 40));
    EXPECT_EQ(home->getAnchorPoint(), Vec2(0.5f, 0.5f)) << "the default the page gives";
    EXPECT_TRUE(home->isCascadeOpacityEnabled()) << "a fading item fades its pictures";
    EXPECT_NE(home->getNormalImage(), nullptr);
    EXPECT_NE(home->getSelectedImage(), nullptr);
    // The item is activated directly, so the click is tested without touch handling or a running
    // scene.
    home->activate();
    EXPECT_EQ(owner->clicks, std::vector<std::string>{"onClickHome"});

    auto* badge = dynamic_cast<SceneFileNode*>(root->getChildren()[2]);
    ASSERT_NE(badge, nullptr);
    ASSERT_NE(badge->getTimelineManager(), nullptr);
    EXPECT_FALSE(badge->isVisible());
    EXPECT_FALSE(badge->getTimelineManager()->isPlaying());  // waits until it is shown
    // The badge file gives "pulse" a length of 1, so 1.5 can only be met if the embedding changes
    // the duration.
    EXPECT_FLOAT_EQ(badge->getTimelineManager()->getTimelineDuration("pulse"), 1.5f);

    auto* timelines = dynamic_cast<TimelineManager*>(root->getUserObject());
    ASSERT_NE(timelines, nullptr);
    EXPECT_FLOAT_EQ(timelines->getAutoPlayTimelineDuration(), 1.2f);
    // The intro counts as running straight after loading, before the root is in a scene.
    EXPECT_EQ(timelines->getRunningTimelineName(), "intro");

    RefPtr<Scene> scene = Scene::create();
    scene->addChild(root);
    Director::getInstance()->runWithScene(scene);
    // A pass of zero seconds brings the scene up without using any of the intro's time, so the
    // frame counts below start from 0.
    Director::getInstance()->mainLoop(0.f);
    frames(42);  // 0.7 s: the title has arrived, the badge is still hidden
    // The title was loaded at y 300, so this shows that the timeline has moved it.
    EXPECT_NEAR(title->getPosition().y, 200.f, 0.01f);
    EXPECT_FALSE(badge->isVisible());
    frames(12);  // 0.9 s
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->getTimelineManager()->getRunningTimelineName(), "pulse");
    EXPECT_TRUE(owner->fired.empty());
    // 42 + 12 + 24 frames are 78, or 1.3 s at 60 a second, just past the intro's 1.2 s.
    frames(24);  // 1.3 s: the intro is done and "idle" follows
    EXPECT_EQ(owner->fired, std::vector<std::string>{"@introDone()"});
    EXPECT_EQ(timelines->getRunningTimelineName(), "idle");
    frames(240);  // idle loops; the intro's callback does not come again
    EXPECT_EQ(owner->fired.size(), 1u);
    EXPECT_EQ(timelines->getRunningTimelineName(), "idle");
}

}  // namespace
