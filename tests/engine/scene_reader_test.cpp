// The scene-file reader: node properties and their defaults, lengths relative to the owner
// size, the owner's hooks, loaders registered by other code, and broken files.
#include "SceneTestSupport.h"

#include "engine/scene/NodeLoader.h"
#include "engine/scene/SceneFileNode.h"
#include "engine/scene/SceneValues.h"

using engine::Node;
using engine::RefPtr;
using engine::Size;
using engine::Vec2;
using scene_testing::RecordingOwner;

namespace {

// The derived name gives these tests their own suite, and the fixtures below build on it.
class SceneReaderTest : public scene_testing::SceneFileTest {};

// Three children cover the three cases: "plain" sets nothing but its id, "full" sets each property
// checked below, and "uniform" uses the short forms.
TEST_F(SceneReaderTest, AppliesEveryNodePropertyAndKeepsDefaultsForOmittedOnes) {
    RefPtr<Node> root = load(R"({
      "version": 1,
      "root": {
        "class": "Layer", "id": "root",
        "children": [
          {"id": "plain"},
          {"id": "full", "position": [10, 20.5], "contentSize": [30, 40], "anchor": [0.5, 1],
           "ignoreAnchor": true, "scale": [2, 3], "rotation": 45, "visible": false,
           "opacity": 128, "color": "#ff8000", "tag": 7, "zOrder": -2,
           "cascadeOpacity": true, "extTags": " #touchable#, big ,, last"},
          {"id": "uniform", "scale": 0.5, "color": [1, 2, 3]}
        ]
      }
    })");
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->getClassName(), "Layer");
    ASSERT_EQ(root->getChildrenCount(), 3u);
    // Children are sorted by z-order: "full" (z -2) comes first.
    Node* full = root->getChildren()[0];
    // "plain" and "uniform" share z-order 0 and keep their file order, so only "full" has moved.
    Node* plain = root->getChildren()[1];
    Node* uniform = root->getChildren()[2];

    EXPECT_EQ(plain->getPosition(), Vec2(0, 0));
    EXPECT_EQ(plain->getContentSize(), Size(0, 0));
    // A plain node is anchored at its lower left corner, unlike a sprite, which is anchored at its
    // centre.
    EXPECT_EQ(plain->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(plain->getScaleX(), 1.f);
    EXPECT_TRUE(plain->isVisible());
    EXPECT_EQ(plain->getOpacity(), 255);
    EXPECT_EQ(plain->getTag(), engine::kInvalidTag);
    EXPECT_TRUE(plain->getStringTags().empty());

    EXPECT_EQ(full->getPosition(), Vec2(10, 20.5f));
    EXPECT_EQ(full->getContentSize(), Size(30, 40));
    EXPECT_EQ(full->getAnchorPoint(), Vec2(0.5f, 1));
    EXPECT_TRUE(full->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(full->getScaleX(), 2.f);
    EXPECT_EQ(full->getScaleY(), 3.f);
    EXPECT_EQ(full->getRotation(), 45.f);
    EXPECT_FALSE(full->isVisible());
    EXPECT_EQ(full->getOpacity(), 128);
    // The hex pairs are ff = 255, 80 = 128 and 00 = 0.
    EXPECT_EQ(full->getColor(), engine::Color3B(255, 128, 0));
    EXPECT_EQ(full->getTag(), 7);
    EXPECT_EQ(full->getZOrder(), -2);
    EXPECT_TRUE(full->isCascadeOpacityEnabled());
    // The text is split at commas, the blanks around each piece are trimmed and the empty piece
    // between the two commas is dropped, which leaves three tags.
    EXPECT_EQ(full->getStringTags(), (std::vector<std::string>{"#touchable#", "big", "last"}));

    // A single number scales both axes, where "full" gives one number for each.
    EXPECT_EQ(uniform->getScaleX(), 0.5f);
    EXPECT_EQ(uniform->getScaleY(), 0.5f);
    // A color may also be an array of three integers instead of a hex text.
    EXPECT_EQ(uniform->getColor(), engine::Color3B(1, 2, 3));
    // Every file root carries a timeline manager, even without timelines.
    ASSERT_NE(managerOf(root), nullptr);
    EXPECT_TRUE(managerOf(root)->getTimelines().empty());
}

// Each level uses different numbers, so a percentage taken from the wrong ancestor gives a wrong
// result.
TEST_F(SceneReaderTest, RelativeLengthsReferToTheParentAndTheRootToTheOwnerSize) {
    RefPtr<Node> root = load(R"({"root": {
        "contentSize": ["100%", "50%"], "position": ["10%", "-10%"],
        "children": [{"id": "child", "position": ["50%", "10%"], "contentSize": ["25%", 30],
                      "children": [{"id": "grandchild", "contentSize": ["50%", "200%"]}]}]
    }})",
                             nullptr, Size(400, 300));
    ASSERT_TRUE(root);
    // The root has no parent in the file, so it measures against the owner size: 100% of 400 is
    // 400 and 50% of 300 is 150.
    EXPECT_EQ(root->getContentSize(), Size(400, 150));
    // The position also refers to the owner size, not to the root's own size: -10% of 300 is -30,
    // while -10% of the root's height of 150 would be -15.
    EXPECT_EQ(root->getPosition(), Vec2(40, -30));
    Node* child = root->getChildren()[0];
    // The parent's resolved size counts here: 50% of 400 is 200 and 10% of 150 is 15. The parent's
    // size must therefore be known before its children are laid out.
    EXPECT_EQ(child->getPosition(), Vec2(200, 15));
    // Relative and absolute lengths mix within one pair: 25% of 400 is 100, and 30 is taken as it
    // stands.
    EXPECT_EQ(child->getContentSize(), Size(100, 30));
    // The child is 100 by 30, so 50% gives 50 and 200% gives 60. A percentage may exceed 100.
    EXPECT_EQ(child->getChildren()[0]->getContentSize(), Size(50, 60));

    // The same file against another owner size lays out again.
    RefPtr<Node> small = engine::SceneReader::readFile("main.ccbi", nullptr, Size(200, 100));
    ASSERT_TRUE(small);
    // The width is 100% of 200 and the height 50% of 100, so nothing of the first layout is
    // carried over.
    EXPECT_EQ(small->getContentSize(), Size(200, 50));
}

