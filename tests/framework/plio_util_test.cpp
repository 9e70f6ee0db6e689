// PlioUtil's tree searches, subtree switches, point tests, clock and shared random generator.
#include "Classes/framework/PlioUtil.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Value.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/TimeSource.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using engine::Node;

// Adds nothing to Node but a type of its own, which gives the search by class something to tell
// apart from plain nodes.
class MarkerNode : public Node {
public:
    static MarkerNode* create() { return engine::createObject<MarkerNode>(); }
};

// root ["t", 7]
//   a
//     a1 ["t", 5]
//     a2 (MarkerNode)
//   b ["t", 5] (MarkerNode)
//     b1 ["t"]
class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = make("root", 7, true);
        a = make("a", -1, false);
        a1 = make("a1", 5, true);
        // make() builds plain nodes only, so the two marker nodes get their names and tags by
        // hand. This one gets no tag, so only a search by class can find it.
        a2 = MarkerNode::create();
        a2->setUserObject("name", engine::String::create("a2"));
        b = MarkerNode::create();
        b->setUserObject("name", engine::String::create("b"));
        b->addStringTag("t");
        b->setTag(5);
        b1 = make("b1", -1, true);
        // The order of these calls fixes the expected lists: a and its subtree come before b,
        // hence "root,a1,b,b1".
        root->addChild(a);
        root->addChild(b);
        a->addChild(a1);
        a->addChild(a2);
        b->addChild(b1);
    }

    Node* make(const char* name, int tag, bool tagged) {
        Node* n = Node::create();
        n->setUserObject("name", engine::String::create(name));
        n->setTag(tag);
        if (tagged) n->addStringTag("t");
        return n;
    }

    // Joins the names in list order, so one string comparison checks both the content and the
    // order. Each node must carry a String under "name", since the cast is unchecked; an empty
    // list gives "".
    template <class T>
    static std::string names(const engine::RefVector<T>& list) {
        std::string out;
        for (T* n : list) {
            if (!out.empty()) out += ",";
            out += static_cast<engine::String*>(n->getUserObject("name"))->text();
        }
        return out;
    }

    engine::PoolScope pool;
    // Plain pointers that hold no reference; SetUp fills them anew for each test.
    Node *root, *a, *a1, *a2, *b, *b1;
};

