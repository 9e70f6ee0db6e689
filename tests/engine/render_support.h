// The engine's drawing tests: the shared GL fixture at a 320 × 240 design, colour comparison
// with a tolerance, a node that draws what the test asks, and one-colour pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "engine/image/Image.h"
#include "engine/nodes/Node.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Screenshot.h"
#include "tests/support/GLTestSupport.h"

namespace render_testing {

// The drawing fixture of the engine tests: a 320 × 240 design, frames rendered off-screen.
class RenderTest : public testing_support::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        setDesign(320, 240);
    }

    // One frame of `root` at the design size, read back.
    engine::Image render(engine::Node* root, engine::FrameStats* stats = nullptr) {
        return engine::renderToImage(renderer(), root, engine::Size(float(width_), float(height_)),
                                     width_, height_, stats);
    }
};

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

using testing_support::kBlack;
using testing_support::kBlue;
using testing_support::kRed;
using testing_support::kTransparent;
using testing_support::kWhite;
using testing_support::samePixels;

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