// The owner records each member's name, its node and the parent that the node had at that moment,
// which lets the test check both the order and the state of the tree.
TEST_F(SceneReaderTest, OwnerTakesMembersOnceTheTreeStandsInFileOrder) {
    RefPtr<RecordingOwner> owner(engine::createObject<RecordingOwner>());
    // The raw string needs its own delimiter because the member names contain a closing
    // parenthesis followed by a quote, which would end a plain raw string early.
    RefPtr<Node> root = load(R"json({"root": {
        "member": "@tag(root)",
        "children": [
          {"id": "a", "member": "@onClick(nextBtn,1)", "memberTarget": "owner"},
          {"id": "b", "children": [{"member": "deep"}]}
        ]
    }})json",
                             owner.get());
    ASSERT_TRUE(root);
    ASSERT_EQ(owner->members.size(), 3u);
    // The root comes first, then its children, each with its own descendants, as they stand in the
    // file.
    EXPECT_EQ(owner->members[0].first, "@tag(root)");
    EXPECT_EQ(owner->members[0].second, root.get());
    // The name reaches the owner exactly as written. Parentheses and arguments are not interpreted
    // on the way.
    EXPECT_EQ(owner->members[1].first, "@onClick(nextBtn,1)");
    EXPECT_EQ(owner->members[1].second, root->getChildren()[0]);
    // This node has neither an id nor a "memberTarget", so a member goes to the owner by default.
    EXPECT_EQ(owner->members[2].first, "deep");
    // The deep node already hangs in its parent when the owner hears of it.
    EXPECT_EQ(owner->parentsAtAssignment[2], root->getChildren()[1]);
}

// A class that other code registers: a node that is its own member assigner and callback
// resolver (the "root" target), and a button whose loader resolves a selector.
class SelfAssigningNode : public Node,
                          public engine::SceneMemberAssigner,
                          public engine::SceneCallbackResolver {
public:
    // Both hooks check that the target handed over is the node itself, since the file root is the
    // target here.
    bool onAssignMember(engine::Ref* target, const std::string& name, Node* node) override {
        EXPECT_EQ(target, this);
        members.emplace_back(name, node);
        return true;
    }
    engine::Action* onResolveTimelineCallback(engine::Ref* target,
                                              const std::string& name) override {
        EXPECT_EQ(target, this);
        // The name is copied into the lambda because the action runs long after this call has
        // returned. The node is captured as a bare pointer, so the action must not run once the
        // node is gone.
        return engine::CallFunc::create([this, name] { fired.push_back(name); });
    }
    std::string greeting;
    // The content size at the moment "area" was handled, which shows the order in which properties
    // are applied.
    Size sizeSeen;
    // Stays empty when the selector cannot be resolved, so it has to be tested before it is
    // called.
    engine::MenuHandler handler;
    std::vector<std::pair<std::string, Node*>> members;
    std::vector<std::string> fired;
};

