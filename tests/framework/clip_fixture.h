// A drawing fixture for the clipping tests: one headless GL context for the whole test binary,
// a fresh renderer and running scene per test, and frames read back as pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/image/Image.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/GLContext.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace clip_testing {

class GLSceneTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 100;

    static engine::HeadlessGLContext* context() {
        static std::unique_ptr<engine::HeadlessGLContext> shared =
            engine::HeadlessGLContext::create(kWidth, kHeight);
        return shared.get();
    }

    void SetUp() override {
        engine::Director* director = engine::Director::getInstance();
        director->reset();
        if (!context() || !context()->makeCurrent()) GTEST_SKIP() << "no headless GLES 2 context";
        renderer_ = std::make_unique<engine::Renderer>();
        if (!renderer_->init()) GTEST_SKIP() << "the renderer cannot run on this context";
        renderer_->makeActive();
        renderer_->setDefaultFramebuffer(context()->framebuffer(), kWidth, kHeight);
        director->setFrameSize(engine::Size(kWidth, kHeight));
        director->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::None);
        director->setRenderer(renderer_.get());
        scene_ = engine::Scene::create();
        director->runWithScene(scene_);
        director->mainLoop(1.f / 60.f);
    }

    void TearDown() override {
        engine::Director* director = engine::Director::getInstance();
        director->setRenderer(nullptr);
        director->reset();
        pool_.drain();
        engine::TextureCache::getInstance()->removeAllTextures();
        // The next renderer's program set-up restores whatever program is current; a deleted
        // one would make that fail.
        glUseProgram(0);
        renderer_.reset();
    }

    // Runs one frame (logic and drawing) and reads the whole screen back.
    engine::Image frame() {
        engine::Director::getInstance()->mainLoop(1.f / 60.f);
        return renderer_->readPixels(0, 0, kWidth, kHeight);
    }

    // The pixel at a design point (origin bottom-left, one pixel per point).
    static engine::Color4B at(const engine::Image& image, int x, int y) {
        return image.pixel(x, kHeight - 1 - y);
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

    engine::AutoreleasePool pool_;
    std::unique_ptr<engine::Renderer> renderer_;
    engine::Scene* scene_ = nullptr;
};

inline const engine::Color4B kBlack(0, 0, 0, 255);
inline const engine::Color4B kRed(255, 0, 0, 255);
inline const engine::Color4B kGreen(0, 255, 0, 255);
inline const engine::Color4B kBlue(0, 0, 255, 255);
inline const engine::Color4B kWhite(255, 255, 255, 255);

}  // namespace clip_testing

// Colours print as r,g,b,a in failures.
namespace engine {
inline void PrintTo(const Color4B& c, std::ostream* os) {
    *os << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a);
}
}  // namespace engine
