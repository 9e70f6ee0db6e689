// Timelines read from scene files: key frames under fixed frame times, callbacks firing once at
// their key frames, chains, tweens, base values, stopping, and moving an animation onto another
// node.
#include "SceneTestSupport.h"

#include <cmath>

#include "engine/scene/NodeLoader.h"

using engine::Node;
using engine::RefPtr;
using engine::TimelineManager;
using engine::Vec2;
using scene_testing::RecordingOwner;

namespace {

// Plays timelines read from JSON scene text and checks node properties and callbacks after fixed
// numbers of frames. The usual path is to load the text into a node tree, take the manager from
// its root, enter the root so that time begins to count, and step frames. Sixty frames make one
// second, so the expected values follow from the frame count. Later tests also steer the manager
// directly: they run timelines by name, stop the root's actions, move an animation to another node
// or restart from inside a callback.
class SceneTimelineTest : public scene_testing::SceneFileTest {};

constexpr float kFrame = 1.f / 60.f;

// The box covers (300, 200) in sixty frames, so frame n puts it at (5n, 10n/3): (150, 100) after
// thirty.
const char* kMoveFile = R"({"root": {"id": "root", "contentSize": [400, 300], "children": [
    {"id": "box", "contentSize": [100, 100]}]},
  "timelines": [{"name": "move", "length": 1, "autoPlay": true, "tracks": [
    {"node": "box", "property": "position", "keyframes": [
      {"time": 0, "value": [0, 0]}, {"time": 1, "value": [300, 200]}]}]}]})";

TEST_F(SceneTimelineTest, AutoPlayMovesLinearlyUnderFixedFrames) {
    RefPtr<Node> root = load(kMoveFile);
    ASSERT_TRUE(root);
    TimelineManager* manager = managerOf(root);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getRootNode(), root.get());
    EXPECT_EQ(manager->getTimelineNames(), std::vector<std::string>{"move"});
    EXPECT_EQ(manager->getAutoPlayTimelineId(), 0);
    EXPECT_FLOAT_EQ(manager->getAutoPlayTimelineDuration(), 1.f);
    // Auto-play marks the timeline as running already at load time, which is why the ten frames
    // before entering have to prove that the box stays put.
    EXPECT_EQ(manager->getRunningTimelineName(), "move");
    Node* box = root->getChildren()[0];

    // Nothing moves until the root runs.
    frames(10);
    EXPECT_EQ(box->getPosition(), Vec2(0, 0));
    enter(root);
    frames(30);
    // Values between key frames carry float rounding, hence the tolerance; at the end the last key
    // frame's value must be hit exactly.
    EXPECT_NEAR(box->getPositionX(), 150.f, 1e-3f);
    EXPECT_NEAR(box->getPositionY(), 100.f, 1e-3f);
    frames(30);
    EXPECT_EQ(box->getPosition(), Vec2(300, 200));
    EXPECT_FALSE(manager->isPlaying());
    // -1 means that no timeline is running. The node keeps the final values, as the five extra
    // frames show.
    EXPECT_EQ(manager->getRunningTimelineId(), -1);
    frames(5);
    EXPECT_EQ(box->getPosition(), Vec2(300, 200));
}