// Handles three property names itself and leaves the others to NodeLoader, the pattern for a
// loader that adds to the standard properties.
class SelfAssigningLoader : public engine::NodeLoader {
public:
    Node* createNode(engine::SceneLoadContext&) override {
        return engine::createObject<SelfAssigningNode>();
    }
    bool onProperty(Node* node, const std::string& name, const Json::Value& value,
                    engine::SceneLoadContext& context) override {
        // The cast needs no check because createNode() of this same loader makes the node.
        auto* self = static_cast<SelfAssigningNode*>(node);
        if (name == "greeting") {
            if (!engine::scenevalue::toString(value, self->greeting)) {
                context.badValue(name, value, "a text");
            }
            // The property counts as handled even when its value was bad. Otherwise the same
            // mistake could also be reported as an unknown property.
            return true;
        }
        // The value itself is ignored. The property is there to take a reading of the node while
        // it is being loaded.
        if (name == "area") {
            // Named to sort before "contentSize": the size must be in place all the same.
            self->sizeSeen = node->getContentSize();
            return true;
        }
        if (name == "selector") {
            std::string selector;
            engine::scenevalue::toString(value, selector);
            // The selector is looked up in the owner given to the reader, and the handler is kept
            // on the node so that the test can call it.
            self->handler =
                context.resolveMenuSelector(selector, engine::CallbackTarget::Owner, node);
            return true;
        }
        // Without this call, "position" and "contentSize" would not reach the node.
        return NodeLoader::onProperty(node, name, value, context);
    }
};

// Makes the class name "SelfAssigning" usable in the scene files of its tests.
class RegisteredLoaderTest : public SceneReaderTest {
protected:
    void SetUp() override {
        SceneReaderTest::SetUp();
        engine::SceneLoaderRegistry::getInstance()->registerLoader(
            "SelfAssigning", std::make_shared<SelfAssigningLoader>());
    }
    void TearDown() override {
        // The registry is shared between tests, so the extra loader is taken out again before the
        // next test runs.
        engine::SceneLoaderRegistry::getInstance()->resetToStandard();
        SceneReaderTest::TearDown();
    }
};

// The root checks its own and the inherited properties, two children check a selector that
// resolves and one that does not, and the last child checks the member target.
TEST_F(RegisteredLoaderTest, OwnClassesHandleTheirPropertiesAndPassTheRestOn) {
    RefPtr<RecordingOwner> owner(engine::createObject<RecordingOwner>());
    RefPtr<Node> root = load(R"({"root": {
        "class": "SelfAssigning", "greeting": "hello", "position": [3, 4], "area": true,
        "contentSize": [5, 6],
        "children": [
          {"id": "home", "class": "SelfAssigning", "selector": "onClickHome"},
          {"id": "other", "class": "SelfAssigning", "selector": "onClickNothing"},
          {"id": "mine", "member": "mine", "memberTarget": "root"}
        ]
    }})",
                             owner.get());
    ASSERT_TRUE(root);
    auto* self = dynamic_cast<SelfAssigningNode*>(root.get());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->greeting, "hello");
    EXPECT_EQ(self->getPosition(), Vec2(3, 4));
    // The JSON object yields its keys in sorted order, "area" before "contentSize", so seeing 5 by
    // 6 proves that the size is applied ahead of the others.
    EXPECT_EQ(self->sizeSeen, Size(5, 6));

    auto* home = static_cast<SelfAssigningNode*>(root->getChildren()[0]);
    auto* other = static_cast<SelfAssigningNode*>(root->getChildren()[1]);
    ASSERT_TRUE(home->handler);
    // The handler takes the sender as its argument, here the node that holds it.
    home->handler(home);
    EXPECT_EQ(owner->clicks, std::vector<std::string>{"onClickHome"});
    // The owner knows no "onClickNothing", and the file still loads with an empty handler.
    EXPECT_FALSE(other->handler);

    // A member whose target is the root goes to the root, not the owner.
    ASSERT_EQ(self->members.size(), 1u);
    EXPECT_EQ(self->members[0].first, "mine");
    // The member is delivered once: the owner does not hear of one that was meant for the root.
    EXPECT_TRUE(owner->members.empty());
}

