// Embedded scene files: their own timeline manager, the owner's hooks reaching into them, and
// the three options that decide which of their timelines plays, how fast, and when.
#include "SceneTestSupport.h"

#include "engine/scene/SceneFileNode.h"

using engine::Node;
using engine::RefPtr;
using engine::SceneFileNode;
using engine::Size;
using engine::TimelineManager;
using engine::Vec2;
using scene_testing::RecordingOwner;

namespace {

// The tests share one embedded file and vary only the options on the node that embeds it. In it,
// "a" moves at y 0 and "b" at y 10, so the mover's y tells which timeline is playing and its x
// tells how far it has come.
class SceneEmbeddedTest : public scene_testing::SceneFileTest {
protected:
    void SetUp() override {
        SceneFileTest::SetUp();
        // Two timelines: "a" plays by itself, "b" does not; each moves "m" along x by 100.
        write("parts/inner.ccbi", R"json({"root": {"id": "r", "contentSize": ["100%", "50%"],
            "member": "innerRoot", "children": [{"id": "m"}]},
          "timelines": [
            {"name": "a", "length": 1, "autoPlay": true,
             "callbacks": [{"time": 1, "name": "innerDone"}],
             "tracks": [{"node": "m", "property": "position", "keyframes": [
               {"time": 0, "value": [0, 0]}, {"time": 1, "value": [100, 0]}]}]},
            {"name": "b", "length": 1, "tracks": [{"node": "m", "property": "position",
              "keyframes": [{"time": 0, "value": [0, 10]}, {"time": 1, "value": [100, 10]}]}]}]})json");
    }

    // The options are spliced in straight after the "file" value, so they must be empty or begin
    // with a comma. The closing text then ends the node, the child list, the root and the
    // document.
    RefPtr<Node> loadWith(const std::string& options, engine::Ref* owner = nullptr) {
        return load(R"({"root": {"children": [{"id": "e", "class": "SceneFile",
            "contentSize": [200, 80], "file": "parts/inner.ccbi")" +
                        options + "}]}}",
                    owner);
    }
    static SceneFileNode* fileNode(Node* root) {
        return dynamic_cast<SceneFileNode*>(root->getChildren()[0]);
    }
    // Nothing is checked for null on the way, so this may be called only while the embedded root
    // is attached.
    static Node* mover(Node* root) { return fileNode(root)->getFileRoot()->getChildren()[0]; }
};

TEST_F(SceneEmbeddedTest, TheEmbeddedRootHangsUnderItsNodeWithItsOwnTimelines) {
    RefPtr<RecordingOwner> owner(engine::createObject<RecordingOwner>());
    RefPtr<Node> root = loadWith("", owner.get());
    ASSERT_TRUE(root);
    SceneFileNode* node = fileNode(root);
    ASSERT_NE(node, nullptr);
    Node* inner = node->getFileRoot();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getParent(), node);
    // Its lengths refer to the embedded-file node's size.
    EXPECT_EQ(inner->getContentSize(), Size(200, 40));
    TimelineManager* innerManager = node->getTimelineManager();
    ASSERT_NE(innerManager, nullptr);
    // Separate managers keep timeline names and playback of the two files apart; the inner one
    // animates from the embedded root down.
    EXPECT_NE(innerManager, managerOf(root));
    EXPECT_EQ(innerManager->getRootNode(), inner);
    // The auto-play timeline is already running when load() returns, before the scene is entered.
    EXPECT_EQ(innerManager->getRunningTimelineName(), "a");
    // The owner hears of members in embedded files too.
    ASSERT_EQ(owner->members.size(), 1u);
    EXPECT_EQ(owner->members[0].second, inner);

    enter(root);
    // Sixty frames make one second, the full length of "a": the mover reaches its last keyframe
    // and the callback at time 1 fires once.
    frames(60);
    EXPECT_EQ(mover(root)->getPosition(), Vec2(100, 0));
    EXPECT_EQ(owner->fired, std::vector<std::string>{"innerDone"});

    // Removing the embedded root leaves the node without one.
    inner->removeFromParent();
    EXPECT_EQ(node->getFileRoot(), nullptr);
}

TEST_F(SceneEmbeddedTest, TimelineNamePicksTheAutoPlayTimeline) {
    RefPtr<Node> root = loadWith(R"(, "timelineName": "b")");
    ASSERT_TRUE(root);
    TimelineManager* inner = fileNode(root)->getTimelineManager();
    // The option replaces the file's own choice, since "a" is the timeline marked autoPlay there.
    EXPECT_EQ(inner->getAutoPlayTimelineId(), inner->getTimelineId("b"));
    EXPECT_EQ(inner->getRunningTimelineName(), "b");
    // No frame has run yet, so starting a timeline applies its first keyframe at once: x 0, and
    // the y 10 that belongs to "b".
    EXPECT_EQ(mover(root)->getPosition(), Vec2(0, 10));
}

