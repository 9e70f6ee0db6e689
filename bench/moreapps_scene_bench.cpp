// The more-apps screen scrolling through a page of 40 apps at 1366 × 768, headless on Mesa: the
// engine thread's CPU time per frame with nothing sent to GL and of the whole frame, the texture
// bytes the cache holds while only on-screen pictures keep theirs, beside the main menu's frame as
// the anchor of the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "Classes/framework/PlioLocalizedString.h"
#include "Classes/menu/MainScene.h"
#include "Classes/moreapps/MoreAppsMgr.h"
#include "Classes/moreapps/MoreAppsScene.h"
#include "bench/BenchScreen.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/TextureCache.h"

namespace {

// Points the page moves per frame: a brisk steady scroll, a screen in about half a second.
constexpr float kScrollStep = 24.f;
using bench::threadCpuSeconds;

// One frame timed twice over: the engine's share (batches built, nothing sent to GL) and the
// whole frame; the step callback moves the scene on before each.
template <class Step>
void timeFrames(benchmark::State& state, engine::Renderer& renderer, Step step) {
    engine::Director* director = engine::Director::getInstance();
    double cpuSeconds = 0.0;
    double frameCpuSeconds = 0.0;
    double frameSeconds = 0.0;
    for (auto _ : state) {
        step();
        renderer.setSubmitEnabled(false);
        double start = threadCpuSeconds();
        director->mainLoop(1.f / 60.f);
        cpuSeconds += threadCpuSeconds() - start;
        renderer.setSubmitEnabled(true);
        step();
        const auto wall = std::chrono::steady_clock::now();
        start = threadCpuSeconds();
        director->mainLoop(1.f / 60.f);
        frameCpuSeconds += threadCpuSeconds() - start;
        frameSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    }
    const engine::FrameStats stats = renderer.stats();
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["quads"] = stats.quads;
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_frame_ms"] = n > 0 ? cpuSeconds * 1e3 / n : 0.0;
    state.counters["frame_cpu_ms"] = n > 0 ? frameCpuSeconds * 1e3 / n : 0.0;
    state.counters["frame_wall_ms"] = n > 0 ? frameSeconds * 1e3 / n : 0.0;
}

void BM_MoreAppsScroll40(benchmark::State& state) {
    bench::BenchScreen screen;
    if (!screen.open(state)) return;
    // The page's pictures are files of the content folder, found as resources.
    engine::FileUtils::getInstance()->setSearchPaths({"", NUMBAROO_BENCH_CONTENT_ROOT "/"});
    MoreApps::MoreAppsMgr::resetState();
    MoreApps::MoreAppsMgr* mgr = MoreApps::MoreAppsMgr::sharedInstance();
    MoreApps::EnvVar env;
    env.appId = "numbaroo";
    env.storeName = "bench40";
    mgr->init(env);
    if (!mgr->parseData("moreapps/bench40/data_local.json") || mgr->getAppIds().size() != 40) {
        state.SkipWithError("the 40-app page is missing (build numbaroo_content)");
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    {
        engine::PoolScope pool;
        MoreApps::MoreAppsScene* scene = MoreApps::MoreAppsScene::create(nullptr);
        director->setRenderer(&screen.renderer());
        director->runWithScene(scene);
        for (int i = 0; i < 10; ++i) {
            cache->waitForWorkerIdle();
            director->mainLoop(1.f / 60.f);
        }
        PlioScrollView* view = scene->getListScrollView();
        const float top = view->minContainerOffset().y;
        const float bottom = view->maxContainerOffset().y;
        float y = top;
        float direction = 1.f;
        size_t peakBytes = 0;
        auto step = [&] {
            y += direction * kScrollStep;
            if (y >= bottom || y <= top) {
                y = std::clamp(y, top, bottom);
                direction = -direction;
            }
            view->setContentOffset(engine::Vec2(0.f, y));
            peakBytes = std::max(peakBytes, cache->totalBytes());
        };
        const int loadsBefore = MoreApps::UrlImageView::getLoadCount();
        timeFrames(state, screen.renderer(), step);
        state.counters["page_points"] = scene->getContentHeight();
        state.counters["picture_loads"] = MoreApps::UrlImageView::getLoadCount() - loadsBefore;
        state.counters["texture_peak_kib"] = static_cast<double>(peakBytes) / 1024.0;
        state.counters["texture_end_kib"] = static_cast<double>(cache->totalBytes()) / 1024.0;
        cache->removeUnusedTextures();
        state.counters["texture_in_use_kib"] = static_cast<double>(cache->totalBytes()) / 1024.0;
        state.counters["textures_in_use"] = static_cast<double>(cache->count());
        director->setRenderer(nullptr);
        director->reset();
    }
    cache->waitForWorkerIdle();
    cache->removeAllTextures();
    MoreApps::MoreAppsMgr::resetState();
    engine::FileUtils::getInstance()->setSearchPaths({});
}

// The anchor: the main menu at its top, nothing downloading, as the menu's benchmark draws it.
void BM_MainMenuAnchor(benchmark::State& state) {
    bench::BenchScreen screen;
    if (!screen.open(state)) return;
    PlioLocalizedString::sharedInstance()->loadXml("strings/strings.xml", "en");
    engine::Director* director = engine::Director::getInstance();
    {
        engine::PoolScope pool;
        MainScene* scene = MainScene::create();
        director->runWithScene(scene);
        director->setRenderer(&screen.renderer());
        for (int i = 0; i < 10; ++i)
            director->mainLoop(1.f / 60.f);
        timeFrames(state, screen.renderer(), [] {});
        director->setRenderer(nullptr);
        director->reset();
    }
    engine::TextureCache::getInstance()->removeAllTextures();
}

BENCHMARK(BM_MainMenuAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoreAppsScroll40)->Unit(benchmark::kMillisecond)->Iterations(1200);

}  // namespace

int main(int argc, char** argv) {
    return bench::runScreenBenchmarks(argc, argv, engine::LogLevel::Warn);
}