TEST_F(TreeTest, FindAllByTagHonoursDepthAndIncludeSelf) {
    struct Case {
        int depth;
        bool includeSelf;
        const char* expected;
    };
    // Depth counts levels below the start node, and includeSelf decides about the start node
    // alone. Depth 1 from root looks at a and b; a is untagged and a1 lies one level too deep,
    // which leaves "root,b".
    const Case cases[] = {
        {PlioUtil::kUnlimitedDepth, true, "root,a1,b,b1"},
        {PlioUtil::kUnlimitedDepth, false, "a1,b,b1"},
        {0, true, "root"},
        {0, false, ""},
        {1, true, "root,b"},
        {2, false, "a1,b,b1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " " << c.includeSelf);
        engine::RefVector<Node> out;
        PlioUtil::findAllChildsByTag(root, "t", out, c.depth, c.includeSelf);
        EXPECT_EQ(names(out), c.expected);
    }
    // Leaving out the last two arguments must give the same list as unlimited depth with the start
    // node included.
    engine::RefVector<Node> byDefault;
    PlioUtil::findAllChildsByTag(root, "t", byDefault);
    EXPECT_EQ(names(byDefault), "root,a1,b,b1");

    // The integer overload compares setTag values, not string tags: a1 and b hold 5, root holds 7,
    // a and b1 hold -1.
    engine::RefVector<Node> byInt;
    PlioUtil::findAllChildsByTag(root, 5, byInt);
    EXPECT_EQ(names(byInt), "a1,b");
    // Both calls share one list, so a single check shows that neither a null root nor an unknown
    // tag adds an entry.
    engine::RefVector<Node> none;
    PlioUtil::findAllChildsByTag(nullptr, "t", none);
    PlioUtil::findAllChildsByTag(root, "missing", none);
    EXPECT_TRUE(none.empty());
}

TEST_F(TreeTest, FindFirstWalksAWholeSubtreeBeforeTheNextSibling) {
    // Both a1 at depth 2 and b at depth 1 match. A level-by-level search would return b; walking
    // all of a first returns a1.
    EXPECT_EQ(PlioUtil::findFirstChildByTag(root, "t", false), a1);
    EXPECT_EQ(PlioUtil::findFirstChildByTag(root, "t", true), root);
    EXPECT_EQ(PlioUtil::findFirstChildByTag(b, "t", false), b1);
    EXPECT_EQ(PlioUtil::findFirstChildByTag(root, 5, false), a1);
    EXPECT_EQ(PlioUtil::findFirstChildByTag(root, 7, false), nullptr);
    EXPECT_EQ(PlioUtil::findFirstChildByTag(root, 7, true), root);
    EXPECT_EQ(PlioUtil::findFirstChildByTag(nullptr, "t", true), nullptr);
}

TEST_F(TreeTest, FindAllByClass) {
    // The list's element type selects the class to look for, so the call needs no further argument
    // for it.
    engine::RefVector<MarkerNode> markers;
    PlioUtil::findAllChildsByClass(root, markers);
    EXPECT_EQ(names(markers), "a2,b");
    engine::RefVector<MarkerNode> self;
    PlioUtil::findAllChildsByClass(b, self, 0, true);
    EXPECT_EQ(names(self), "b");
    engine::RefVector<MarkerNode> shallow;
    // a2 is a marker too but sits at depth 2; root is looked at but is a plain node.
    PlioUtil::findAllChildsByClass(root, shallow, 1, true);
    EXPECT_EQ(names(shallow), "b");
}

TEST_F(TreeTest, ResultsStayValidWhenTheTreeChanges) {
    engine::RefVector<Node> found;
    PlioUtil::findAllChildsByTag(root, "t", found, PlioUtil::kUnlimitedDepth, false);
    // The loop runs over the result list, not over a child list, so removing nodes does not
    // disturb it. b leaves root first, then b1 leaves b.
    for (Node* n : found)
        n->removeFromParent();  // the list keeps them alive
    EXPECT_EQ(names(found), "a1,b,b1");
    // Only the untagged a is still under root.
    EXPECT_EQ(root->getChildrenCount(), 1u);
}

class SubtreeSwitchTest : public ::testing::Test {
protected:
    // The director is one shared instance, so it is reset on both sides of a test to keep state
    // from passing to the next.
    void SetUp() override { engine::Director::getInstance()->reset(); }
    void TearDown() override { engine::Director::getInstance()->reset(); }
    engine::PoolScope pool;
};

TEST_F(SubtreeSwitchTest, CollectsOnlyEnabledObjectsInPreOrder) {
    engine::Layer* top = engine::Layer::create();
    engine::Layer* on = engine::Layer::create();
    engine::Layer* off = engine::Layer::create();
    engine::Layer* deep = engine::Layer::create();
    // A node without switches of its own must not stop the walk: deep below it still has to be
    // found.
    Node* plain = Node::create();
    top->addChild(on);
    top->addChild(off);
    top->addChild(plain);
    plain->addChild(deep);
    top->setTouchEnabled(true);
    on->setTouchEnabled(true);
    deep->setTouchEnabled(true);
    deep->setKeypadEnabled(true);

    const auto touch = PlioUtil::findAllTouchEnable(top, true);
    ASSERT_EQ(touch.size(), 3u);
    EXPECT_EQ(touch[0], static_cast<engine::TouchableObject*>(top));
    EXPECT_EQ(touch[1], static_cast<engine::TouchableObject*>(on));
    EXPECT_EQ(touch[2], static_cast<engine::TouchableObject*>(deep));
    // Without the start node only on and deep remain.
    EXPECT_EQ(PlioUtil::findAllTouchEnable(top, false).size(), 2u);

    const auto keys = PlioUtil::findAllKeyPadEnable(top, true);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], static_cast<engine::KeypadObject*>(deep));

    // The lists collected earlier are what gets switched, so the caller can turn off exactly the
    // objects that were on.
    PlioUtil::setAllTouchEnable(touch, false);
    EXPECT_FALSE(top->isTouchEnabled());
    EXPECT_FALSE(deep->isTouchEnabled());
    EXPECT_TRUE(PlioUtil::findAllTouchEnable(top, true).empty());
    PlioUtil::setAllKeyPadEnable(keys, false);
    EXPECT_FALSE(deep->isKeypadEnabled());

    // This overload appends to the caller's list. It starts with one null entry and a null root
    // adds none, so the size stays 1.
    std::vector<engine::TouchableObject*> appended{nullptr};
    PlioUtil::findAllTouchEnable(nullptr, true, appended);
    EXPECT_EQ(appended.size(), 1u);
    PlioUtil::setAllTouchEnable(appended, true);  // none entries are skipped
}

