// The fixture of the framework's loader tests: the framework's node classes registered, the
// loader fixtures on the search path, and everything reset afterwards.
#pragma once

#include <gtest/gtest.h>

#include "Classes/framework/PlioFrameworkLoaders.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/NodeLoader.h"
#include "tests/support/TestSupport.h"

class FrameworkLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::getInstance()->reset();
        engine::FileUtils::getInstance()->addSearchPath(
            testing_support::sourceDir() + "/tests/framework/data/clip/", true);
        registerPlioNodeLoaders();
    }
    void TearDown() override {
        engine::SceneLoaderRegistry::getInstance()->resetToStandard();
        engine::FileUtils::resetInstance();
        engine::Director::getInstance()->reset();
        pool_.drain();
    }
    engine::AutoreleasePool pool_;
};
