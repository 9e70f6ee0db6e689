// The scene's files and commands: layout modes, member-variable and timeline-callback commands,
// the built-in vocabulary ("tag", "play", "motion", "removeself", the event commands), command
// actions and their scene, and the log texts of command errors.
#include "tests/framework/plio_scene_fixture.h"

#include "Classes/framework/PlioClipLayer.h"
#include "Classes/framework/PlioUtil.h"
#include "engine/scene/SceneFileNode.h"
#include "engine/scene/TimelineManager.h"

#include <algorithm>

using engine::Vec2;
using plio_test::RecordingScene;

namespace {

using Texts = std::vector<std::string>;
using SceneFileTest = plio_test::SceneTest;

TEST_F(SceneFileTest, LayoutModesPlaceTheRootAndSetTheSizeItIsLoadedAgainst) {
    // layout_root.ccbi: a root as large as what it is loaded against, at (5, 6).
    struct Case {
        int mode;
        engine::Size size;
        float scale;
        Vec2 position;
    };
    const float s2 = 1366.f / 1024.f;
    const Case cases[] = {
        {0, {1366, 768}, 1.f, {5, 6}},  // the scene's size, placed as the file says
        {1, {1366, 768}, 1.f, {0, 0}},
        {2, {1024, 768}, s2, {0, (768.f - s2 * 768.f) * 0.5f}},
        {3, {768, 1366}, 1.f, {0, (768.f - 1366.f) * 0.5f}},
        {4, {768, 1024}, 0.75f, {(768.f - 576.f) * 0.5f, 0}},
        {7, {1366, 768}, 1.f, {5, 6}},  // unknown modes act as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        RecordingScene* scene = RecordingScene::create("layout_root.ccbi", c.mode);
        ASSERT_NE(scene, nullptr);
        engine::Node* root = scene->getMainRootNode();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getContentSize(), c.size);
        EXPECT_FLOAT_EQ(root->getScaleX(), c.scale);
        EXPECT_FLOAT_EQ(root->getScaleY(), c.scale);
        EXPECT_FLOAT_EQ(root->getPositionX(), c.position.x);
        EXPECT_FLOAT_EQ(root->getPositionY(), c.position.y);
        EXPECT_TRUE(root->hasStringTag("#root#"));
        // The root sits in a clip layer of the scene's size.
        ASSERT_NE(dynamic_cast<PlioClipLayer*>(root->getParent()), nullptr);
        EXPECT_EQ(root->getParent()->getParent(), scene);
        EXPECT_EQ(root->getParent()->getContentSize(), scene->getContentSize());
    }
}

TEST_F(SceneFileTest, ANewMainFileReplacesEveryChildAndAMissingOneLeavesTheSceneEmpty) {
    RecordingScene* scene = RecordingScene::create("layout_root.ccbi", 0);
    ASSERT_NE(scene, nullptr);
    engine::Node* extra = scene->addSceneFile("layout_root.ccbi", 0);
    ASSERT_NE(extra, nullptr);
    scene->addChild(engine::Node::create());
    ASSERT_EQ(scene->getChildrenCount(), 3u);
    EXPECT_FALSE(extra->hasStringTag("#root#"));  // only the main file's root is marked

    ASSERT_TRUE(scene->setMainSceneFile("layout_root.ccbi", 2));
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(scene->getLayoutMode(), 2);

    testing_support::LogCapture log;
    EXPECT_FALSE(scene->setMainSceneFile("no_such_file.ccbi", 0));
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(scene->getMainRootNode(), nullptr);
    EXPECT_EQ(RecordingScene::create("no_such_file.ccbi", 0), nullptr);
}

// A screen whose own initialisation loads its file, as subclasses without arguments do; a
// second entry into init means the file's loading re-ran it.
class SelfLoadingScene : public RecordingScene {
public:
    static SelfLoadingScene* create() { return engine::createObject<SelfLoadingScene>(); }
    bool init() override {
        if (++inits > 1) return false;
        return initWithSceneFile("layout_root.ccbi", 1);
    }
    int inits = 0;
};

TEST_F(SceneFileTest, AnInitThatLoadsItsFileRunsOnce) {
    SelfLoadingScene* scene = SelfLoadingScene::create();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->inits, 1);
    EXPECT_EQ(scene->getLayoutMode(), 1);
    EXPECT_NE(scene->getMainRootNode(), nullptr);
}

// Counts destroyed scenes, to show a scene whose timelines call back into it still goes.
class CountingScene : public RecordingScene {
public:
    static CountingScene* create(const std::string& file) {
        return engine::createWith<CountingScene>(
            [&](CountingScene* s) { return s->initWithSceneFile(file, 0); });
    }
    ~CountingScene() override { ++destroyed; }
    static int destroyed;
};
int CountingScene::destroyed = 0;