// Five tracks on one node share a timeline, so a single run compares the kinds of segment at 0.5,
// 0.75 and 1 s. An ease belongs to the segment that starts at its key frame.
TEST_F(SceneTimelineTest, EasesShapeTheSegmentAndDiscreteValuesHoldUntilTheirKeyFrame) {
    RefPtr<Node> root = load(R"({"root": {"id": "r", "children": [{"id": "n"}]},
      "timelines": [{"name": "t", "length": 1, "autoPlay": true, "tracks": [
        {"node": "n", "property": "rotation", "keyframes": [
          {"time": 0, "value": 0, "ease": "in", "rate": 2}, {"time": 1, "value": 100}]},
        {"node": "n", "property": "opacity", "keyframes": [
          {"time": 0, "value": 0, "ease": "instant"}, {"time": 1, "value": 200}]},
        {"node": "n", "property": "scale", "keyframes": [
          {"time": 0.5, "value": 2}, {"time": 1, "value": [3, 4], "ease": "bounceOut"}]},
        {"node": "n", "property": "color", "keyframes": [
          {"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [200, 100, 50]}]},
        {"node": "n", "property": "visible", "keyframes": [
          {"time": 0, "value": false}, {"time": 0.75, "value": true}]}]}]})");
    ASSERT_TRUE(root);
    Node* n = root->getChildren()[0];
    enter(root);
    frames(30);                                  // 0.5 s
    EXPECT_NEAR(n->getRotation(), 25.f, 1e-2f);  // 0.5² × 100
    // The instant ease holds the 0 of the first key frame until the second is reached at 1 s,
    // where the value jumps to 200.
    EXPECT_EQ(n->getOpacity(), 0);
    // The scale track begins at 0.5 s, so this frame lands on its first key frame. The bounceOut
    // sits on the last key frame, where no segment is left for it to shape.
    EXPECT_EQ(n->getScaleX(), 2.f);
    // The components are interpolated one by one: half of (200, 100, 50).
    EXPECT_EQ(n->getColor(), engine::Color3B(100, 50, 25));
    EXPECT_FALSE(n->isVisible());
    frames(15);  // 0.75 s
    // Visibility has no values in between: it stays false up to its key frame at 0.75 s, which is
    // frame 45.
    EXPECT_TRUE(n->isVisible());
    frames(15);  // the end
    EXPECT_EQ(n->getRotation(), 100.f);
    EXPECT_EQ(n->getOpacity(), 200);
    EXPECT_EQ(n->getScaleX(), 3.f);
    EXPECT_EQ(n->getScaleY(), 4.f);
}

// Records the sprite frames a timeline sets, without needing pictures.
std::vector<std::string> gFramesSet;
// The setter captures nothing, so it does not depend on the loader staying alive. It writes to a
// global list instead, which has to be cleared before a test loads its scene.
class FrameRecordingLoader : public engine::NodeLoader {
public:
    engine::TimelineManager::FrameSetter frameSetter() const override {
        return [](Node*, const std::string& frame) { gFramesSet.push_back(frame); };
    }
};

TEST_F(SceneTimelineTest, SpriteFramesChangeAtTheirKeyFramesThroughTheClassLoader) {
    // Has to come before the load, because that is when the class name in the file is matched to a
    // loader.
    engine::SceneLoaderRegistry::getInstance()->registerLoader(
        "FrameNode", std::make_shared<FrameRecordingLoader>());
    gFramesSet.clear();
    RefPtr<Node> root = load(R"({"root": {"children": [{"id": "s", "class": "FrameNode"}]},
      "timelines": [{"name": "t", "length": 1, "autoPlay": true, "tracks": [
        {"node": "s", "property": "frame", "keyframes": [
          {"time": 0, "value": "a.png"}, {"time": 0.5, "value": "b.png"}]}]}]})");
    // The registry is shared, so it is put back before an assertion can leave the test early. The
    // playback below still reaches the setter, so it no longer needs the registration.
    engine::SceneLoaderRegistry::getInstance()->resetToStandard();
    ASSERT_TRUE(root);
    enter(root);
    // One frame short of 0.5 s, so the second picture must not be set yet.
    frames(29);
    EXPECT_EQ(gFramesSet, std::vector<std::string>{"a.png"});
    frames(31);
    // Each frame is set once, when the timeline reaches it.
    EXPECT_EQ(gFramesSet, (std::vector<std::string>{"a.png", "b.png"}));
    // A new run applies the key frame at time 0 at once, with no frame stepped in between.
    managerOf(root)->runTimeline("t");
    EXPECT_EQ(gFramesSet.back(), "a.png");
}

TEST_F(SceneTimelineTest, CallbacksFireExactlyOnceAtTheirKeyFrames) {
    RefPtr<RecordingOwner> owner(engine::createObject<RecordingOwner>());
    // The callbacks stand out of time order in the file. They have to fire by time, and the two at
    // 0.5 s in the order they are written.
    RefPtr<Node> root = load(R"({"root": {},
      "timelines": [{"name": "t", "length": 1, "autoPlay": true, "callbacks": [
        {"time": 1, "name": "end"}, {"time": 0, "name": "start"},
        {"time": 0.5, "name": "middle"}, {"time": 0.5, "name": "middle2"}]}]})",
                             owner.get());
    ASSERT_TRUE(root);
    // Nothing fires before the root runs, although the timeline has started.
    EXPECT_TRUE(owner->fired.empty());
    enter(root);
    int frame = 0;
    std::vector<std::pair<std::string, int>> seen;
    // Anything fired by entering would be skipped here and then be missing from the pairs, so the
    // expected "start" at frame 1 also shows that entering fires nothing.
    size_t count = owner->fired.size();
    // Runs for twice the timeline's length, so a callback firing a second time would show up.
    for (frame = 1; frame <= 120; ++frame) {
        frames(1);
        for (; count < owner->fired.size(); ++count)
            seen.emplace_back(owner->fired[count], frame);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                        {"start", 1}, {"middle", 30}, {"middle2", 30}, {"end", 60}}));
}

