// How long the app takes from the host's renderer hook to its first drawn frames, headless: the
// launch sequence, the string table and the intro scene, then the cover's frame (the desktop
// host's player fails at once, so the cover follows on the next frame). The anchor is the same
// frame loop drawing one empty scene: what any start costs before the app does anything.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Classes/app/GameApplication.h"
#include "Classes/app/LocalUtil.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLContext.h"
#include "engine/renderer/GL.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCache.h"
#include "host/desktop/DesktopHost.h"

namespace {

constexpr int kWidth = 1366;
constexpr int kHeight = 768;

struct Folder {
    Folder() {
        std::error_code ec;
        std::string pattern =
            (std::filesystem::temp_directory_path(ec) / "numbaroo-bench-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~Folder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// One headless screen for the whole program, as a device has one surface.
struct Screen {
    Screen() : context(engine::HeadlessGLContext::create(kWidth, kHeight)) {
        if (!context || !renderer.init()) return;
        renderer.makeActive();
        renderer.setDefaultFramebuffer(context->framebuffer(), kWidth, kHeight);
        engine::FileUtils::getInstance()->setResourceRoot(NUMBAROO_BENCH_ASSET_ROOT);
        ok = true;
    }
    std::unique_ptr<engine::HeadlessGLContext> context;
    engine::Renderer renderer;
    bool ok = false;
};

Screen& screen() {
    static Screen s;
    return s;
}

// Back to a process that has not started: no application, no scenes, cold caches.
void coldStart() {
    app::shutdown();
    engine::Director::getInstance()->reset();
    LocalUtil::resetState();
    engine::TextureCache::getInstance()->removeAllTextures();
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
}

void BM_HookToFirstFrame(benchmark::State& state) {
    engine::setLogLevel(engine::LogLevel::Error);
    if (!screen().ok) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Folder folder;
    desktop_host::HostConfig config;
    config.writableDir = folder.path;
    desktop_host::SimulatedClock clock(1767225600.0);
    desktop_host::DesktopHost host(config, &clock);
    host.install();
    const int frames = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        coldStart();
        state.ResumeTiming();
        engine::PoolScope pool;
        app::setPlatformRenderer(&screen().renderer);
        app::nativeInit(kWidth, kHeight, "{}");
        for (int i = 0; i < frames; ++i) {
            host.update();
            engine::Director::getInstance()->mainLoop(1.f / 60.f);
        }
        glFinish();
    }
    coldStart();
    app::setPlatformRenderer(nullptr);
}
// 1: the intro's first frame; 3: the cover drawn after the movie's report.
BENCHMARK(BM_HookToFirstFrame)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_EmptySceneFirstFrame(benchmark::State& state) {
    engine::setLogLevel(engine::LogLevel::Error);
    if (!screen().ok) {
        state.SkipWithError("no headless GL context");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        coldStart();
        state.ResumeTiming();
        engine::PoolScope pool;
        engine::Director* director = engine::Director::getInstance();
        director->setFrameSize(engine::Size(kWidth, kHeight));
        director->setRenderer(&screen().renderer);
        director->runWithScene(engine::Scene::create());
        director->mainLoop(1.f / 60.f);
        glFinish();
    }
    coldStart();
}
BENCHMARK(BM_EmptySceneFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