TEST_F(SceneFileTest, MemberNamesAndTimelineCallbacksRunAsCommands) {
    CountingScene::destroyed = 0;
    testing_support::LogCapture log;
    CountingScene* scene = CountingScene::create("command_scene.ccbi");
    ASSERT_NE(scene, nullptr);
    engine::Node* root = scene->getMainRootNode();

    // Member names, in file order: tags and an own command, a plain name (ignored), a rejected
    // piece, nodes removing themselves.
    EXPECT_EQ(scene->commands, (Texts{"myThing(1)", "myOther()"}));
    // The timelines' callbacks are resolved while the file is read, the members once it stands.
    EXPECT_EQ(scene->logs, (Texts{"oops", "bad"}));
    engine::Node* tagged = PlioUtil::findFirstChildByTag(root, "red");
    ASSERT_NE(tagged, nullptr);
    EXPECT_TRUE(tagged->hasStringTag("blue"));
    // "gone" removed itself; the embedded file's root took its file node with it.
    EXPECT_EQ(root->getChildrenCount(), 3u);
    engine::RefVector<engine::SceneFileNode> fileNodes;
    PlioUtil::findAllChildsByClass(root, fileNodes);
    EXPECT_TRUE(fileNodes.empty());

    // The auto-play timeline reaches its callback after 0.1 s.
    run(scene);
    frames(12);
    EXPECT_EQ(scene->commands, (Texts{"myThing(1)", "myOther()", "myCallback(7)"}));

    // The callback's action points back at the scene; the scene still goes when replaced.
    engine::Director::getInstance()->replaceScene(engine::Scene::create());
    frames(2);
    EXPECT_EQ(CountingScene::destroyed, 1);
}

TEST_F(SceneFileTest, CommandActionsRunTheirSetOnTheScene) {
    RecordingScene* scene = RecordingScene::create();
    run(scene);
    engine::Node* node = plio_test::makeNode("n", 0, 0, 10, 10, scene);

    engine::RefPtr<PlioCommandAction> action =
        PlioCommandAction::create(scene, "@myA(1);bad;myB()", node);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(scene->logs, (Texts{"bad"}));
    engine::RefPtr<PlioCommandAction> copy = action->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getCommandSet(), action->getCommandSet());
    EXPECT_EQ(copy->getScene(), scene);
    node->runAction(action.get());
    frames();
    EXPECT_EQ(scene->commands, (Texts{"myA(1)", "myB()"}));
    EXPECT_EQ(action->getCommandSet()->at(0)->getNode(), node);

    // A text without commands makes an action whose run is reported.
    scene->logs.clear();
    node->runAction(PlioCommandAction::create(scene, "not a command", node));
    frames();
    EXPECT_EQ(scene->logs, (Texts{"!!! runPlioCommandSet : pCmdSet is null!!"}));
    EXPECT_EQ(PlioCommandAction::create(nullptr, PlioCommandSet::create()), nullptr);

    // Menu items carry their command text as a named user object.
    scene->commands.clear();
    node->setUserObject("#Selector2PlioCmd", engine::String::create("@myMenu(3)"));
    scene->onMenuItemSector2PlioCommandAction(node);
    scene->onMenuItemSector2PlioCommandAction(scene);  // no text: nothing
    scene->onMenuItemSector2PlioCommandAction(nullptr);
    frames();
    EXPECT_EQ(scene->commands, (Texts{"myMenu(3)"}));
}

TEST_F(SceneFileTest, ACommandActionOutlivingItsSceneDoesNothing) {
    engine::RefPtr<PlioCommandAction> action;
    {
        engine::RefPtr<RecordingScene> scene = RecordingScene::create();
        action = PlioCommandAction::create(scene.get(), "@myA()", scene.get());
        pool.pool().drain();
    }
    pool.pool().drain();
    EXPECT_EQ(action->getScene(), nullptr);
    EXPECT_EQ(action->clone(), nullptr);
    engine::Node* node = engine::Node::create();
    engine::RefPtr<engine::Node> keep(node);
    action->startWithTarget(node);
    action->step(0.f);  // no scene to call: logged and skipped
    EXPECT_TRUE(action->isDone());
}

