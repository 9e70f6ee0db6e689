// The camera's tests: a host that keeps properties, a permission backend that holds questions
// until the test answers them, a writable folder of its own, and the capture flow's steps.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <thread>

#include "Classes/camera/CameraAlbumScene.h"
#include "Classes/camera/CameraCaptureScene.h"
#include "engine/director/Director.h"
#include "engine/image/Image.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Permissions.h"
#include "engine/renderer/TextureCache.h"
#include "tests/content/content_fixture.h"
#include "tests/support/ScreenTest.h"
#include "tests/support/TestSupport.h"

#if defined(__SANITIZE_THREAD__)
#define CAMERA_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CAMERA_TEST_UNDER_TSAN 1
#endif
#endif

namespace camera_test {

#ifdef CAMERA_TEST_UNDER_TSAN
// Mesa's rasterizer threads are not built for ThreadSanitizer, which then takes their own
// locking for races; under it the rasterizer draws on the calling thread. Set before the first
// test makes the process's GL context.
inline const bool kRasterizerOnCallingThread = setenv("LP_NUM_THREADS", "0", 0) == 0;
#endif

using bridge::HostValue;
using content_test::ContentHost;

// Permission questions wait here until the test answers them.
class HeldPermissions : public engine::PermissionBackend {
public:
    void requestPermission(const engine::PermissionRequest& request) override {
        asked.push_back(request);
    }
    std::vector<engine::PermissionRequest> asked;
};

class CameraTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        engine::FileUtils::getInstance()->setWritablePath(writable_.path());
        engine::Permissions::resetInstance();
        engine::Permissions::getInstance()->setTaskQueue(
            &engine::Director::getInstance()->getTaskQueue());
        engine::Permissions::getInstance()->setBackend(&permissions_);
        CameraAlbumScene::g_iCurrentSelectIndex = -1;
        CameraCaptureScene::storagePermissionRequests = 0;
        CameraCaptureScene::accessDeniedNotices = 0;
    }
    void TearDown() override {
        engine::Director::getInstance()->setRenderer(nullptr);
        engine::Director::getInstance()->reset();
        kept_ = nullptr;
        engine::TextureCache::getInstance()->waitForWorkerIdle();
        engine::Permissions::resetInstance();
        ScreenTest::TearDown();
    }

    // Frames draw from now on (they only run their updates otherwise).
    void drawFrames(bool on) {
        engine::Director::getInstance()->setRenderer(on ? &renderer() : nullptr);
    }
    void answerPermission(bool granted) {
        ASSERT_FALSE(permissions_.asked.empty());
        engine::Permissions::getInstance()->answer(permissions_.asked.back().requestId, granted);
        frames(1);
    }

    // A photo file of one colour, as the host's camera writes it.
    std::string photo(int width, int height, engine::Color4B color,
                      const std::string& name = "photo.jpg") {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < width * height; ++i)
            pixels.insert(pixels.end(), {color.r, color.g, color.b, 255});
        const std::string path = writable_.path() + name;
        EXPECT_TRUE(engine::Image::fromPixels(width, height, pixels, false).saveToFile(path));
        return path;
    }

    // Frames run until the condition holds: the texture decode and the saves happen on
    // worker threads. Bounded, so a broken hand-off fails instead of hanging.
    template <class Condition>
    bool framesUntil(Condition condition, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (condition()) return true;
            engine::TextureCache::getInstance()->waitForWorkerIdle();
            frames(1);
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return condition();
    }

    // A capture scene of the frame, on stage with its camera started.
    CameraCaptureScene* runCapture(int frame) {
        CameraCaptureScene* scene = CameraCaptureScene::create(frame);
        EXPECT_NE(scene, nullptr);
        // Kept, so a test may still ask a scene that a failure has already replaced.
        kept_ = scene;
        engine::Director::getInstance()->runWithScene(scene);
        frames(2);
        return scene;
    }
    // Shutter to the storage question: the photo is taken, frozen and its thumbnail saved.
    bool shootUntilStorageQuestion(CameraCaptureScene* scene, const std::string& file) {
        const size_t asked = permissions_.asked.size();
        scene->onClickCaptureBtn(nullptr);
        host_.nativeNotifyOnCameraProxyState(CameraCaptureScene::kCameraStateShutter);
        host_.nativeNotifyOnCameraProxyCaptureComplete("", true, file);
        return framesUntil([&] { return permissions_.asked.size() > asked; });
    }
    // The whole flow to the share menu, storage granted.
    bool shootAndSave(CameraCaptureScene* scene, const std::string& file) {
        if (!shootUntilStorageQuestion(scene, file)) return false;
        answerPermission(true);
        return framesUntil([&] { return !scene->isBusy(); });
    }

    std::vector<std::string> boxMessages() const { return host_.boxes(); }
    size_t callCount(const std::string& name) const { return host_.callsTo(name).size(); }

    engine::RefPtr<engine::Scene> kept_;
    testing_support::TempDir writable_;
    HeldPermissions permissions_;
};

}  // namespace camera_test
