// A fixture that gives each engine test a clean director and its own autorelease pool.
#pragma once

#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { engine::Director::getInstance()->reset(); }
    void TearDown() override {
        engine::Director::getInstance()->reset();
        pool_.drain();
    }
    // Runs frames of a fixed dt.
    void frames(int count, float dt = 1.f / 60.f) {
        for (int i = 0; i < count; ++i)
            engine::Director::getInstance()->mainLoop(dt);
    }

    engine::AutoreleasePool pool_;
};

// Runs a scene from the first frame on; nodes added with addNode() are running at once.
class RunningSceneTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene_ = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene_);
        frames(1);
    }
    engine::Node* addNode() {
        engine::Node* node = engine::Node::create();
        scene_->addChild(node);
        return node;
    }

    engine::RefPtr<engine::Scene> scene_;
};