// The first callback names no target and goes to the owner, and the second asks for the root. Each
// list must hold its own name and not the other.
TEST_F(RegisteredLoaderTest, CallbacksReachTheOwnerOrTheRootAsTheirTargetSays) {
    RefPtr<RecordingOwner> owner(engine::createObject<RecordingOwner>());
    RefPtr<Node> root = load(R"({"root": {"class": "SelfAssigning"},
      "timelines": [{"name": "t", "length": 0.5, "autoPlay": true, "callbacks": [
        {"time": 0.1, "name": "toOwner"},
        {"time": 0.2, "name": "toRoot", "target": "root"}]}]})",
                             owner.get());
    ASSERT_TRUE(root);
    enter(root);
    // The frames run past both callback times, 0.1 and 0.2, and each callback is expected once.
    frames(40);
    EXPECT_EQ(owner->fired, std::vector<std::string>{"toOwner"});
    EXPECT_EQ(static_cast<SelfAssigningNode*>(root.get())->fired,
              std::vector<std::string>{"toRoot"});
}

// ---- Broken files ---------------------------------------------------------------------------

struct BrokenCase {
    // Also becomes the test's name, so it has to be unique and made of letters and digits.
    const char* label;
    // The text is borrowed, not copied, so it must outlive the tests. A null pointer and an empty
    // text are different cases: no file, and a file of length zero.
    const char* text;  // none: the file is not written
    // False where the document or its root node is unusable. Mistakes further in are logged and
    // the rest of the tree is still returned.
    bool rootExpected;
    // Different fragments may be found in different lines, so one broken file can check several
    // messages.
    std::vector<const char*> fragments;  // each must appear in one log line
};

// GoogleTest finds this by its name and parameter type and prints the label in failures instead of
// the raw bytes of the struct.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.label;
}

class BrokenFileTest : public SceneReaderTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFileTest, LogsTheFileAndNodeAndNeverCrashes) {
    const BrokenCase& c = GetParam();
    // Captures from before the read, since the messages are the main result that is checked.
    testing_support::LogCapture log;
    if (c.text) write("broken.ccbi", c.text);
    RefPtr<Node> root = engine::SceneReader::readFile("broken.ccbi", nullptr, Size(100, 100));
    EXPECT_EQ(static_cast<bool>(root), c.rootExpected);
    for (const char* fragment : c.fragments) {
        bool found = false;
        for (const auto& line : log.lines()) {
            // The tag, the file name and the fragment must meet in a single line. Even a message
            // about another file, such as an embedded one that is missing, has to name
            // broken.ccbi, so a reader of the log can tell where the trouble started.
            if (line.tag == "scene" && line.text.find("broken.ccbi") != std::string::npos &&
                line.text.find(fragment) != std::string::npos) {
                found = true;
            }
        }
        // The failure prints the whole captured log, which shows at once whether a message was
        // reworded or never written.
        EXPECT_TRUE(found) << "no scene line with \"" << fragment << "\" in:\n"
                           << ::testing::PrintToString(log.texts());
    }
}

// The brackets are balanced, so the text is well formed and depth is the only thing to refuse.
// Each of the 400 levels opens an object and an array, which makes 800 nested brackets besides the
// outermost object and the innermost empty one.
std::string deepNesting() {
    std::string text = R"({"root": )";
    for (int i = 0; i < 400; ++i)
        text += R"({"children": [)";
    text += "{}";
    for (int i = 0; i < 400; ++i)
        text += "]}";
    return text + "}";
}
// Kept at namespace scope because the "tooDeep" case holds a pointer into it, which a temporary
// string would leave dangling.
const std::string kDeep = deepNesting();

