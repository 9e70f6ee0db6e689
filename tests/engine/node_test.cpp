// Nodes: child order, removal while walking, tags and user objects, transforms and spaces.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "tests/support/TestSupport.h"
#include "engine/base/Value.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/renderer/Renderer.h"

namespace {

using engine::Node;
using engine::Vec2;

// Joins the children's tags in their current order. The tests use one digit for each tag, so "213"
// reads as the children tagged 2, 1 and 3.
std::string childNames(const Node* parent) {
    std::string out;
    for (const Node* child : parent->getChildren())
        out += std::to_string(child->getTag());
    return out;
}

class NodeTest : public EngineTest {};

TEST_F(NodeTest, ChildrenSortByZAndKeepArrivalOrderForEqualZ) {
    Node* parent = Node::create();
    // The arguments after the node are its z and its tag; the tag is the arrival number, which
    // makes the sorted order easy to read.
    parent->addChild(Node::create(), 0, 1);
    parent->addChild(Node::create(), -1, 2);
    parent->addChild(Node::create(), 0, 3);
    parent->addChild(Node::create(), 5, 4);
    parent->addChild(Node::create(), 0, 5);
    // z = -1 (tag 2) comes first, then the zeros in arrival order 1, 3, 5, then z = 5 (tag 4).
    EXPECT_EQ(childNames(parent), "21354");
    parent->reorderChild(parent->getChildByTag(1), 0);  // re-arrives last among z = 0
    EXPECT_EQ(childNames(parent), "23514");
    // A change through the child itself must re-sort the parent too: tag 4 goes from last at z = 5
    // to first at z = -2, and the others keep their order.
    parent->getChildByTag(4)->setZOrder(-2);
    EXPECT_EQ(childNames(parent), "42351");
}

// A node under its own descendant would make a reference cycle (the tree never freed) and an
// endless walk in every visit and transform.
TEST_F(NodeTest, AddingAnAncestorAsAChildIsRefused) {
    testing_support::LogCapture log;
    Node* root = Node::create();
    Node* middle = Node::create();
    Node* leaf = Node::create();
    root->addChild(middle);
    middle->addChild(leaf);
    // root is already above leaf by way of middle, so this call would close the circle.
    leaf->addChild(root);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(leaf->getChildrenCount(), 0u);
    EXPECT_TRUE(log.contains("descendant"));
    // The one reference is that of the autorelease pool; the refused call must not have kept
    // another.
    EXPECT_EQ(root->referenceCount(), 1u);
}

// A node that removes a sibling (or itself) when it leaves the stage.
class Saboteur : public Node {
public:
    static Saboteur* create() { return engine::createObject<Saboteur>(); }
    // Not owned: the test has to make sure the victim still exists when this node exits.
    Node* victim = nullptr;
    int exits = 0;
    void onExit() override {
        ++exits;
        // Removes the victim before this node's own exit has finished, so the parent's child list
        // changes in the middle of the walk that sends the exits.
        if (victim) victim->removeFromParent();
        Node::onExit();
    }
};

TEST_F(NodeTest, RemovingSiblingsDuringExitCallbacksIsSafe) {
    auto* scene = engine::Scene::create();
    engine::Director::getInstance()->runWithScene(scene);
    frames(1);
    auto* a = Saboteur::create();
    auto* b = Saboteur::create();
    auto* c = Node::create();
    scene->addChild(a);
    scene->addChild(b);
    scene->addChild(c);
    // The victims cover both directions of the walk: a removes c, a sibling that comes after it,
    // and b removes a, one that comes before it.
    a->victim = c;
    b->victim = a;
    scene->removeAllChildren();
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    // c can still be read because no frame has drained the pool since it was created, so the
    // pool's reference keeps it alive.
    EXPECT_FALSE(c->getParent() != nullptr && c->getParent() == scene);
}

// A node that counts its own end and, when drawn, runs what it is given.
class DrawHook : public Node {
public:
    static DrawHook* create(int* deaths) {
        DrawHook* node = engine::createObject<DrawHook>();
        // Has to be set before the node can die, since the destructor writes through this pointer
        // without a check.
        node->deaths = deaths;
        return node;
    }
    ~DrawHook() override { ++*deaths; }
    void draw(engine::Renderer&, const engine::RenderState&) override {
        ++draws;
        if (onDraw) onDraw();
    }
    int* deaths = nullptr;
    int draws = 0;
    std::function<void()> onDraw;
};

// Nothing retains the nodes a visit walks: what a draw takes out of the tree must live until
// the visit is over (under ASan a freed node touched by the walk fails the test).
TEST_F(NodeTest, NodesRemovedWhileDrawingLiveUntilTheVisitEnds) {
    int deaths = 0;
    // Held by a RefPtr because the drain below would otherwise free the root along with its whole
    // tree.
    engine::RefPtr<Node> root = Node::create();
    DrawHook* holder = DrawHook::create(&deaths);
    DrawHook* first = DrawHook::create(&deaths);
    DrawHook* second = DrawHook::create(&deaths);
    root->addChild(holder);
    holder->addChild(first, -1);
    holder->addChild(second, 1);
    pool_.drain();  // the tree is the only owner now
    // Starts at -1, a value no hook can store, so the 0 expected later also proves that a hook ran
    // during the visit.
    int deathsDuringVisit = -1;
    first->onDraw = [&] {
        holder->removeFromParent();  // the holder and both children lose their last owner
        // Detaches the node whose draw is running from a holder that has itself just left the
        // tree, so neither has an owner in the tree while the walk is still inside them.
        first->removeFromParent();
        deathsDuringVisit = deaths;
    };
    second->onDraw = [&] { deathsDuringVisit = deaths; };
    engine::Renderer renderer;
    root->visit(renderer, engine::RenderState());
    EXPECT_EQ(deathsDuringVisit, 0);
    // The deaths were put off and not lost: holder, first and second are gone as soon as visit
    // returns.
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(root->getChildrenCount(), 0u);

    // Outside a visit a removal frees at once, as before.
    DrawHook* alone = DrawHook::create(&deaths);
    root->addChild(alone);
    pool_.drain();
    alone->removeFromParent();
    // After the drain the tree held the last reference, so the removal itself destroys the node
    // and the count goes from 3 to 4.
    EXPECT_EQ(deaths, 4);
}

TEST_F(NodeTest, RunningStateFollowsTheTreeAndCallbacksComeInOrder) {
    // Each override writes its word before calling the base method, so the log gives the order in
    // which the callbacks start. The base calls must stay, as the running state is kept by Node.
    struct Recorder : Node {
        std::string* log = nullptr;
        void onEnter() override {
            *log += "enter ";
            Node::onEnter();
        }
        void onEnterTransitionDidFinish() override {
            *log += "finished ";
            Node::onEnterTransitionDidFinish();
        }
        void onExitTransitionDidStart() override {
            *log += "exitStart ";
            Node::onExitTransitionDidStart();
        }
        void onExit() override {
            *log += "exit ";
            Node::onExit();
        }
    };
    std::string log;
    auto* scene = engine::Scene::create();
    engine::RefPtr<Recorder> r = engine::createObject<Recorder>();  // outlives its removal
    r->log = &log;
    scene->addChild(r.get());
    engine::Director::getInstance()->runWithScene(scene);
    frames(1);
    EXPECT_TRUE(r->isRunning());
    // Leaving a running parent sends both exit callbacks inside this call, so the checks that
    // follow need no further frame.
    r->removeFromParent();
    EXPECT_FALSE(r->isRunning());
    EXPECT_EQ(log, "enter finished exitStart exit ");
}

TEST_F(NodeTest, StringTagsAndUserObjects) {
    Node* n = Node::create();
    n->addStringTags({"#touchable#", "a", "a"});
    n->addStringTag("b");
    // The second "a" is dropped, and the remaining tags keep the order in which they came.
    EXPECT_EQ(n->getStringTags(), (std::vector<std::string>{"#touchable#", "a", "b"}));
    EXPECT_TRUE(n->hasStringTag("a"));
    n->removeStringTag("a");
    EXPECT_FALSE(n->hasStringTag("a"));
    n->clearStringTags();
    EXPECT_TRUE(n->getStringTags().empty());

    auto* first = engine::String::create("first");
    // The test's own reference lets the count be read after the node has let go of the object; it
    // is given back at the end.
    first->retain();
    n->setUserObject("#onClick", first);
    EXPECT_EQ(first->referenceCount(), 3u) << "the pool, the test and the node";
    n->setUserObject("#onClick", engine::String::create("second"));
    EXPECT_EQ(first->referenceCount(), 2u) << "replacing releases the old object";
    EXPECT_EQ(static_cast<engine::String*>(n->getUserObject("#onClick"))->text(), "second");
    // Setting null clears the entry, so the lookup that follows finds nothing.
    n->setUserObject("#onClick", nullptr);
    EXPECT_EQ(n->getUserObject("#onClick"), nullptr);
    first->release();
}

// One placement of a 100 x 50 node under a parent at (10, 20): local is a point in the node's
// space and world is where it must land.
struct SpaceCase {
    const char* name;
    Vec2 position;
    Vec2 anchor;
    bool ignoreAnchor;
    float scaleX, scaleY, rotation;
    Vec2 local;
    Vec2 world;
};

class NodeSpaceTest : public EngineTest, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(NodeSpaceTest, ConvertsBetweenNodeAndWorldSpace) {
    const SpaceCase& c = GetParam();
    Node* parent = Node::create();
    // The parent is moved off the origin so that a conversion that stops at the parent's space
    // gives a wrong result.
    parent->setPosition(10.f, 20.f);
    Node* n = Node::create();
    n->setContentSize(engine::Size(100.f, 50.f));
    n->setAnchorPoint(c.anchor);
    n->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
    n->setPosition(c.position);
    n->setScale(c.scaleX, c.scaleY);
    n->setRotation(c.rotation);
    parent->addChild(n);
    const Vec2 world = n->convertToWorldSpace(c.local);
    EXPECT_NEAR(world.x, c.world.x, 1e-3) << c.name;
    EXPECT_NEAR(world.y, c.world.y, 1e-3) << c.name;
    // Starts from the computed world point and must come back to the local one, which checks the
    // inverse by itself. The tolerance allows for float rounding in the scale and rotation.
    const Vec2 back = n->convertToNodeSpace(world);
    EXPECT_NEAR(back.x, c.local.x, 1e-3) << c.name;
    EXPECT_NEAR(back.y, c.local.y, 1e-3) << c.name;
}

// The order is anchor, scale, rotation, position, parent. For "scale corner" the anchor is (50,
// 25), so local (0, 0) is (-50, -25) from it, scaled by 2 and 3 to (-100, -75); adding (50, 50)
// and the parent's (10, 20) gives (-40, -5). For "rotate scale anchor", (60, 25) is (10, 0) from
// the anchor, (20, 0) scaled and (0, -20) turned clockwise, which lands at (10, 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeSpaceTest,
    ::testing::Values(
        SpaceCase{"plain", {5, 5}, {0, 0}, false, 1, 1, 0, {1, 2}, {16, 27}},
        SpaceCase{"centre anchor", {50, 50}, {0.5f, 0.5f}, false, 1, 1, 0, {0, 0}, {10, 45}},
        SpaceCase{"ignore anchor", {50, 50}, {0.5f, 0.5f}, true, 1, 1, 0, {0, 0}, {60, 70}},
        SpaceCase{"scale about anchor", {50, 50}, {0.5f, 0.5f}, false, 2, 3, 0, {50, 25}, {60, 70}},
        SpaceCase{"scale corner", {50, 50}, {0.5f, 0.5f}, false, 2, 3, 0, {0, 0}, {-40, -5}},
        // 90 degrees clockwise: local +x points down the screen.
        SpaceCase{"rotate 90", {0, 0}, {0, 0}, false, 1, 1, 90, {10, 0}, {10, 10}},
        SpaceCase{"rotate scale anchor", {0, 0}, {0.5f, 0.5f}, false, 2, 2, 90, {60, 25}, {10, 0}}),
    [](const auto& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores in these names, so "rotate 90"
        // becomes "rotate_90". The cast is needed because isalnum is undefined for negative char
        // values.
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(NodeTest, BoundingBoxAndClippingQueries) {
    struct Clipper : Node {
        bool hasClippingArea() const override { return true; }
    };
    auto* clip = engine::createObject<Clipper>();
    clip->setContentSize(engine::Size(100.f, 100.f));
    clip->setPosition(100.f, 100.f);
    Node* child = Node::create();
    child->setContentSize(engine::Size(300.f, 300.f));
    // The points checked below are in the child's space, so this offset carries them into the
    // clipper's: (10, 100) becomes (-40, 50), left of its 100 x 100 area, and (60, 60) becomes
    // (10, 10), inside it.
    child->setPosition(-50.f, -50.f);
    clip->addChild(child);
    // Inside the child but left of the clipping ancestor's rectangle.
    EXPECT_TRUE(child->checkClipped(Vec2(10.f, 100.f)));
    EXPECT_FALSE(child->checkClipped(Vec2(60.f, 60.f)));
    EXPECT_FALSE(Node::create()->checkClipped(Vec2(-5.f, -5.f))) << "no clipping area: never";
    const engine::Rect box = child->getBoundingBox();
    // The box is in the parent's space: its origin is the child's position, and clipping does not
    // shrink it.
    EXPECT_EQ(box, engine::Rect(-50.f, -50.f, 300.f, 300.f));
}

TEST_F(NodeTest, ANodeScaledToNothingContainsNoPoint) {
    Node* parent = Node::create();
    Node* n = Node::create();
    n->setContentSize(engine::Size(100.f, 100.f));
    n->setScale(0.f);
    parent->addChild(n);
    // The identity would have put the world origin at the node's corner, inside it.
    const Vec2 local = n->convertToNodeSpace(Vec2(0.f, 0.f));
    EXPECT_FALSE(engine::Rect(0.f, 0.f, 100.f, 100.f).containsPoint(local));
    // The clipping query must turn down the same point, so that hit tests that use either check
    // agree.
    EXPECT_FALSE(n->isInsideClippingArea(local));
}

TEST_F(NodeTest, VisibilityListenerHearsOnlyRealChanges) {
    Node* n = Node::create();
    std::vector<bool> heard;
    n->setVisibilityListener("t", [&](Node*, bool v) { heard.push_back(v); });
    // The node starts out visible, so this call changes nothing and is not reported; neither is
    // the second false below. Four calls give two reports.
    n->setVisible(true);
    n->setVisible(false);
    n->setVisible(false);
    n->setVisible(true);
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST_F(NodeTest, ScheduledFunctionsWaitForTheNodeToRunAndStopAtCleanup) {
    // Kept across frames before the director holds it: the frame drains the pool.
    engine::RefPtr<engine::Scene> scene = engine::Scene::create();
    int ticks = 0;
    scene->schedule([&](float) { ++ticks; }, "tick");
    frames(2);
    EXPECT_EQ(ticks, 0) << "not running yet";
    engine::Director::getInstance()->runWithScene(scene.get());
    frames(3);
    // Asks for two ticks from three frames, because the test leaves open whether the frame that
    // starts the scene already ticks.
    EXPECT_GE(ticks, 2);
    const int before = ticks;
    // The scene stays with the director, so the ticks stop because of the cleanup and not because
    // the scene has left the stage.
    scene->cleanup();
    frames(3);
    EXPECT_EQ(ticks, before);
}

}  // namespace
