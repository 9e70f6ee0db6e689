// The camera preview on the pixels: drawn under the app's scene in the rectangle of initCamera,
// the same picture a capture takes, turned by switchFace, gone after endCamera.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Classes/bridge/CameraProxy.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Permissions.h"
#include "host/desktop/CameraPicture.h"
#include "host/desktop/DesktopHost.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TestSupport.h"

namespace host_test {
namespace {

constexpr int kW = 480;
constexpr int kH = 270;
// The middle square, as the capture scene asks for it.
constexpr int kLeft = (kW - kH) / 2;

class CameraPreviewTest : public testing_support::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        useScreen(kW, kH);
        config_.writableDir = dir_.path();
        config_.screenWidth = kW;
        config_.screenHeight = kH;
        host_ = std::make_unique<desktop_host::DesktopHost>(config_, &clock_);
        host_->install();
        // The app's frame: red side bars, nothing over the middle square.
        engine::Scene* scene = engine::Scene::create();
        auto* left = engine::LayerColor::create(engine::Color4B(255, 0, 0, 255), kLeft, kH);
        auto* right = engine::LayerColor::create(engine::Color4B(255, 0, 0, 255), kLeft, kH);
        right->setPosition(engine::Vec2(float(kW - kLeft), 0.f));
        scene->addChild(left);
        scene->addChild(right);
        engine::Director::getInstance()->setRenderer(&renderer());
        engine::Director::getInstance()->runWithScene(scene);
    }
    void TearDown() override {
        host_.reset();
        engine::Permissions::resetInstance();
        GLTest::TearDown();
    }
    engine::Image screen() {
        host_->update();
        engine::Director::getInstance()->mainLoop(1.f / 60.f);
        return readScreen();
    }
    // Mean difference per channel between the screen's middle square and a picture of it.
    static double difference(const engine::Image& shot, const engine::Image& picture) {
        double sum = 0;
        int n = 0;
        for (int y = 4; y < kH - 4; y += 3) {
            for (int x = 4; x < kH - 4; x += 3) {
                const auto a = shot.pixel(kLeft + x, y), b = picture.pixel(x, y);
                sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
                n += 3;
            }
        }
        return sum / n;
    }

    testing_support::TempDir dir_;
    desktop_host::SimulatedClock clock_{1772323200.0};
    desktop_host::HostConfig config_;
    std::unique_ptr<desktop_host::DesktopHost> host_;
};

TEST_F(CameraPreviewTest, ThePreviewLiesUnderTheSceneInItsRectangle) {
    CameraProxyInitParam p;
    p.left = float(kLeft) / kW;
    p.width = float(kH) / kW;
    CameraProxy::sharedInstance()->initCamera(p);
    CameraProxy::sharedInstance()->startCamera();
    // A moment later the face has strolled off the middle, so left and right differ.
    clock_.advance(1.5);
    const engine::Image shot = screen();
    if (const char* out = getenv("NUMBAROO_CAMERA_PNG")) shot.savePng(out);
    // The app's bars are drawn over the preview.
    EXPECT_EQ(at(shot, 5, 5), testing_support::kRed);
    EXPECT_EQ(at(shot, kW - 5, kH - 5), testing_support::kRed);

    // The middle shows the generated scene of that moment, as a capture takes it.
    desktop_host::CameraFrame frame;
    desktop_host::drawGeneratedScene(1.5, &frame);
    const engine::Image plain = desktop_host::previewPicture(frame, kH, kH, false);
    const engine::Image turned = desktop_host::previewPicture(frame, kH, kH, true);
    EXPECT_LT(difference(shot, plain), 6.0);
    EXPECT_GT(difference(shot, turned), 12.0);

    CameraProxy::sharedInstance()->switchFace();
    const engine::Image mirrored = screen();
    EXPECT_LT(difference(mirrored, turned), 6.0);

    CameraProxy::sharedInstance()->endCamera();
    const engine::Image after = screen();
    const auto middle = at(after, kW / 2, kH / 2);
    EXPECT_EQ(std::make_tuple(middle.r, middle.g, middle.b), std::make_tuple(0, 0, 0));
}

}  // namespace
}  // namespace host_test