TEST_F(SceneFileTest, BuiltInCommandsAndTheirErrors) {
    RecordingScene* scene = RecordingScene::create();
    engine::Node* node = plio_test::makeNode("n", 0, 0, 10, 10, scene);
    auto runText = [&](const std::string& text, engine::Node* on) {
        scene->runPlioCommandSet(PlioCommandSet::createFromPlioCommandText(text, nullptr, on));
    };

    runText("@TAG(a, b);tag(a)", node);
    EXPECT_EQ(node->getStringTags(), (Texts{"a", "b"}));
    runText("@tag(c)", scene);  // never on the scene itself
    EXPECT_TRUE(scene->getStringTags().empty());

    runText("@ONCLICK(x,2)", node);
    auto* click = dynamic_cast<PlioCommand*>(node->getUserObject("#onClick"));
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(RecordingScene::describe(click), "ONCLICK(x,2)");
    EXPECT_TRUE(node->hasStringTag("#touchable#"));
    scene->registerClickEvent(node, "y");  // replaces the earlier one
    click = dynamic_cast<PlioCommand*>(node->getUserObject("#onClick"));
    EXPECT_EQ(RecordingScene::describe(click), "onClick(y)");
    scene->registerFlingEvent(node, "f");
    scene->registerTouchDownEvent(node, "d");
    EXPECT_NE(node->getUserObject("#onFling"), nullptr);
    EXPECT_NE(node->getUserObject("#onTouchDown"), nullptr);
    EXPECT_EQ(std::count(node->getStringTags().begin(), node->getStringTags().end(),
                         std::string("#touchable#")),
              1);
    engine::Node* plain = engine::Node::create();
    scene->registerTouchableNode(plain);
    scene->registerTouchableNode(nullptr);
    EXPECT_TRUE(plain->hasStringTag("#touchable#"));

    runText("@frobnicate(1);play();motion(only.ccbi);removeself()", nullptr);
    EXPECT_EQ(scene->logs,
              (Texts{"Unknown command : frobnicate",
                     "error: play has no params. ex) play(tag,[timeline name]) ",
                     "error: motion needs two params. ex) motion(file[#timeline],tag)"}));
    scene->logs.clear();
    scene->runPlioCommandSet(nullptr);
    scene->runPlioCommand(nullptr);
    EXPECT_EQ(scene->logs, (Texts{"!!! runPlioCommandSet : pCmdSet is null!!"}));

    runText("@removeself()", node);
    EXPECT_EQ(node->getParent(), nullptr);
}

// A click command given as a text (or a parsed set) in one step, as screens register theirs.
TEST_F(SceneFileTest, AClickCommandFromATextOrASet) {
    RecordingScene* scene = RecordingScene::create();
    engine::Node* area = plio_test::makeNode("area", 100, 100, 100, 100, scene);
    engine::Node* other = plio_test::makeNode("other", 300, 100, 100, 100, scene);
    run(scene);
    auto clickOf = [](engine::Node* node) {
        return RecordingScene::describe(
            dynamic_cast<PlioCommand*>(node->getUserObject(PlioScene::kOnClickKey)));
    };

    EXPECT_TRUE(scene->_pliocmd_onclick(area, " @camera(); "));
    EXPECT_EQ(clickOf(area), "camera()");
    engine::input::tap(Vec2(150, 150));
    EXPECT_EQ(scene->events, (Texts{"touch0:area", "touch2:area", "click:area:camera()"}));

    // Not a command text, or nothing that parses: nothing attached; rejected pieces are logged.
    EXPECT_FALSE(scene->_pliocmd_onclick(other, "camera()"));
    EXPECT_FALSE(scene->_pliocmd_onclick(other, "@oops"));
    EXPECT_FALSE(scene->_pliocmd_onclick(nullptr, "@camera()"));
    EXPECT_FALSE(other->hasStringTag(PlioScene::kTouchableTag));
    EXPECT_EQ(scene->logs, (Texts{"oops"}));

    // A set holds its own nodes; with several commands the last one stays, as several
    // onClick commands in one text do.
    scene->logs.clear();
    PlioCommandSet* set = PlioCommandSet::createFromPlioCommandText("@a(1);b(2)", nullptr, other);
    EXPECT_TRUE(scene->_pliocmd_onclick(set));
    EXPECT_EQ(clickOf(other), "b(2)");
    EXPECT_EQ(scene->logs.size(), 1u);
    EXPECT_FALSE(scene->_pliocmd_onclick(static_cast<PlioCommandSet*>(nullptr)));
}

class PlayMotionTest : public plio_test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene = RecordingScene::create("play_scene.ccbi", 0);
        ASSERT_NE(scene, nullptr);
        run(scene);
        root = scene->getMainRootNode();
        PlioUtil::findAllChildsByTag(root, "anim", parts);
        ASSERT_EQ(parts.size(), 3u);  // two embedded roots and a plain node
    }
    engine::TimelineManager* managerOf(size_t part) {
        return dynamic_cast<engine::TimelineManager*>(parts[part]->getUserObject());
    }
    void runText(const std::string& text) {
        scene->runPlioCommandSet(PlioCommandSet::createFromPlioCommandText(text, nullptr, root));
    }
    std::string running(size_t part) { return managerOf(part)->getRunningTimelineName(); }

    RecordingScene* scene = nullptr;
    engine::Node* root = nullptr;
    engine::RefVector<engine::Node> parts;
};

