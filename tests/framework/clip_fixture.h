// The drawing fixture of the clipping tests: the shared GL fixture on a 200 × 100 screen with a
// running scene, frames read back as pixels, and builders of solid layers and alpha textures.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/director/Director.h"
#include "engine/image/Image.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/renderer/Texture2D.h"
#include "tests/support/GLTestSupport.h"

namespace clip_testing {

class GLSceneTest : public testing_support::GLTest {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 100;

    void SetUp() override {
        GLTest::SetUp();
        if (HasFatalFailure()) return;
        useScreen(kWidth, kHeight);
        engine::Director* director = engine::Director::getInstance();
        director->setRenderer(&renderer());
        scene_ = engine::Scene::create();
        director->runWithScene(scene_);
        director->mainLoop(1.f / 60.f);
    }

    // Runs one frame (logic and drawing) and reads the whole screen back.
    engine::Image frame() {
        frames(1);
        return readScreen();
    }

    static engine::LayerColor* solid(const engine::Color4B& color, float x, float y, float w,
                                     float h) {
        engine::LayerColor* layer = engine::LayerColor::create(color, w, h);
        layer->setPosition(x, y);
        return layer;
    }

    // A texture from a function of the pixel (x from the left, y from the top) giving the alpha
    // of white.
    template <class AlphaAt>
    static engine::Texture2D* whiteTexture(int w, int h, AlphaAt alphaAt) {
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t a = alphaAt(x, y);
                uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
                p[0] = p[1] = p[2] = a;  // premultiplied white
                p[3] = a;
            }
        }
        return engine::Texture2D::createWithImage(
            engine::Image::fromPixels(w, h, std::move(pixels)));
    }

    engine::Scene* scene_ = nullptr;
};

}  // namespace clip_testing
