// The capture screen's frames while a photo is saved (decode, thumbnail, framed photo, both
// files written on workers) beside its frames with nothing saving, in the same run: the
// longest frame of a save should stay under twice the median frame. Headless on Mesa.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/bridge/CameraProxy.h"
#include "Classes/camera/CameraCaptureScene.h"
#include "Classes/framework/PlioLocalizedString.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/image/Image.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLContext.h"
#include "engine/platform/Permissions.h"
#include "engine/renderer/GL.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCache.h"
#include "tools/assets/AssetRoot.h"

namespace {

constexpr int kWidth = 1366;
constexpr int kHeight = 768;
std::string g_assetRoot;

double frameMs(engine::Director* director) {
    const auto start = std::chrono::steady_clock::now();
    director->mainLoop(1.f / 60.f);
    // Mesa queues the draws: a frame is done when the GPU side has run it.
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A photo of the size the host's camera takes in the middle square of a 768-point screen.
std::string writePhoto(const std::string& folder) {
    const int side = 768;
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            uint8_t* p = &pixels[(size_t(y) * side + x) * 4];
            p[0] = uint8_t(x / 3);
            p[1] = uint8_t(y / 3);
            p[2] = uint8_t((x + y) / 6);
            p[3] = 255;
        }
    }
    const std::string path = folder + "bench_photo.jpg";
    engine::Image::fromPixels(side, side, pixels, false).saveToFile(path);
    return path;
}

void BM_CaptureFramesWhileSaving(benchmark::State& state) {
    auto context = engine::HeadlessGLContext::create(kWidth, kHeight);
    engine::Renderer renderer;
    if (!context || !renderer.init()) {
        state.SkipWithError("no headless GLES 2 context");
        return;
    }
    renderer.makeActive();
    renderer.setDefaultFramebuffer(context->framebuffer(), kWidth, kHeight);
    renderer.setBatchingEnabled(true);
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setFrameSize(engine::Size(kWidth, kHeight));
    director->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::None);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setResourceRoot(g_assetRoot + "/");
    std::string pattern =
        (std::filesystem::temp_directory_path() / "numbaroo-camera-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder(pattern);
    files->setWritablePath(folder.string() + "/");
    PlioLocalizedString::sharedInstance()->loadXml("strings/strings.xml", "en");
    // Without a platform behind them the questions are granted through the engine's queue.
    engine::Permissions::getInstance()->setTaskQueue(&director->getTaskQueue());
    const std::string photo = writePhoto(files->getWritablePath());

    std::vector<double> idle;
    std::vector<double> saving;
    std::vector<double> frozen;
    double worstRatio = 0.0;
    double worstFrozenRatio = 0.0;
    for (auto _ : state) {
        engine::PoolScope pool;
        CameraCaptureScene* scene = CameraCaptureScene::create(3);
        director->runWithScene(scene);
        director->setRenderer(&renderer);
        for (int i = 0; i < 10; ++i)
            director->mainLoop(1.f / 60.f);
        std::vector<double> quiet;
        for (int i = 0; i < 60; ++i)
            quiet.push_back(frameMs(director));

        scene->onClickCaptureBtn(nullptr);
        CameraProxy::sharedInstance()->deliverState(CameraCaptureScene::kCameraStateShutter);
        CameraProxy::sharedInstance()->deliverCaptureComplete("", true, photo);
        std::vector<double> busy;
        for (int i = 0; i < 6000 && scene->isBusy(); ++i)
            busy.push_back(frameMs(director));
        if (scene->isBusy()) {
            state.SkipWithError("the save did not end");
            break;
        }
        if (std::getenv("CAMERA_BENCH_FRAMES")) {
            for (double ms : busy)
                std::fprintf(stderr, "%.2f ", ms);
            std::fprintf(stderr, "\n");
        }
        // The screen once the save is done: the frozen photo (one more square of the photo's
        // size for the rasterizer each frame) and the share menu.
        std::vector<double> still;
        for (int i = 0; i < 60; ++i)
            still.push_back(frameMs(director));
        if (std::getenv("CAMERA_BENCH_FRAMES")) {
            std::fprintf(stderr, "quiet max %.2f med %.2f  still max %.2f med %.2f\n",
                         *std::max_element(quiet.begin(), quiet.end()), median(quiet),
                         *std::max_element(still.begin(), still.end()), median(still));
        }
        const double quietMedian = median(quiet);
        const double stillMedian = median(still);
        const double longest = busy.empty() ? 0.0 : *std::max_element(busy.begin(), busy.end());
        if (quietMedian > 0.0) worstRatio = std::max(worstRatio, longest / quietMedian);
        if (stillMedian > 0.0) worstFrozenRatio = std::max(worstFrozenRatio, longest / stillMedian);
        frozen.insert(frozen.end(), still.begin(), still.end());
        idle.insert(idle.end(), quiet.begin(), quiet.end());
        saving.insert(saving.end(), busy.begin(), busy.end());
        director->setRenderer(nullptr);
        director->reset();
        engine::TextureCache::getInstance()->removeAllTextures();
    }
    state.counters["median_frame_ms"] = median(idle);
    state.counters["save_median_ms"] = median(saving);
    state.counters["frozen_median_ms"] = median(frozen);
    state.counters["save_max_ms"] =
        saving.empty() ? 0.0 : *std::max_element(saving.begin(), saving.end());
    state.counters["save_frames"] =
        state.iterations() > 0 ? double(saving.size()) / double(state.iterations()) : 0.0;
    // Target: under 2 (no frame of a save above twice the median frame).
    state.counters["max_over_median"] = worstRatio;
    // The same against the frames that draw what the save's frames draw, the frozen photo.
    state.counters["max_over_frozen_median"] = worstFrozenRatio;
    // What the frame would carry if the framed photo were written on the engine thread.
    engine::Image framed;
    if (framed.loadFile(CameraCaptureScene::savedPhotoDirectory() + "/" +
                        CameraCaptureScene::kMergedFileName)) {
        const auto start = std::chrono::steady_clock::now();
        framed.saveToFile(files->getWritablePath() + "inline_save.jpg");
        state.counters["inline_save_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

BENCHMARK(BM_CaptureFramesWhileSaving)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    g_assetRoot = assetgen::findAssetRoot(argv[0]);
    engine::setLogLevel(engine::LogLevel::Silent);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