// The cases go from the file as a whole to the root, its properties, the timelines and embedded
// files. In "badTimelines" several mistakes share one file, so each must be logged without ending
// the load. Its last entry stands at index 4 and repeats the name "t" of entry 2, hence "name or
// id 4". In "newerVersion" the version is only reported and the root still loads. The function at
// the end names each test by its label.
INSTANTIATE_TEST_SUITE_P(
    Scene, BrokenFileTest,
    ::testing::Values(
        BrokenCase{"missing", nullptr, false, {"file not found"}},
        BrokenCase{"empty", "", false, {"broken.ccbi: the file is empty"}},
        BrokenCase{"notJson", "root: {", false, {"not a JSON document"}},
        BrokenCase{"trailingText", R"({"root": {}} extra)", false, {"not a JSON document"}},
        BrokenCase{"duplicateKey", R"({"root": {}, "root": {}})", false, {"not a JSON document"}},
        BrokenCase{"tooDeep", kDeep.c_str(), false, {"not a JSON document"}},
        BrokenCase{"array", "[1, 2]", false, {"not a JSON object"}},
        BrokenCase{"rootNotObject", R"({"root": 5})", false, {"no \"root\""}},
        BrokenCase{"rootUnknownClass",
                   R"({"root": {"id": "r", "class": "Nope"}})",
                   false,
                   {"node \"r\": unknown class \"Nope\"", "root node could not be made"}},
        BrokenCase{"classNotText", R"({"root": {"class": 3}})", false, {"\"class\" must be"}},
        BrokenCase{"childUnknownClass",
                   R"({"root": {"children": [{"id": "kid", "class": "Nope"}, 5]}})",
                   true,
                   {"node \"kid\": unknown class", "child 1 is not a node object"}},
        BrokenCase{"wrongTypes",
                   R"({"root": {"id": "r", "opacity": "high", "tag": 1e40, "visible": 1,
                       "position": [1], "contentSize": [-1, 2], "color": "#12345",
                       "extTags": ["a"], "scale": null, "children": 5}})",
                   true,
                   {"node \"r\" (Node): property 'opacity' expects an integer 0..255, not \"high\"",
                    "'tag' expects an integer", "'visible' expects a bool", "'position' expects",
                    "'contentSize' expects", "'color' expects", "'extTags' expects",
                    "'scale' expects", "\"children\" must be an array"}},
        BrokenCase{"badBlendFactors",
                   R"({"root": {"class": "LayerColor", "children": [
                       {"id": "big", "class": "Sprite", "blend": [1, 99999]},
                       {"id": "saturate", "class": "LayerColor", "blend": [1, 776]}]}})",
                   true,
                   {"node \"big\" (Sprite): property 'blend' expects",
                    "node \"saturate\" (LayerColor): property 'blend' expects"}},
        BrokenCase{"unknownProperty",
                   R"({"root": {"children": [{"wobble": 1}]}})",
                   true,
                   {"node /0 (Node): unknown property 'wobble'"}},
        BrokenCase{"newerVersion", R"({"version": 9, "root": {}})", true, {"version 9 is newer"}},
        BrokenCase{
            "badTimelines",
            R"({"root": {"id": "r"}, "timelines": [
                       5,
                       {"length": 1},
                       {"name": "t", "length": -1, "next": "nowhere", "tracks": [
                         {"node": "ghost", "property": "position", "keyframes": []},
                         {"node": "r", "property": "wobble", "keyframes": []},
                         {"node": "r", "property": "opacity", "keyframes": [
                           {"time": -1, "value": 3}, {"time": 0, "value": 300},
                           {"time": 0.5, "value": 10, "ease": "wiggle"},
                           {"time": 0.2, "value": 0, "rate": -2}]}],
                        "callbacks": [{"time": 0.1, "name": "ok"}, {"name": "untimed"},
                                      {"time": 0, "name": "x", "target": "nobody"}]},
                       {"name": "u", "length": 1, "callbacks": [{"time": 9, "name": "late"}]},
                       {"name": "t"}]})",
            true,
            {"timeline 0 is not an object", "timeline 1 has no \"name\"", "\"length\" must be",
             "no node with id \"ghost\"", "'wobble' cannot be animated",
             "key frame 0: needs a \"time\"", "key frame 1: \"value\" must be an integer 0..255",
             "unknown ease \"wiggle\"", "\"rate\" must be a positive number", "out of time order",
             "callback \"late\" lies after the end", "callback 1 needs a \"time\"",
             "\"target\" must be \"owner\" or \"root\"", "\"next\" \"nowhere\" names no",
             "timeline 't': its name or id 4 is taken"}},
        BrokenCase{"embedsItself",
                   R"({"root": {"children": [{"class": "SceneFile", "file": "broken.ccbi"}]}})",
                   true,
                   {"embeds itself"}},
        BrokenCase{"embedDevice",
                   R"({"root": {"children": [{"class": "SceneFile", "file": "/dev/zero"}]}})",
                   true,
                   {"/dev/zero: the file cannot be read"}},
        // A picture named by an absolute path is refused like any other non-file.
        BrokenCase{"pictureDevice",
                   R"({"root": {"class": "Sprite", "file": "/dev/zero"}})",
                   true,
                   {"picture \"/dev/zero\" could not be loaded"}},
        BrokenCase{"embedMissing",
                   R"({"root": {"children": [{"class": "SceneFile", "file": "gone.ccbi"},
                                              {"id": "e", "class": "SceneFile"}]}})",
                   true,
                   {"gone.ccbi: file not found", "node \"e\" (SceneFile): embedded file"}}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return info.param.label; });

