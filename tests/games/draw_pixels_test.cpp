// Ink of the tracing game, read back: it lies only on the step picture and only under the
// brush at the path points that were traced, and the finished line stays on the screen.
#include "tests/games/draw_fixture.h"

#include <cmath>

#include "engine/image/Image.h"

namespace draw_test {
namespace {

// Half the brush picture: ink never reaches farther from a stamped point (plus the edge).
constexpr float kBrushReach = 26.f;

TEST_F(DrawGameTest, InkLiesOnlyOnTheStepPictureUnderTheBrush) {
    Game_Draw* game = start(3);
    ASSERT_NE(game, nullptr);
    const std::deque<Vec2> path = game->getDrawInfos()[0].points;
    ASSERT_GT(path.size(), 60u);
    // Half the first line of the star, and a wander off it that must leave no ink.
    press(path[0]);
    for (size_t i = 1; i <= 30; ++i)
        move(path[i]);
    move(path[30] + Vec2(0, 60));
    move(path[30] + Vec2(60, 60));
    release(path[30] + Vec2(60, 60));
    const size_t stamped = path.size() - game->getCurrentPath().size();
    ASSERT_GT(stamped, 20u);
    ASSERT_LT(stamped, 40u);

    const engine::Image ink = game->getCanvasTexture()->newImage();
    const engine::Image mask = game->getMaskTexture()->newImage();
    ASSERT_EQ(ink.width(), 540);
    ASSERT_EQ(mask.width(), 540);
    const Vec2 centre = game->getDrumCentre();
    size_t inked = 0;
    for (int y = 0; y < ink.height(); ++y) {
        for (int x = 0; x < ink.width(); ++x) {
            const engine::Color4B c = at(ink, x, y);
            if (c.a == 0) continue;
            ++inked;
            ASSERT_GT(at(mask, x, y).a, 0) << "ink off the step picture at " << x << "," << y;
            const Vec2 pixel(float(x) + 0.5f, float(y) + 0.5f);
            float nearest = 1e9f;
            for (size_t i = 0; i < stamped; ++i)
                nearest = std::min(nearest, pixel.distance(path[i] + centre));
            ASSERT_LE(nearest, kBrushReach) << "ink beyond the brush at " << x << "," << y;
        }
    }
    // Under every stamp the line shows in its own colour, fully.
    for (size_t i = 0; i < stamped; ++i) {
        const Vec2 p = path[i] + centre;
        const engine::Color4B c = at(ink, int(p.x), int(p.y));
        const engine::Color4B m = at(mask, int(p.x), int(p.y));
        EXPECT_EQ(c.a, 255) << i;
        EXPECT_NEAR(c.r, m.r, 2) << i;
        EXPECT_NEAR(c.g, m.g, 2) << i;
        EXPECT_NEAR(c.b, m.b, 2) << i;
    }
    EXPECT_GT(inked, stamped * 100);
    // Nothing beyond the traced half: the line's far end is still bare.
    const Vec2 end = path.back() + centre;
    EXPECT_EQ(at(ink, int(end.x), int(end.y)).a, 0);
    EXPECT_GT(at(mask, int(end.x), int(end.y)).a, 200);
}

TEST_F(DrawGameTest, AFinishedLineStaysOnScreenAndTheInkStartsAgain) {
    Game_Draw* game = start(3);
    ASSERT_NE(game, nullptr);
    const std::deque<Vec2> path = game->getDrawInfos()[0].points;
    press(path[0]);
    for (size_t i = 1; i < path.size() && game->getSegmentIndex() == 0; ++i)
        move(path[i]);
    release(path.back());
    ASSERT_EQ(game->getSegmentIndex(), 1);

    const engine::Image ink = game->getCanvasTexture()->newImage();
    for (int y = 0; y < ink.height(); y += 3) {
        for (int x = 0; x < ink.width(); x += 3)
            ASSERT_EQ(at(ink, x, y).a, 0) << x << "," << y;
    }
    // On screen the middle of the first line shows the step picture, not the drum's face.
    engine::Node* step = PlioUtil::findFirstChildByTag(game->getNumbersShown(), "step1");
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->isVisible());
    const Vec2 middle = game->getDrawNode()->convertToWorldSpace(path[path.size() / 2]);
    const engine::Color4B line = at(draw(), int(middle.x), int(middle.y));
    step->setVisible(false);
    const engine::Color4B bare = at(draw(), int(middle.x), int(middle.y));
    EXPECT_NE(line, bare);
    EXPECT_EQ(line.a, 255);
}

}  // namespace
}  // namespace draw_test
