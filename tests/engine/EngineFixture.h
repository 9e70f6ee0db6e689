// A fixture that gives each engine test a clean director and its own autorelease pool.
#pragma once

#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"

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