// A value of the right kind with a bad part is logged with what is wrong and where, not as if
// it were of another type.
TEST_F(SceneReaderTest, BadValuesSayWhatIsWrongWithThem) {
    // The values sit on either side of a limit on purpose. In the first case "1e30%" still fits a
    // float, whose largest value is about 3.4e38, so the message must point to element 1, where
    // 1e308 fits a double but not a float. In the second case the percentage itself is too large,
    // so element 0 is named.
    struct Case {
        const char* property;  // "name": value, as in the file
        // Part of the expected message. Where a kind of value is right but its content is not, as
        // with opacity 300, the reason follows a semicolon, while a value of another kind, as with
        // "high", is just quoted after "not".
        const char* logged;
    } const cases[] = {
        {R"("position": ["1e30%", 1e308])",
         "'position' expects [x, y] of numbers or \"n%\" texts; element 1: 1e+308 is beyond the "
         "range of a float"},
        {R"("position": ["1e40%", 0])", "element 0: \"1e40%\" is beyond the range of a float"},
        {R"("position": [1, 2, 3])",
         "'position' expects [x, y] of numbers or \"n%\" texts; [1, "
         "2, 3] has 3 elements, not 2"},
        {R"("position": [true, "2px"])", "element 0: true is neither a number nor an \"n%\" text"},
        {R"("contentSize": [-1, 2])",
         "'contentSize' expects [width, height] of non-negative "
         "numbers or \"n%\" texts; element 0: -1 is negative"},
        {R"("anchor": [0.5, "a"])",
         "'anchor' expects [x, y] of numbers; element 1: \"a\" is not "
         "a number"},
        {R"("color": [255, 300, 0])", "element 1: 300 is not an integer 0..255"},
        {R"("color": "#12345")", "\"#12345\" is not \"#rrggbb\""},
        {R"("opacity": 300)", "'opacity' expects an integer 0..255; 300 is not within 0..255"},
        {R"("opacity": "high")", "'opacity' expects an integer 0..255, not \"high\""},
        {R"("tag": 1e40)", "'tag' expects an integer; 1e+40 is beyond the range of an int"},
        {R"("tag": 2.5)", "'tag' expects an integer; 2.5 is not whole"},
        {R"("rotation": 1e39)", "'rotation' expects a number of degrees; 1e+39 is beyond"},
        {R"("scale": [1, null])",
         "'scale' expects a number or [sx, sy]; element 1: null is not a "
         "number"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so a message from an earlier case cannot satisfy this
        // one.
        testing_support::LogCapture log;
        // The property is spliced in as the last member of the root, after its id and class, so
        // each file has a single bad value.
        RefPtr<Node> root = load(std::string(R"({"root": {"id": "n", "class": "LayerColor", )") +
                                 c.property + "}}");
        // One bad property does not cost the node: the root is still made.
        ASSERT_TRUE(root) << c.property;
        // The start of the message places the mistake by file, node id and class.
        EXPECT_TRUE(log.contains("main.ccbi: node \"n\" (LayerColor): property '")) << c.property;
        EXPECT_TRUE(log.contains(c.logged)) << c.property << "\n"
                                            << ::testing::PrintToString(log.texts());
    }

    testing_support::LogCapture log;
    // One file combines a bad blend factor with two bad key frames: the first has a usable time
    // and a bad value, the second a usable value and a bad time.
    RefPtr<Node> root = load(R"({"root": {"id": "n", "class": "Sprite", "blend": [1, 99999]},
        "timelines": [{"name": "t", "tracks": [{"node": "n", "property": "position",
            "keyframes": [{"time": 0, "value": ["50%", 1e39]}, {"time": 1e39, "value": [0, 0]}]}]}]})");
    ASSERT_TRUE(root);
    EXPECT_TRUE(
        log.contains("'blend' expects a blend name or [src, dst]; element 1: 99999 is no "
                     "GL ES 2 destination factor"));
    // The relative "50%" in element 0 is accepted, so the message names element 1. The key frame
    // is left out as a whole, not applied with half its value.
    EXPECT_TRUE(
        log.contains("key frame 0: \"value\" must be [x, y]; element 1: 1e+39 is beyond "
                     "the range of a float; left out"))
        << ::testing::PrintToString(log.texts());
    // A time that does not fit a float is treated like a missing one, with the reason in
    // parentheses.
    EXPECT_TRUE(
        log.contains("key frame 1: needs a \"time\" of 0 or more (1e+39 is beyond the "
                     "range of a float)"));
}

// The chain is longer than the limit, so the reader has to stop by itself before it reaches the
// end.
TEST_F(SceneReaderTest, EmbeddedFilesNestEightDeep) {
    // f0 embeds f1, which embeds f2, ... up to f10.
    for (int i = 0; i < 10; ++i) {
        // File i embeds file i + 1, so f0 to f9 each hold a single embedding node.
        write("f" + std::to_string(i) + ".ccbi",
              R"({"root": {"children": [{"class": "SceneFile", "file": "f)" +
                  std::to_string(i + 1) + R"(.ccbi"}]}})");
    }
    // The last file embeds nothing, so the chain is finite and contains no cycle. The depth limit
    // alone can cut it.
    write("f10.ccbi", R"({"root": {}})");
    testing_support::LogCapture log;
    RefPtr<Node> root = engine::SceneReader::readFile("f0.ccbi", nullptr, Size(100, 100));
    ASSERT_TRUE(root);
    int depth = 0;
    // Each step goes from a file's root to its embedding node and on to the root of the embedded
    // file. The walk ends at the first node without a loaded file.
    for (Node* n = root.get(); n->getChildrenCount() > 0;) {
        auto* file = dynamic_cast<engine::SceneFileNode*>(n->getChildren()[0]);
        if (!file || !file->getFileRoot()) break;
        ++depth;
        n = file->getFileRoot();
    }
    // f0 is the file that was read and is not counted, so f1 to f8 make the 8 levels.
    EXPECT_EQ(depth, engine::kSceneMaxEmbedDepth);
    // The message belongs to f8, the file that asks for one level too many, and not to the
    // outermost file.
    EXPECT_TRUE(log.contains("f8.ccbi: embedded file \"f9.ccbi\" nests deeper than 8 files"));
}