TEST_F(PlayMotionTest, PlayRunsTheNamedOrFirstTimelineOfEveryTaggedFile) {
    ASSERT_NE(managerOf(0), nullptr);
    ASSERT_EQ(managerOf(2), nullptr);
    runText("@play(nobody, intro)");
    EXPECT_EQ(running(0), "");
    runText("@play(anim, missing)");
    EXPECT_EQ(running(0), "");
    EXPECT_EQ(running(1), "");
    runText("@play(anim, outro)");
    EXPECT_EQ(running(0), "outro");
    EXPECT_EQ(running(1), "outro");
    runText("@play(anim)");
    EXPECT_EQ(running(0), "intro");
    runText("@play(anim, outro)");
    runText("@play(anim, )");  // an empty name is no name
    EXPECT_EQ(running(0), "intro");
    frames(30);
    engine::Node* dot = parts[0]->getChildren().front();
    EXPECT_NEAR(dot->getPositionX(), 5.f, 0.5f);  // half-way along intro
    EXPECT_TRUE(scene->logs.empty());

    EXPECT_TRUE(PlioUtil::runAnimationForSequenceName(parts[1], "outro"));
    EXPECT_EQ(running(1), "outro");
    EXPECT_FALSE(PlioUtil::runAnimationForSequenceName(parts[1], "missing"));
    EXPECT_FALSE(PlioUtil::runAnimationForSequenceName(parts[2], "intro"));
    EXPECT_FALSE(PlioUtil::runAnimationForSequenceName(nullptr, "intro"));
}

// With its flag a named timeline takes its node away when it ends (a prompt playing "end").
TEST_F(PlayMotionTest, ATimelineRunWithTheFlagRemovesItsNodeWhenItEnds) {
    engine::RefPtr<engine::Node> prompt = scene->addSceneFile("anim_part.ccbi", 0);
    ASSERT_NE(prompt, nullptr);
    engine::Node* dot = prompt->getChildren().front();
    EXPECT_FALSE(PlioUtil::runAnimationForSequenceName(prompt.get(), "missing", true));
    EXPECT_TRUE(PlioUtil::runAnimationForSequenceName(prompt.get(), "outro", true));
    frames(59);
    EXPECT_NE(prompt->getParent(), nullptr);
    frames(2);
    EXPECT_EQ(prompt->getParent(), nullptr);
    EXPECT_FLOAT_EQ(dot->getPositionY(), 10.f);  // it played to the end first

    // The root of an embedded file takes its file node along, as removeself does.
    engine::RefPtr<engine::Node> fileNode = parts[1]->getParent();
    EXPECT_TRUE(PlioUtil::runAnimationForSequenceName(parts[1], "intro", true));
    // Without the flag the node stays, and a later run replaces a removal still waiting.
    EXPECT_TRUE(PlioUtil::runAnimationForSequenceName(parts[0], "intro", true));
    frames(30);
    EXPECT_TRUE(PlioUtil::runAnimationForSequenceName(parts[0], "outro"));
    frames(70);
    EXPECT_EQ(fileNode->getParent(), nullptr);
    EXPECT_EQ(parts[1]->getParent(), fileNode.get());
    EXPECT_EQ(parts[0]->getParent()->getParent(), root);
}

TEST_F(PlayMotionTest, MotionMovesAFileAnimationOntoEveryTaggedNode) {
    engine::RefVector<engine::Node> targets;
    PlioUtil::findAllChildsByTag(root, "target", targets);
    ASSERT_EQ(targets.size(), 2u);

    runText("@motion(motion_walk.ccbi#hop, target)");
    EXPECT_TRUE(scene->logs.empty());
    frames(31);
    EXPECT_NEAR(targets[0]->getPositionY(), 40.f, 0.01f);
    EXPECT_NEAR(targets[1]->getPositionY(), 40.f, 0.01f);  // the file's values, not offsets
    EXPECT_NEAR(targets[1]->getPositionX(), 0.f, 0.01f);

    runText("@motion(motion_walk.ccbi, target)");  // no name: the auto-play timeline
    frames(31);
    EXPECT_NEAR(targets[0]->getPositionX(), 40.f, 0.01f);
    EXPECT_TRUE(scene->logs.empty());

    testing_support::LogCapture engineLog;
    runText(
        "@motion(motion_walk.ccbi#run, target);motion(motion_two.ccbi#walk, target);"
        "motion(missing.ccbi#walk, target);motion(missing.ccbi, nobody)");
    EXPECT_EQ(scene->logs,
              (Texts{"motion_walk.ccbi has no \"run\" timeline",
                     "motion_walk.ccbi has no \"run\" timeline",
                     "motion_two.ccbi motion map failed", "motion_two.ccbi motion map failed",
                     "missing.ccbi#walk : not exist", "missing.ccbi#walk : not exist"}));
}

}  // namespace
