// The fixture of every test that draws: one headless GL context and renderer for the whole
// process (contexts are slow to make), and clean director, caches and renderer state per test.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "engine/base/AutoreleasePool.h"
#include "engine/image/Image.h"
#include "engine/math/Geometry.h"
#include "engine/platform/GLContext.h"
#include "engine/renderer/Renderer.h"

namespace testing_support {

class GLTest : public ::testing::Test {
protected:
    // Makes the shared context current and its renderer active (batching on, no cached GL
    // state), on a 64 × 64 screen that is also the frame and design size.
    void SetUp() override;
    // Ends an open frame, resets the director, empties the pool and the texture and
    // sprite-frame caches.
    void TearDown() override;

    static engine::HeadlessGLContext& context();
    static engine::Renderer& renderer();

    // The frame and the design resolution (policy None), both w × h.
    void setDesign(int w, int h);
    // A headless screen of w × h as the renderer's default framebuffer, and the same design.
    void useScreen(int w, int h);
    // The whole screen, read back.
    engine::Image readScreen();
    // Runs frames of a fixed dt.
    void frames(int count, float dt = 1.f / 60.f);

    // The pixel at (x, y) counted from the bottom-left, as GL and the design space do.
    static engine::Color4B at(const engine::Image& image, int x, int y) {
        return image.pixel(x, image.height() - 1 - y);
    }

    engine::AutoreleasePool pool_;
    int width_ = 0;  // the design size
    int height_ = 0;
};

// Both pictures the same size and equal in every pixel; else where they first differ.
inline ::testing::AssertionResult samePixels(const engine::Image& a, const engine::Image& b) {
    if (a.width() != b.width() || a.height() != b.height())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return ::testing::AssertionFailure()
                       << "first difference at (" << x << ", " << y << " from the top)";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

inline const engine::Color4B kBlack(0, 0, 0, 255);
inline const engine::Color4B kWhite(255, 255, 255, 255);
inline const engine::Color4B kRed(255, 0, 0, 255);
inline const engine::Color4B kGreen(0, 255, 0, 255);
inline const engine::Color4B kBlue(0, 0, 255, 255);
inline const engine::Color4B kTransparent(0, 0, 0, 0);

}  // namespace testing_support

// Colours print as r,g,b,a in failures.
namespace engine {
inline void PrintTo(const Color4B& c, std::ostream* os) {
    *os << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a);
}
}  // namespace engine