// The inner file marks "spin" to play by itself, while the embedding node asks for "dance", which
// the inner file does not have.
TEST_F(SceneReaderTest, AnUnresolvedEmbeddedTimelineNameLeavesNoAutoPlay) {
    testing_support::LogCapture log;
    write("inner.ccbi", R"({"root": {}, "timelines": [{"name": "spin", "autoPlay": true}]})");
    RefPtr<Node> root = load(R"({"root": {"children": [
        {"id": "e", "class": "SceneFile", "file": "inner.ccbi", "timelineName": "dance"}]}})");
    ASSERT_TRUE(root);
    EXPECT_TRUE(
        log.contains("main.ccbi: node \"e\" (SceneFile): embedded file \"inner.ccbi\" has "
                     "no timeline \"dance\""));
    // The first step leads to the embedding node and the second to the root of the inner file,
    // which carries that file's own timeline manager.
    Node* inner = root->getChildren()[0]->getChildren()[0];
    // The id -1 means that no timeline is set. The reader does not fall back on "spin", so a
    // mistyped name shows as a still picture and a log line, not as the wrong animation.
    EXPECT_EQ(managerOf(inner)->getAutoPlayTimelineId(), -1);
    EXPECT_FALSE(managerOf(inner)->isPlaying());
}

}  // namespace
