// The host's layer drawn over the app's frame: a modal box with buttons a touch answers, and
// toasts; checked on the pixels a screenshot reads.
#include <gtest/gtest.h>

#include "Classes/bridge/HostClientProxy.h"
#include "Classes/bridge/MoxGameMsgBox.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Permissions.h"
#include "host/desktop/DesktopHost.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TestSupport.h"

namespace host_test {
namespace {

using engine::Color4B;

// A real frame is rendered and judged by its pixels. SetUp installs a host and runs a scene that
// is entirely red, so whatever is not pure red comes from the overlay. screen() advances the app
// by one frame, draws the host's layer over it and reads the result back. The tests open a box or
// a toast through the bridge classes, touch the screen, move the clock and look again. Pixel rows
// count from the bottom, touch rows from the top.
constexpr int kW = 480;
constexpr int kH = 270;

// Keeps the index of the button pressed; the user id is not checked here.
struct Answers : MoxGameMsgBoxHandler {
    std::vector<int> buttons;
    void onMoxGameMsgBoxResult(int32_t, int32_t button) override { buttons.push_back(button); }
};

// The bounds are wide so that shading does not matter, yet they keep out the other colours on the
// screen: dimmed red has too little blue, and the white panel too much red.
bool isButtonBlue(const Color4B& c) {
    return c.b > 150 && c.r < 110 && c.g > 60 && c.g < 160;
}

class OverlayTest : public testing_support::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        useScreen(kW, kH);
        config_.writableDir = dir_.path();
        host_ = std::make_unique<desktop_host::DesktopHost>(config_, &clock_);
        host_->install();
        // The app's frame: all red.
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(engine::LayerColor::create(Color4B(255, 0, 0, 255), kW, kH));
        // The renderer must be set before the scene's first frame is drawn by mainLoop.
        engine::Director::getInstance()->setRenderer(&renderer());
        engine::Director::getInstance()->runWithScene(scene);
    }
    void TearDown() override {
        // The host goes first, while the base fixture has not yet been torn down.
        host_.reset();
        // Drops the permissions instance this test used, so its state does not reach the next
        // test.
        engine::Permissions::resetInstance();
        GLTest::TearDown();
    }
    engine::Image screen() {
        // The order matters: the overlay has to be drawn after the app's frame, or the red layer
        // would cover it.
        engine::Director::getInstance()->mainLoop(1.f / 60.f);
        host_->drawOverlay(renderer(), kW, kH);
        return readScreen();
    }

    testing_support::TempDir dir_;
    // Moves only when advanced, so how long a toast lasts does not depend on the speed of the
    // machine.
    desktop_host::SimulatedClock clock_{1772323200.0};
    desktop_host::HostConfig config_;
    // Declared after clock_, to which it holds a pointer, so it is also destroyed before it.
    std::unique_ptr<desktop_host::DesktopHost> host_;
};

TEST_F(OverlayTest, ABoxDimsTheAppAndATouchOnItsButtonAnswersIt) {
    EXPECT_EQ(at(screen(), 5, 5), testing_support::kRed);  // Nothing open: the app alone.
    Answers answers;
    MoxGameMsgBox::sharedInstance()->show(&answers, 3, "Leave the app?", "Ask a grown-up.", "Yes",
                                          "No", nullptr);
    const engine::Image image = screen();
    // With the variable set, the picture is saved for a person to look at; the checks do not
    // depend on it.
    if (const char* out = getenv("NUMBAROO_OVERLAY_PNG")) image.savePng(out);
    const Color4B corner = at(image, 5, 5);
    EXPECT_LT(corner.r, 160) << "the app is dimmed under the box";
    // Dimmed but not black: the red of 255 must end up between 40 and 160.
    EXPECT_GT(corner.r, 40);
    // The app's red has no green in it, so a high green value here can only come from the panel.
    const Color4B middle = at(image, kW / 2, kH / 2 + 20);
    EXPECT_GT(middle.g, 200) << "a white panel in the middle";

    // Find the right-hand button as a person would: by its colour, right of the middle.
    int bx = -1, by = -1;
    // Searches the lower half upwards, starting 10 pixels right of the middle so that the left
    // button is passed over. The outer loop ends once bx is set.
    for (int y = 0; y < kH / 2 && bx < 0; ++y) {
        for (int x = kW / 2 + 10; x < kW; ++x) {
            if (isButtonBlue(at(image, x, y))) {
                // The first blue pixel lies on the button's edge; five pixels further in both
                // directions is inside it.
                bx = x + 5;
                by = y + 5;
                break;
            }
        }
    }
    ASSERT_GE(bx, 0) << "no button drawn";
    // Touches come from the top, as the window reports them.
    EXPECT_TRUE(host_->touch(0, float(bx), float(kH - by)));
    EXPECT_TRUE(host_->touch(2, float(bx), float(kH - by)));
    host_->update();
    // Index 1 is "No", the second label, so the right-hand button is the last one given.
    EXPECT_EQ(answers.buttons, std::vector<int>{1});
    EXPECT_EQ(at(screen(), 5, 5), testing_support::kRed);
    EXPECT_FALSE(host_->touch(0, 5, 5)) << "without a box touches are the app's";
}

TEST_F(OverlayTest, AToastShowsAtTheBottomUntilItsTimeIsUp) {
    HostClientProxy::sharedInstance()->sendMessageToHost("toast", "Press back again to leave");
    engine::Image image = screen();
    if (const char* out = getenv("NUMBAROO_TOAST_PNG")) image.savePng(out);
    // Row 45 counts from the bottom, in the middle of the width, where the toast lies.
    const Color4B toast = at(image, kW / 2, 45);
    EXPECT_LT(toast.r, 120) << "a dark toast over the red frame";
    EXPECT_EQ(at(image, kW / 2, kH / 2), testing_support::kRed);
    EXPECT_FALSE(host_->touch(0, kW / 2.f, kH - 30.f)) << "a toast takes no touches";
    // After three seconds the toast is over, and the same pixel must be the app's red again.
    clock_.advance(3.0);
    host_->update();
    EXPECT_EQ(at(screen(), kW / 2, 45), testing_support::kRed);
}

}  // namespace
}  // namespace host_test