TEST(PlioUtilGeometryTest, PointsInsideIncludeTheEdges) {
    engine::PoolScope pool;
    Node* node = Node::create();
    node->setContentSize(engine::Size(100.f, 50.f));
    const std::pair<engine::Vec2, bool> cases[] = {
        {{0.f, 0.f}, true},      {{100.f, 50.f}, true},    {{100.f, 10.f}, true},
        {{50.f, 25.f}, true},    {{100.01f, 10.f}, false}, {{-0.01f, 0.f}, false},
        {{10.f, 50.01f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first.x << "," << c.first.y);
        EXPECT_EQ(PlioUtil::isPositionInsideNode(node, c.first), c.second);
    }
    EXPECT_FALSE(PlioUtil::isPositionInsideNode(nullptr, engine::Vec2()));
    EXPECT_EQ(PlioUtil::getCenterOfContentSize(node), engine::Vec2(50.f, 25.f));
    EXPECT_EQ(PlioUtil::getCenterOfContentSize(nullptr), engine::Vec2());
}

// The reference time is read first and both values are cut to whole milliseconds, so now cannot be
// smaller unless the clock is set back in between.
TEST(PlioUtilClockTest, MillisecondsFollowTheWallClock) {
    timeval before{};
    gettimeofday(&before, nullptr);
    const int64_t now = PlioUtil::getMillisecondNow();
    const int64_t expected = int64_t(before.tv_sec) * 1000 + before.tv_usec / 1000;
    EXPECT_GE(now, expected);
    EXPECT_LT(now - expected, 1000);
}

// A scripted run installs its clock once and every time reading of the framework follows it.
TEST(PlioUtilClockTest, TimeReadingsFollowAnInstalledSource) {
    // The source answers in seconds: 1000.0075 s is 1000007.5 ms, and the half millisecond is cut
    // off.
    engine::timesource::setSource([] { return 1000.0075; });
    EXPECT_EQ(PlioUtil::getMillisecondNow(), 1000007);
    EXPECT_EQ(PlioUtil::random_int_from_time(1000), 500);
    // Removes the fixed source, or later tests would go on reading the same frozen time.
    engine::timesource::setSource(nullptr);
}

// The products wrap modulo 2^32, which is well defined for unsigned values. Starting at j + 1
// keeps the first word from being 0.
Well1024a::State referenceSeed() {
    Well1024a::State words;
    for (uint32_t j = 0; j < Well1024a::kStateWords; ++j)
        words[j] = 0x9E3779B9u * (j + 1);
    return words;
}

// Each call uses up the next draw of the one shared sequence, so the order of these checks
// matters; a reseed in between would repeat or change the numbers.
TEST(PlioUtilRandomTest, DrawsComeFromTheSharedGeneratorWithoutReseeding) {
    PlioUtil::setRandomState(referenceSeed());
    // The first steps of the reference vector, scaled by x.
    EXPECT_DOUBLE_EQ(PlioUtil::random_raw(1.f), 0.73006355599500239);
    EXPECT_DOUBLE_EQ(PlioUtil::random_raw(2.f), 2 * 0.36528064170852304);
    EXPECT_EQ(PlioUtil::random_int(100), 3);  // 0.0335 × 100
    EXPECT_FLOAT_EQ(PlioUtil::random(10.f), 0.8436559559777379f);
    // The draw is stretched over the range and added to its lower end: 1 + 2 × 0.9832 is about
    // 2.966.
    EXPECT_FLOAT_EQ(PlioUtil::random(1.f, 3.f), 1.f + 2.f * 0.98320299456827343f);
}

TEST(PlioUtilRandomTest, RangesAndDegenerateArguments) {
    PlioUtil::setRandomState(referenceSeed(), 5);
    for (int i = 0; i < 200; ++i) {
        // Draws stay below the bound, so a bound of 1 leaves only 0; a range with equal ends gives
        // that value, and a bound of 0 gives 0.
        ASSERT_EQ(PlioUtil::random_int(1), 0);
        ASSERT_EQ(PlioUtil::random(2.f, 2.f), 2.f);
        ASSERT_EQ(PlioUtil::random_int(0), 0);
        const int n = PlioUtil::random_int(6);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 6);
        const float f = PlioUtil::random(3.5f);
        ASSERT_GE(f, 0.f);
        ASSERT_LT(f, 3.5f);
        const int t = PlioUtil::random_int_from_time(7);
        ASSERT_GE(t, 0);
        ASSERT_LT(t, 7);
    }
    EXPECT_NE(PlioUtil::random_int_from_time(0), 0);
}

TEST(PlioUtilRandomTest, TheLargestDrawStaysBelowALargeBound) {
    // All words 0 but the last: the next word is then all ones, the largest draw there is.
    Well1024a::State words{};
    words[31] = 0xFFC007FFu;
    PlioUtil::setRandomState(words, 0);
    // The draw is 1 - 2^-32, so the product is about INT_MAX - 0.5 and is cut to INT_MAX - 1. In
    // float the draw would round to 1 and yield the bound itself.
    EXPECT_EQ(PlioUtil::random_int(INT_MAX), INT_MAX - 1);
    // The draw above advanced the generator, so the state is set again to get the same largest
    // draw.
    PlioUtil::setRandomState(words, 0);
    EXPECT_LT(PlioUtil::random_raw(1.f), 1.0);
}

}  // namespace
