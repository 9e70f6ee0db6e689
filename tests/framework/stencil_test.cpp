// PlioStencil: the level bits, refusal past eight levels, and the stencil state brought back
// by end() and by an object that goes out of scope with its level open.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Classes/framework/PlioStencil.h"
#include "tests/framework/clip_fixture.h"

namespace {

class StencilTest : public clip_testing::GLSceneTest {
protected:
    void SetUp() override {
        GLSceneTest::SetUp();
        if (HasFatalFailure()) return;
        renderer().beginFrame(engine::Size(kWidth, kHeight), engine::Rect(0, 0, kWidth, kHeight));
    }
};

TEST_F(StencilTest, LevelsCarryTheirBitsAndStopAtEight) {
    const engine::StencilState before = renderer().stencilState();
    std::vector<std::unique_ptr<PlioStencil>> levels;
    for (int k = 0; k < PlioStencil::kMaxLevels; ++k) {
        levels.push_back(std::make_unique<PlioStencil>(renderer()));
        ASSERT_TRUE(levels.back()->begin_before_draw_mask()) << k;
        EXPECT_EQ(PlioStencil::g_currentLayer, k);
        EXPECT_EQ(levels.back()->getMaskBit(), 1 << k);
        EXPECT_EQ(levels.back()->getBitsBelow(), (1 << k) - 1);
        EXPECT_EQ(levels.back()->getBitsUpTo(), (2 << k) - 1);
        levels.back()->process_before_draw_child();
    }
    PlioStencil ninth(renderer());
    EXPECT_FALSE(ninth.begin_before_draw_mask());
    EXPECT_FALSE(ninth.isMaskSetUp());
    EXPECT_EQ(PlioStencil::g_currentLayer, 7);
    ninth.end();  // nothing to end
    EXPECT_EQ(renderer().stencilLevel(), 7);

    // Inner levels restore the state of the level around them.
    const engine::StencilState atSeven = renderer().stencilState();
    while (levels.size() > 1) {
        levels.pop_back();  // going out of scope ends the level
        EXPECT_EQ(PlioStencil::g_currentLayer, static_cast<int>(levels.size()) - 1);
    }
    EXPECT_TRUE(renderer().stencilState().enabled);
    levels.back()->end();
    EXPECT_EQ(PlioStencil::g_currentLayer, -1);
    EXPECT_TRUE(renderer().stencilState() == before);
    EXPECT_FALSE(atSeven == before);
}

}  // namespace
