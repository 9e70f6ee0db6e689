// Shared pieces of the drawing tests: one headless GL context and renderer for the whole test
// binary (made on first use), a fixture that resets the caches around each test, and pixel
// helpers in design coordinates (origin bottom-left).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "EngineFixture.h"
#include "engine/director/Director.h"
#include "engine/image/Image.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLContext.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Screenshot.h"
#include "engine/renderer/TextureCache.h"

namespace render_testing {

// Created once and kept to the end of the process: contexts are slow to make and tests share.
struct SharedGL {
    std::unique_ptr<engine::HeadlessGLContext> context;
    engine::Renderer renderer;
    bool ok = false;

    static SharedGL& get() {
        static SharedGL* shared = [] {
            auto* s = new SharedGL();
            s->context = engine::HeadlessGLContext::create(64, 64);
            s->ok = s->context && s->renderer.init();
            if (s->ok) s->renderer.makeActive();
            return s;
        }();
        return *shared;
    }
};

class RenderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SharedGL& gl = SharedGL::get();
        ASSERT_TRUE(gl.ok) << "no headless GL context";
        gl.context->makeCurrent();
        renderer().makeActive();
        renderer().setBatchingEnabled(true);
        renderer().setDefaultFramebuffer(gl.context->framebuffer(), gl.context->width(),
                                         gl.context->height());
        renderer().invalidateStateCache();
        setDesign(320, 240);
    }
    void TearDown() override {
        engine::Director::getInstance()->setRenderer(nullptr);
        engine::TextureCache::getInstance()->setCompletionQueue(nullptr);
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::TextureCache::getInstance()->removeAllTextures();
        EngineTest::TearDown();
    }

    engine::Renderer& renderer() { return SharedGL::get().renderer; }

    void setDesign(int w, int h) {
        width_ = w;
        height_ = h;
        auto* d = engine::Director::getInstance();
        d->setFrameSize(engine::Size(float(w), float(h)));
        d->setDesignResolutionSize(float(w), float(h), engine::ResolutionPolicy::None);
    }

    // One frame of `root` at the design size, read back.
    engine::Image render(engine::Node* root, engine::FrameStats* stats = nullptr) {
        return engine::renderToImage(renderer(), root, engine::Size(float(width_), float(height_)),
                                     width_, height_, stats);
    }

    int width_ = 0;
    int height_ = 0;
};

// The pixel at (x, y) counted from the bottom-left, as GL and the design space do.
inline engine::Color4B at(const engine::Image& image, int x, int y) {
    return image.pixel(x, image.height() - 1 - y);
}

inline ::testing::AssertionResult near(const engine::Color4B& got, const engine::Color4B& want,
                                       int tolerance = 2) {
    auto close = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b) &&
        close(got.a, want.a)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b) << "," << int(got.a)
           << ") want (" << int(want.r) << "," << int(want.g) << "," << int(want.b) << ","
           << int(want.a) << ")";
}

// A node that draws whatever the test asks, for driving the renderer inside a frame.
class DrawNode : public engine::Node {
public:
    using Fn = std::function<void(engine::Renderer&, const engine::RenderState&)>;
    static DrawNode* create(Fn fn) {
        return engine::createWith<DrawNode>([&](DrawNode* n) {
            n->fn_ = std::move(fn);
            return n->init();
        });
    }
    void draw(engine::Renderer& r, const engine::RenderState& s) override {
        if (fn_) fn_(r, s);
    }

private:
    Fn fn_;
};

const engine::Color4B kBlack(0, 0, 0, 255);
const engine::Color4B kWhite(255, 255, 255, 255);
const engine::Color4B kRed(255, 0, 0, 255);
const engine::Color4B kBlue(0, 0, 255, 255);
const engine::Color4B kTransparent(0, 0, 0, 0);

// A w × h picture of one premultiplied colour.
inline engine::Image solidImage(int w, int h, const engine::Color4B& c) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = c.r;
        px[i + 1] = c.g;
        px[i + 2] = c.b;
        px[i + 3] = c.a;
    }
    return engine::Image::fromPixels(w, h, std::move(px));
}

}  // namespace render_testing
