// One frame of the main menu at 1366 × 768 with every panel animating (badges, background
// drift, download indicators): the CPU time of update alone, of update, visit and batching with
// nothing sent to GL, and of the whole frame, with the draw calls per frame and the batch breaks
// by reason, with the renderer's regrouping off, in part and on. Headless on Mesa.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "Classes/content/DataManager.h"
#include "Classes/framework/PlioLocalizedString.h"
#include "Classes/menu/MainScene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLContext.h"
#include "engine/renderer/Renderer.h"
#include "tools/assets/AssetRoot.h"

namespace {

constexpr int kWidth = 1366;
constexpr int kHeight = 768;
std::string g_assetRoot;

const char* const kReasons[] = {"texture", "program", "blend",        "threshold",
                                "buffer",  "state",   "end_of_frame", "batching_off"};

// Every album missing, so each panel shows its gauge and a running indicator.
void coverEveryPanel(MainScene* scene) {
    std::string list;
    for (int id = 1; id <= MainScene::kPanelCount; ++id) {
        list += (list.empty() ? "" : ", ") + std::string("{\"album_item_id\": ") +
                std::to_string(id) + ", \"data\": {\"url\": \"a" + std::to_string(id) +
                ".npk\", \"size\": 100}}";
    }
    DataManager::shareInstance()->parseData("{\"album_list\": [" + list + "]}");
    for (int id = 1; id <= MainScene::kPanelCount; ++id) {
        DataManager::shareInstance()->getAlbumData(id)->progress = 0.25f;
        scene->onAlbumDownloadState(id, 25, 100, MoxGameContentProxyHandler::DownloadState(1));
    }
}

void BM_MainSceneFrame(benchmark::State& state) {
    const float scrolled = static_cast<float>(state.range(0)) / 100.f;
    const int64_t regroup = state.range(1);
    auto context = engine::HeadlessGLContext::create(kWidth, kHeight);
    engine::Renderer renderer;
    if (!context || !renderer.init()) {
        state.SkipWithError("no headless GLES 2 context");
        return;
    }
    renderer.makeActive();
    renderer.setDefaultFramebuffer(context->framebuffer(), kWidth, kHeight);
    renderer.setBatchingEnabled(true);
    renderer.setReorderingEnabled(regroup >= 1);
    renderer.setSoftScissorEnabled(regroup >= 2);
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setFrameSize(engine::Size(kWidth, kHeight));
    director->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::None);
    engine::FileUtils::getInstance()->setResourceRoot(g_assetRoot + "/");
    PlioLocalizedString::sharedInstance()->loadXml("strings/strings.xml", "en");
    {
        engine::PoolScope pool;
        MainScene* scene = MainScene::create();
        director->runWithScene(scene);
        director->mainLoop(1.f / 60.f);
        coverEveryPanel(scene);
        PlioScrollView* view = scene->getPageScrollView();
        view->setContentOffset(engine::Vec2(0.f, view->minContainerOffset().y * (1.f - scrolled)));
        director->setRenderer(&renderer);
        for (int i = 0; i < 10; ++i)
            director->mainLoop(1.f / 60.f);

        double updateSeconds = 0.0;
        double cpuSeconds = 0.0;
        double frameSeconds = 0.0;
        engine::FrameStats stats;
        for (auto _ : state) {
            director->setRenderer(nullptr);
            auto start = std::chrono::steady_clock::now();
            director->mainLoop(1.f / 60.f);
            updateSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            director->setRenderer(&renderer);
            // The engine's own share: batches are built and counted but never reach GL.
            renderer.setSubmitEnabled(false);
            start = std::chrono::steady_clock::now();
            director->mainLoop(1.f / 60.f);
            cpuSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            renderer.setSubmitEnabled(true);
            start = std::chrono::steady_clock::now();
            director->mainLoop(1.f / 60.f);
            frameSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            stats = renderer.stats();
        }
        const double n = static_cast<double>(state.iterations());
        state.counters["update_ms"] = n > 0 ? updateSeconds * 1e3 / n : 0.0;
        state.counters["cpu_frame_ms"] = n > 0 ? cpuSeconds * 1e3 / n : 0.0;
        state.counters["frame_ms"] = n > 0 ? frameSeconds * 1e3 / n : 0.0;
        state.counters["draw_calls"] = stats.drawCalls;
        state.counters["quads"] = stats.quads;
        for (size_t r = 0; r < size_t(engine::FlushReason::Count); ++r) {
            if (stats.flushes[r] > 0)
                state.counters[std::string("break_") + kReasons[r]] = stats.flushes[r];
        }
        director->setRenderer(nullptr);
        director->reset();
    }
    DataManager::shareInstance()->resetState();
}

// The first argument is the share of the page scrolled from the top, in per cent: the top band
// and two rows, and three rows in the middle of the page. The second is what the renderer may
// do with the order of what it is given: 0 nothing (batches in submission order, every scissor
// through GL), 1 join quads to earlier batches of their key past what they do not overlap, 2 that
// and cut quads to axis-aligned scissors on the CPU (the default).
BENCHMARK(BM_MainSceneFrame)->ArgsProduct({{1, 50}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    g_assetRoot = assetgen::findAssetRoot(argv[0]);
    engine::setLogLevel(engine::LogLevel::Silent);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
