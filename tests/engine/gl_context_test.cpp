// GL contexts and owners: the headless screen's sizes, no window without a display, and the
// move-only GL name owners.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/platform/GLContext.h"
#include "engine/renderer/GLObjects.h"
#include "render_support.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace engine;
using namespace render_testing;

TEST_F(RenderTest, HeadlessScreenResizesAndRefusesBadSizes) {
    HeadlessGLContext& ctx = context();
    testing_support::LogCapture log;
    EXPECT_FALSE(ctx.resize(0, 10));
    EXPECT_EQ(ctx.width(), 64);  // unchanged after a refusal
    ASSERT_TRUE(ctx.resize(96, 48));
    EXPECT_EQ(ctx.width(), 96);
    EXPECT_NE(ctx.framebuffer(), 0u);
    EXPECT_TRUE(ctx.resize(64, 64));
    EXPECT_STREQ(ctx.kind(), "headless");
    EXPECT_GE(GLCaps::current().maxTextureSize, 2048);
}

TEST(GLContext, NoWindowWithoutADisplay) {
    // The environment belongs to the whole process, so both variables are put back at the end for
    // the tests that run after this one. had tells an unset variable from one set to an empty
    // value.
    const char* keep[] = {"DISPLAY", "WAYLAND_DISPLAY"};
    std::string saved[2];
    bool had[2];
    for (int i = 0; i < 2; ++i) {
        const char* v = std::getenv(keep[i]);
        had[i] = v != nullptr;
        // The value is copied before unsetenv, because the pointer from getenv may not outlive a
        // change to the environment.
        if (v) saved[i] = v;
        unsetenv(keep[i]);
    }
    EXPECT_FALSE(SdlGLWindow::displayAvailable());
    EXPECT_EQ(SdlGLWindow::create("test", 32, 32), nullptr);
    for (int i = 0; i < 2; ++i)
        if (had[i]) setenv(keep[i], saved[i].c_str(), 1);
}

TEST_F(RenderTest, GLNameOwnersMoveAndDeleteOnce) {
    GLTexture a = makeGLTexture();
    const GLuint name = a.get();
    ASSERT_NE(name, 0u);
    // The move has to leave a at name 0; otherwise a and b would both delete the same texture.
    GLTexture b(std::move(a));
    EXPECT_EQ(a.get(), 0u);
    EXPECT_EQ(b.get(), name);
    GLTexture c;
    c = std::move(b);
    EXPECT_EQ(c.get(), name);
    // release hands the name over without deleting it, so the test deletes the texture itself at
    // the end.
    GLuint released = c.release();
    EXPECT_EQ(released, name);
    EXPECT_FALSE(c);
    glDeleteTextures(1, &released);
}

}  // namespace