TEST_F(SceneTimelineTest, ChainedTimelinesFollowOnAndLoopAtTheirOwnPace) {
    RefPtr<RecordingOwner> owner(engine::createObject<RecordingOwner>());
    // "next" takes a name or an id: the intro names its follower, while the loop gives its own id,
    // 7, and so repeats.
    RefPtr<Node> root = load(R"({"root": {"id": "r"},
      "timelines": [
        {"name": "intro", "length": 0.5, "autoPlay": true, "next": "loop",
         "callbacks": [{"time": 0.5, "name": "introDone"}]},
        {"name": "loop", "id": 7, "length": 0.25, "next": 7,
         "callbacks": [{"time": 0, "name": "tick"}],
         "tracks": [{"node": "r", "property": "rotation", "keyframes": [
           {"time": 0, "value": 0}, {"time": 0.25, "value": 90}]}]}]})",
                             owner.get());
    ASSERT_TRUE(root);
    TimelineManager* manager = managerOf(root);
    std::vector<std::string> completed;
    manager->setCompletionCallback(
        [&](TimelineManager*, const std::string& name) { completed.push_back(name); });
    enter(root);
    // The intro ends on frame 30, and the loop is the running timeline from that same frame on,
    // although its tick waits for frame 31.
    frames(30);
    EXPECT_EQ(manager->getRunningTimelineName(), "loop");
    EXPECT_EQ(manager->getRunningTimelineId(), 7);
    frames(60);  // four loops of 15 frames; each one's tick fires on its first frame
    EXPECT_EQ(completed, (std::vector<std::string>{"intro", "loop", "loop", "loop", "loop"}));
    // The fourth loop ends on frame 90 and the fifth begins there, but the fifth tick is not due
    // before frame 91. That leaves four ticks beside four completed loops.
    EXPECT_EQ(owner->fired,
              (std::vector<std::string>{"introDone", "tick", "tick", "tick", "tick"}));
    EXPECT_TRUE(manager->isPlaying());
    frames(7);  // into the next loop by 7/15
    // 7/15 of 90 degrees is 42.
    EXPECT_NEAR(root->getRotation(), 42.f, 0.01f);
}

TEST_F(SceneTimelineTest, RunningByNameTweensInAndRestoresWhatItDoesNotAnimate) {
    RefPtr<Node> root = load(R"({"root": {"id": "r", "children": [
        {"id": "n", "position": [10, 10], "opacity": 200}]},
      "timelines": [
        {"name": "fade", "length": 0.5, "tracks": [{"node": "n", "property": "opacity",
          "keyframes": [{"time": 0, "value": 200}, {"time": 0.5, "value": 0}]}]},
        {"name": "slide", "length": 1, "tracks": [{"node": "n", "property": "position",
          "keyframes": [{"time": 0, "value": [100, 10]}, {"time": 1, "value": [200, 10]}]}]}]})");
    ASSERT_TRUE(root);
    TimelineManager* manager = managerOf(root);
    Node* n = root->getChildren()[0];
    EXPECT_FALSE(manager->isPlaying());  // no auto-play
    // Timelines without an id in the file are numbered by their order from 0; -1 answers an
    // unknown name.
    EXPECT_EQ(manager->getTimelineId("slide"), 1);
    EXPECT_EQ(manager->getTimelineId("nothing"), -1);
    enter(root);

    ASSERT_TRUE(manager->runTimeline("fade"));
    frames(30);
    // The fade leaves the opacity at 0 while its base value is 200, which gives "slide" something
    // to restore.
    EXPECT_EQ(n->getOpacity(), 0);

    // A tween of 0.5 s brings the position from (10, 10) to the first key frame, and the
    // opacity, which "slide" does not animate, back to its base value.
    ASSERT_TRUE(manager->runTimeline("slide", 0.5f));
    frames(15);
    // Halfway through the tween x is midway between 10 and 100, and the opacity midway between 0
    // and 200.
    EXPECT_NEAR(n->getPositionX(), 55.f, 0.01f);
    EXPECT_NEAR(n->getOpacity(), 100, 1);
    frames(15);
    EXPECT_EQ(n->getPosition(), Vec2(100, 10));
    EXPECT_EQ(n->getOpacity(), 200);
    frames(30);
    // The timeline's own time starts after the tween, so these thirty frames are its first half
    // second: midway between 100 and 200.
    EXPECT_NEAR(n->getPositionX(), 150.f, 0.01f);

    testing_support::LogCapture log;
    EXPECT_FALSE(manager->runTimeline("nothing"));
    EXPECT_TRUE(log.contains("no timeline named 'nothing'"));
}

