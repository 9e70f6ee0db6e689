// Shared pieces of the scene-file tests: a fixture that reads files written to a temporary
// resource folder, and an owner that records what the reader asks of it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/actions/ActionInstant.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/SceneOwner.h"
#include "engine/scene/SceneReader.h"
#include "engine/scene/TimelineManager.h"
#include "EngineFixture.h"
#include "tests/support/TestSupport.h"

namespace scene_testing {

// Takes every member, resolves the selector "onClickHome", and turns every callback into an
// action that records its name.
class RecordingOwner : public engine::Ref,
                       public engine::SceneMemberAssigner,
                       public engine::SceneSelectorResolver,
                       public engine::SceneCallbackResolver {
public:
    bool init() { return true; }

    bool onAssignMember(engine::Ref* target, const std::string& memberName,
                        engine::Node* node) override {
        EXPECT_EQ(target, this);
        members.emplace_back(memberName, node);
        // Members see the finished tree: their parent is already in place.
        parentsAtAssignment.push_back(node->getParent());
        return true;
    }
    engine::MenuHandler onResolveMenuSelector(engine::Ref* target, const std::string& selector,
                                              engine::Node* item) override {
        EXPECT_EQ(target, this);
        (void)item;
        if (selector != "onClickHome") return {};
        return [this, selector](engine::Ref*) { clicks.push_back(selector); };
    }
    engine::Action* onResolveTimelineCallback(engine::Ref* target,
                                              const std::string& name) override {
        EXPECT_EQ(target, this);
        return engine::CallFunc::create([this, name] { fired.push_back(name); });
    }

    std::vector<std::pair<std::string, engine::Node*>> members;
    std::vector<engine::Node*> parentsAtAssignment;
    std::vector<std::string> clicks;
    std::vector<std::string> fired;
};

class SceneFileTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::FileUtils::resetInstance();
        engine::FileUtils::getInstance()->setResourceRoot(dir_.path());
    }
    void TearDown() override {
        engine::FileUtils::resetInstance();
        EngineTest::TearDown();
    }

    // Writes a file below the resource folder.
    void write(const std::string& name, const std::string& text) { dir_.write(name, text); }
    // Writes and reads a file; the root is kept alive by the test's RefPtr.
    engine::RefPtr<engine::Node> load(const std::string& text, engine::Ref* owner = nullptr,
                                      engine::Size ownerSize = engine::Size(400.f, 300.f),
                                      const std::string& name = "main.ccbi") {
        write(name, text);
        return engine::SceneReader::readFile(name, owner, ownerSize);
    }
    static engine::TimelineManager* managerOf(engine::Node* root) {
        return root ? dynamic_cast<engine::TimelineManager*>(root->getUserObject()) : nullptr;
    }
    // Puts the node into a running scene, so its timelines advance with the frames.
    void enter(engine::Node* node) {
        auto* scene = engine::Scene::create();
        scene->addChild(node);
        engine::Director::getInstance()->runWithScene(scene);
        engine::Director::getInstance()->mainLoop(0.f);
    }

    testing_support::TempDir dir_;
};

}  // namespace scene_testing
