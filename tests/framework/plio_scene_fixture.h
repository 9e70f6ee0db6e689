// Shared pieces of the scene-framework tests: a clean director with a 2× screen, a scene that
// records its events and log lines, and small node helpers.
#pragma once

#include "Classes/framework/PlioScene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Value.h"
#include "engine/director/Director.h"
#include "engine/input/InputInjector.h"
#include "engine/nodes/Node.h"
#include "engine/platform/Device.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/NodeLoader.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plio_test {

// A scene that writes down what it is told: "kind:node[:command]" per event.
class RecordingScene : public PlioScene {
public:
    static RecordingScene* create() { return engine::createObject<RecordingScene>(); }
    static RecordingScene* create(const std::string& file, int layoutMode) {
        return engine::createWith<RecordingScene>(
            [&](RecordingScene* s) { return s->initWithSceneFile(file, layoutMode); });
    }

    void showLog(const std::string& text) override { logs.push_back(text); }
    void onTouchEvent(engine::Node* node, engine::Touch* touch, int phase) override {
        (void)touch;
        events.push_back("touch" + std::to_string(phase) + ":" + nameOf(node));
    }
    void onTouchDownEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override {
        (void)touch;
        events.push_back("down:" + nameOf(node) + ":" + describe(command));
    }
    void onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override {
        (void)touch;
        events.push_back("click:" + nameOf(node) + ":" + describe(command));
        if (onClick) onClick(node);
    }
    void onFlingEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override {
        (void)touch;
        events.push_back("fling:" + nameOf(node) + ":" + describe(command));
    }
    // Names outside the built-in vocabulary are recorded; the rest goes to the base.
    void runPlioCommand(PlioCommand* command) override {
        if (command && command->getName().rfind("my", 0) == 0) {
            commands.push_back(describe(command));
            return;
        }
        PlioScene::runPlioCommand(command);
    }

    static std::string nameOf(const engine::Node* node) {
        if (!node) return "none";
        auto* name = dynamic_cast<engine::String*>(node->getUserObject("name"));
        return name ? name->text() : std::string("?");
    }
    static std::string describe(const PlioCommand* command) {
        if (!command) return "none";
        std::string out = command->getName() + "(";
        for (size_t i = 0; i < command->getArgCount(); ++i) {
            out += (i ? "," : "") + command->getArg(i);
        }
        return out + ")";
    }

    std::vector<std::string> events;
    std::vector<std::string> logs;
    std::vector<std::string> commands;
    std::function<void(engine::Node*)> onClick;
};

// A node that clips what it holds to its content rectangle, as clip layers and scroll views do.
class ClippingNode : public engine::Node {
public:
    static ClippingNode* create() { return engine::createObject<ClippingNode>(); }
    bool hasClippingArea() const override { return true; }
};

// Makes "TestClip" nodes in scene files.
class ClippingNodeLoader : public engine::NodeLoader {
public:
    engine::Node* createNode(engine::SceneLoadContext& context) override {
        (void)context;
        return ClippingNode::create();
    }
};

inline engine::Node* makeNode(const char* name, float x, float y, float w, float h,
                              engine::Node* parent = nullptr) {
    engine::Node* node = engine::Node::create();
    node->setUserObject("name", engine::String::create(name));
    node->setPosition(x, y);
    node->setContentSize(engine::Size(w, h));
    if (parent) parent->addChild(node);
    return node;
}

// A clean director with a 2732 × 1536 pixel screen showing the 1366 × 768 design area, so one
// design point is two screen pixels.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director* director = engine::Director::getInstance();
        director->reset();
        director->setFrameSize(engine::Size(2732.f, 1536.f));
        director->setDesignResolutionSize(1366.f, 768.f, engine::ResolutionPolicy::ShowAll);
        engine::Device::reset();
        engine::FileUtils::resetInstance();
        engine::FileUtils::getInstance()->setResourceRoot(testing_support::sourceDir() +
                                                          "/tests/framework/data/");
        engine::SceneLoaderRegistry::getInstance()->registerLoader(
            "TestClip", std::make_shared<ClippingNodeLoader>());
    }
    void TearDown() override {
        engine::Director::getInstance()->reset();
        engine::Device::reset();
        engine::SceneLoaderRegistry::getInstance()->unregisterLoader("TestClip");
        engine::FileUtils::resetInstance();
    }
    void frames(int count = 1) {
        for (int i = 0; i < count; ++i)
            engine::Director::getInstance()->mainLoop(1.f / 60.f);
    }
    // Runs the scene as the only one and lets it finish entering.
    void run(engine::Scene* scene) {
        engine::Director::getInstance()->runWithScene(scene);
        frames();
    }

    engine::PoolScope pool;
};

}  // namespace plio_test