TEST_F(SceneTimelineTest, StoppingTheRootsActionsStopsThePlayback) {
    RefPtr<Node> root = load(kMoveFile);
    ASSERT_TRUE(root);
    enter(root);
    frames(10);
    TimelineManager* manager = managerOf(root);
    // The playback hangs on the root's actions, so stopping them ends it, and the manager has to
    // report that without another frame.
    root->stopAllActions();
    EXPECT_FALSE(manager->isPlaying());
    Vec2 where = root->getChildren()[0]->getPosition();
    frames(10);
    EXPECT_EQ(root->getChildren()[0]->getPosition(), where);
    // And it can start again.
    ASSERT_TRUE(manager->runAutoPlayTimeline());
    frames(60);
    EXPECT_EQ(root->getChildren()[0]->getPosition(), Vec2(300, 200));
}

TEST_F(SceneTimelineTest, RetargetMovesTheSingleAnimationOntoAnotherNode) {
    write("motion.ccbi", R"({"root": {"children": [{"id": "m"}]},
      "timelines": [
        {"name": "idle", "length": 1, "autoPlay": true, "tracks": [{"node": "m",
          "property": "rotation", "keyframes": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]}]},
        {"name": "slide", "length": 1, "tracks": [{"node": "m", "property": "position",
          "keyframes": [{"time": 0, "value": [0, 0]}, {"time": 1, "value": [100, 50]}]}]}]})");
    RefPtr<Node> target(Node::create());
    enter(target);
    RefPtr<TimelineManager> manager;
    {
        // Closing the scope releases the loaded root, while the RefPtr declared outside keeps the
        // manager until it is cleared below.
        engine::PoolScope scope;
        Node* motion = engine::SceneReader::readFile("motion.ccbi", nullptr);
        ASSERT_NE(motion, nullptr);
        manager = managerOf(motion);
        // The framework cleans the loaded root up and drops its children before re-targeting.
        motion->cleanup();
        motion->removeAllChildren();
        // retarget answers with the id of the timeline it starts and with -1 for an unknown name.
        // It gives a number below -1 when the timeline does not animate exactly one node: "both"
        // further down has two, "empty" has none.
        EXPECT_EQ(manager->retarget(target, "nothing"), -1);
        EXPECT_EQ(manager->retarget(target, "slide"), 1);
    }
    manager = nullptr;  // the motion file's root is gone; the playback keeps what it needs
    frames(30);
    EXPECT_NEAR(target->getPositionX(), 50.f, 0.01f);
    EXPECT_NEAR(target->getPositionY(), 25.f, 0.01f);
    frames(30);
    EXPECT_EQ(target->getPosition(), Vec2(100, 50));

    // An empty name runs the auto-play timeline.
    RefPtr<Node> second(Node::create());
    write("two.ccbi", R"({"root": {"children": [{"id": "a"}, {"id": "b"}]},
      "timelines": [{"name": "both", "length": 1, "autoPlay": true, "tracks": [
        {"node": "a", "property": "rotation", "keyframes": [{"time": 0, "value": 5}]},
        {"node": "b", "property": "rotation", "keyframes": [{"time": 0, "value": 5}]}]}]})");
    RefPtr<Node> motion = engine::SceneReader::readFile("motion.ccbi", nullptr);
    // 0 is the id of "idle", the first timeline in the file and the one marked autoPlay.
    EXPECT_EQ(managerOf(motion)->retarget(second, ""), 0);
    RefPtr<Node> two = engine::SceneReader::readFile("two.ccbi", nullptr);
    EXPECT_LT(managerOf(two)->retarget(second, "both"), -1);
    RefPtr<Node> still = engine::SceneReader::readFile("main.ccbi", nullptr);
    (void)still;
    RefPtr<Node> none = load(R"({"root": {}, "timelines": [{"name": "empty"}]})");
    EXPECT_LT(managerOf(none)->retarget(second, "empty"), -1);
}

TEST_F(SceneTimelineTest, CallbacksThatRestartTheTimelineDoNotFireTwice) {
    RefPtr<Node> root = load(R"({"root": {},
      "timelines": [{"name": "a", "length": 1, "autoPlay": true, "callbacks": [
        {"time": 0.5, "name": "restart"}, {"time": 0.5, "name": "after"}]}]})");
    ASSERT_TRUE(root);
    TimelineManager* manager = managerOf(root);
    int restarts = 0;
    int afters = 0;
    manager->setCallbackFunc("restart", [&](Node* node) {
        EXPECT_EQ(node, root.get());
        // Restarts on the first call alone; otherwise each new pass would start over at 0.5 s and
        // "after" would never get its turn.
        if (++restarts == 1) manager->runTimeline("a");
    });
    manager->setCallbackFunc("after", [&](Node*) { ++afters; });
    enter(root);
    frames(30);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(afters, 0);  // the restart came first and left the old pass
    // The second pass began on frame 30, so frame 60 is its 0.5 s. This time "restart" leaves the
    // timeline alone and "after" follows it.
    frames(30);
    EXPECT_EQ(restarts, 2);
    EXPECT_EQ(afters, 1);
}

}  // namespace