TEST_F(SceneEmbeddedTest, TimelineNameStartsAFileThatHasNoAutoPlayOfItsOwn) {
    write("parts/quiet.ccbi", R"({"root": {}, "timelines": [{"name": "wave", "length": 1}]})");
    RefPtr<Node> root = load(R"({"root": {"children": [{"class": "SceneFile",
        "file": "parts/quiet.ccbi", "timelineName": "wave"}]}})");
    ASSERT_TRUE(root);
    EXPECT_EQ(fileNode(root)->getTimelineManager()->getRunningTimelineName(), "wave");
}

TEST_F(SceneEmbeddedTest, StretchFactorScalesEveryTime) {
    RefPtr<RecordingOwner> owner(engine::createObject<RecordingOwner>());
    RefPtr<Node> root = loadWith(R"(, "stretchFactor": 2)", owner.get());
    ASSERT_TRUE(root);
    TimelineManager* inner = fileNode(root)->getTimelineManager();
    // The length of 1 s times the factor 2.
    EXPECT_FLOAT_EQ(inner->getAutoPlayTimelineDuration(), 2.f);
    enter(root);
    frames(60);
    // One second is half of the stretched timeline, so x is 50. The callback moves from 1 s to 2 s
    // as well, which is why nothing has fired yet.
    EXPECT_NEAR(mover(root)->getPositionX(), 50.f, 0.01f);
    EXPECT_TRUE(owner->fired.empty());
    frames(60);
    EXPECT_EQ(mover(root)->getPosition(), Vec2(100, 0));
    EXPECT_EQ(owner->fired, std::vector<std::string>{"innerDone"});
}

TEST_F(SceneEmbeddedTest, StartFromVisibleStartsOnShowingAndStopsOnHiding) {
    RefPtr<Node> root = loadWith(R"(, "startFromVisible": true)");
    ASSERT_TRUE(root);
    SceneFileNode* node = fileNode(root);
    TimelineManager* inner = node->getTimelineManager();
    // Not at load, although the node is visible.
    EXPECT_FALSE(inner->isPlaying());
    enter(root);
    // Entering the scene does not count as showing the node: the mover stays put for these frames.
    frames(10);
    EXPECT_EQ(mover(root)->getPosition(), Vec2(0, 0));

    // The node starts out visible, so it is hidden first to make the next call a real change from
    // hidden to shown.
    node->setVisible(false);
    node->setVisible(true);
    EXPECT_EQ(inner->getRunningTimelineName(), "a");
    // Half a second of the unstretched "a" takes x from 0 to 50.
    frames(30);
    EXPECT_NEAR(mover(root)->getPositionX(), 50.f, 0.01f);

    node->setVisible(false);
    EXPECT_FALSE(inner->isPlaying());
    // Hiding stops the timeline without resetting it, so x keeps its 50 through these frames.
    frames(10);
    EXPECT_NEAR(mover(root)->getPositionX(), 50.f, 0.01f);

    // Each showing starts over.
    node->setVisible(true);
    // Checked before any frame runs: showing the node puts the mover back on the first keyframe
    // immediately instead of resuming from 50.
    EXPECT_EQ(mover(root)->getPosition(), Vec2(0, 0));
    frames(60);
    EXPECT_EQ(mover(root)->getPosition(), Vec2(100, 0));
}

TEST_F(SceneEmbeddedTest, OptionsCombineAndAnOuterTimelineCanShowTheNode) {
    // The outer file shows the embedded node at 0.5 s, which starts "b" stretched to 2 s.
    RefPtr<Node> root = load(R"({"root": {"children": [{"id": "e", "class": "SceneFile",
        "file": "parts/inner.ccbi", "visible": false, "startFromVisible": true,
        "timelineName": "b", "stretchFactor": 2}]},
      "timelines": [{"name": "show", "length": 1, "autoPlay": true, "tracks": [
        {"node": "e", "property": "visible", "keyframes": [{"time": 0.5, "value": true}]}]}]})");
    ASSERT_TRUE(root);
    TimelineManager* inner = fileNode(root)->getTimelineManager();
    enter(root);
    // 29 frames are about 0.483 s, just short of the keyframe at 0.5 s; the 30th frame reaches it.
    frames(29);
    EXPECT_FALSE(inner->isPlaying());
    frames(1);
    EXPECT_EQ(inner->getRunningTimelineName(), "b");
    frames(60);
    // One second into the 2 s that "b" now takes gives x 50. A single frame is worth 100 / 120,
    // about 0.83, so the tolerance also pins that "b" does not advance in the frame that shows the
    // node.
    EXPECT_NEAR(mover(root)->getPositionX(), 50.f, 0.01f);
    EXPECT_EQ(mover(root)->getPositionY(), 10.f);
}

}  // namespace
