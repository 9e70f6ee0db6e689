// The built page as drawn at 1366 × 768: the panels' corners at the page's two ends, a covered
// panel's gauge filled to a quarter, the same page with the renderer's regrouping on and off,
// and the titles after a language change.
#include "menu_fixture.h"

#include <algorithm>

#include "engine/renderer/Screenshot.h"

namespace {

using namespace menu_test;
using bridge::HostValue;

class PixelTest : public MenuTest {
protected:
    static constexpr float kScale = 1366.f / 1024.f;
    // A page point on the screen for the view's offset.
    static engine::Color4B pixel(const engine::Image& image, MainScene* scene, float x, float y) {
        const float offset = scene->getPageScrollView()->getContentOffset().y;
        return at(image, static_cast<int>(x * kScale), static_cast<int>(y * kScale + offset));
    }
    static bool near(const engine::Color4B& c, int r, int g, int b) {
        return std::abs(c.r - r) <= 6 && std::abs(c.g - g) <= 6 && std::abs(c.b - b) <= 6;
    }
    static std::string text(const engine::Color4B& c) {
        return strutil::format("%d,%d,%d", c.r, c.g, c.b);
    }
    engine::Image draw() {
        engine::Director* director = engine::Director::getInstance();
        director->setRenderer(&renderer());
        frames(1);
        director->setRenderer(nullptr);
        return readScreen();
    }
};

TEST_F(PixelTest, FirstAndLastPanelsSitAtTheirCornersInTheirTablesColours) {
    std::vector<int> all;
    for (int id = 1; id <= 16; ++id)
        all.push_back(id);
    sixteenAlbums(all);
    MainScene* scene = run();
    engine::Image top = draw();
    // Panel 0 (table 2, red): just inside its top-left corner, and the background beside it.
    EXPECT_TRUE(near(pixel(top, scene, 38.f + 200.f, 2471.f - 12.f), 0xff, 0x5a, 0x5f))
        << text(pixel(top, scene, 38.f + 200.f, 2471.f - 12.f));
    EXPECT_TRUE(near(pixel(top, scene, 30.f, 2471.f - 12.f), 0xdf, 0xf3, 0xff))
        << text(pixel(top, scene, 30.f, 2471.f - 12.f));
    if (const char* shot = std::getenv("MENU_SHOT")) top.savePng(shot);

    scene->getPageScrollView()->setContentOffset(scene->getPageScrollView()->maxContainerOffset());
    engine::Image bottom = draw();
    // Panel 15 (table 9, orange) at the bottom of the page.
    EXPECT_TRUE(near(pixel(bottom, scene, 522.f + 200.f, 322.f - 12.f), 0xff, 0x8a, 0x3d))
        << text(pixel(bottom, scene, 522.f + 200.f, 322.f - 12.f));
    EXPECT_TRUE(near(pixel(bottom, scene, 515.f, 322.f - 12.f), 0xdf, 0xf3, 0xff));
}

TEST_F(PixelTest, CoveredPanelShowsItsGaugeAtAQuarter) {
    sixteenAlbums({1});
    network(1);  // nothing starts on its own
    MainScene* scene = run();
    DataManager::shareInstance()->getAlbumData(2)->progress = 0.25f;
    scene->onAlbumDownloadState(2, 25, 100, MoxGameContentProxyHandler::DownloadState(1));
    engine::Image image = draw();
    // Panel 1's bar runs from x 91 to 371 of the panel at height 143; a quarter is 70 points.
    const float left = 522.f + 91.f;
    const float y = 2183.f + 143.f;
    const engine::Color4B filled = pixel(image, scene, left + 35.f, y);
    const engine::Color4B empty = pixel(image, scene, left + 200.f, y);
    EXPECT_GT(filled.g, filled.r + 60) << text(filled);
    EXPECT_LT(empty.g, empty.r + 20) << text(empty);
    // The covered panel is darkened; the downloaded one beside it is not.
    EXPECT_LT(pixel(image, scene, 522.f + 300.f, 2471.f - 12.f).r, 0x90);
}

TEST_F(PixelTest, BatchesRegroupedAndCutOnTheCpuDrawTheSamePage) {
    // Every panel covered, with its gauge, indicator and drifting background, at the top and in
    // the middle of the page. Regrouping batches must change draw calls and no pixel; cutting
    // quads to the clip layers on the CPU interpolates their texture coordinates from new
    // corners, which may move a filtered texel's rounding by one level here and there.
    sixteenAlbums({});
    network(1);
    MainScene* scene = run();
    for (int id = 1; id <= 16; ++id) {
        DataManager::shareInstance()->getAlbumData(id)->progress = 0.25f;
        scene->onAlbumDownloadState(id, 25, 100, MoxGameContentProxyHandler::DownloadState(1));
    }
    frames(7);
    auto capture = [&](bool reorder, bool soft, engine::FrameStats* stats) {
        renderer().setReorderingEnabled(reorder);
        renderer().setSoftScissorEnabled(soft);
        return engine::captureRunningScene(renderer(), stats);
    };
    PlioScrollView* view = scene->getPageScrollView();
    for (float share : {0.f, 0.5f}) {
        view->setContentOffset(engine::Vec2(0.f, view->minContainerOffset().y * (1.f - share)));
        frames(1);
        engine::FrameStats inOrder, regrouped, cut;
        const engine::Image expected = capture(false, false, &inOrder);
        EXPECT_TRUE(testing_support::samePixels(capture(true, false, &regrouped), expected))
            << share;
        const engine::Image image = capture(true, true, &cut);
        int differing = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const engine::Color4B a = image.pixel(x, y);
                const engine::Color4B b = expected.pixel(x, y);
                const int most = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g),
                                           std::abs(a.b - b.b), std::abs(a.a - b.a)});
                EXPECT_LE(most, 1) << x << "," << y << " at " << share;
                differing += most > 0;
            }
        }
        EXPECT_LT(differing, image.width() * image.height() / 10000) << share;
        EXPECT_LT(regrouped.drawCalls, inOrder.drawCalls) << share;
        EXPECT_LT(cut.drawCalls * 3, inOrder.drawCalls * 2) << share;
        EXPECT_EQ(cut.flushesFor(engine::FlushReason::StateChange), 0u) << share;
    }
}

TEST_F(PixelTest, TitlesChangeWithTheDisplayLanguage) {
    sixteenAlbums({1, 2});
    host_.properties["custom_locale"] = HostValue::ofText("en");
    MainScene* scene = run();
    auto titleSum = [&](const engine::Image& image) {
        long sum = 0;
        for (float x = 38.f + 140.f; x < 38.f + 280.f; x += 3.f) {
            for (float y = 2471.f - 120.f; y < 2471.f - 20.f; y += 3.f) {
                const engine::Color4B c = pixel(image, scene, x, y);
                sum += c.r + 3 * c.g + 7 * c.b;
            }
        }
        return sum;
    };
    const long english = titleSum(draw());
    scene->onClickSettingsBtn(nullptr);
    scene->onClickLocaleBtn(PlioUtil::findFirstChildByTag(scene->getSettingsPopup(), "btn_ko"));
    LocalUtil::hidePopup();
    frames(30);
    const long korean = titleSum(draw());
    EXPECT_NE(english, korean);
}

}  // namespace
