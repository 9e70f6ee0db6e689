// The capture screen's frames while a photo is saved (decode, thumbnail, framed photo, both
// files written on workers) beside the same screen's frames before the shutter and once the
// photo stands frozen, in the same run: no frame of a save should take twice the median frame
// of the screen it is drawn on. Headless on Mesa.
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
#include "engine/nodes/LayerColor.h"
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

double longest(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// How many frames took more than twice the reference.
size_t overTwice(const std::vector<double>& frames, double reference) {
    return size_t(std::count_if(frames.begin(), frames.end(),
                                [reference](double ms) { return ms > 2.0 * reference; }));
}

void print(const char* name, const std::vector<double>& frames) {
    std::fprintf(stderr, "%s:", name);
    for (double ms : frames)
        std::fprintf(stderr, " %.1f", ms);
    std::fprintf(stderr, "\n");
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

    const bool printFrames = std::getenv("CAMERA_BENCH_FRAMES") != nullptr;
    std::vector<double> idle;
    std::vector<double> saving;
    std::vector<double> frozen;
    std::vector<double> idleRatios;
    std::vector<double> frozenRatios;
    size_t idleOver = 0, frozenOver = 0, savingOverIdle = 0, savingOverFrozen = 0;
    for (auto _ : state) {
        engine::PoolScope pool;
        CameraCaptureScene* scene = CameraCaptureScene::create(3);
        director->runWithScene(scene);
        director->setRenderer(&renderer);
        // Warm-up, each frame finished: the first timed frame must not wait for these.
        for (int i = 0; i < 10; ++i)
            frameMs(director);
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
        // The screen as it stays once the save is done and the shutter's flash is over: the
        // frozen photo (part of it, more than the empty square before) and the share menu.
        for (int i = 0; i < 600 && scene->getFlashLayer()->getNumberOfRunningActions() > 0; ++i)
            frameMs(director);
        std::vector<double> still;
        for (int i = 0; i < 60; ++i)
            still.push_back(frameMs(director));

        const double quietMedian = median(quiet);
        const double stillMedian = median(still);
        const double worst = longest(busy);
        if (quietMedian > 0.0) idleRatios.push_back(worst / quietMedian);
        if (stillMedian > 0.0) frozenRatios.push_back(worst / stillMedian);
        idleOver += overTwice(quiet, quietMedian);
        frozenOver += overTwice(still, stillMedian);
        savingOverIdle += overTwice(busy, quietMedian);
        savingOverFrozen += overTwice(busy, stillMedian);
        if (printFrames) {
            print("preview", quiet);
            print("save", busy);
            print("frozen", still);
            std::fprintf(stderr,
                         "medians: preview %.2f frozen %.2f; longest save frame %.2f: %.2f x "
                         "preview, %.2f x frozen\n",
                         quietMedian, stillMedian, worst, worst / quietMedian, worst / stillMedian);
        }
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
    state.counters["save_max_ms"] = longest(saving);
    state.counters["save_frames"] =
        state.iterations() > 0 ? double(saving.size()) / double(state.iterations()) : 0.0;
    // Each save's longest frame over the median of the same run's preview screen (the square
    // empty under the frame) and of its frozen screen; the worst save and the middle one.
    // Target: under 2.
    state.counters["max_over_median"] = longest(idleRatios);
    state.counters["max_over_median_mid"] = median(idleRatios);
    state.counters["max_over_frozen_median"] = longest(frozenRatios);
    state.counters["max_over_frozen_median_mid"] = median(frozenRatios);
    // Frames above twice their reference median: in the save, and in the resting screens
    // themselves (what the machine alone does: the rasterizer's two threads on two busy cores
    // now and then draw a frame on one).
    state.counters["save_frames_over_2x_preview"] = double(savingOverIdle);
    state.counters["save_frames_over_2x_frozen"] = double(savingOverFrozen);
    state.counters["preview_frames_over_2x"] = double(idleOver);
    state.counters["frozen_frames_over_2x"] = double(frozenOver);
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

BENCHMARK(BM_CaptureFramesWhileSaving)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // One rasterizer thread unless told otherwise: with several, a thread preempted on a
    // shared machine doubles a frame whatever it draws (2 to 4 % of the resting screens'
    // frames), which would hide what the save itself adds. Set before the GL context exists.
    setenv("LP_NUM_THREADS", "1", 0);
    g_assetRoot = assetgen::findAssetRoot(argv[0]);
    engine::setLogLevel(engine::LogLevel::Silent);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
