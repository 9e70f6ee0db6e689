// One frame of the main menu at 1366 × 768 with every panel animating (badges, background
// drift, download indicators): the CPU time of update alone, of update, visit and batching with
// nothing sent to GL, and of the whole frame, with the draw calls per frame and the batch breaks
// by reason, with the renderer's regrouping off, in part and on. Headless on Mesa.
#include <benchmark/benchmark.h>

#include <string>

#include "Classes/content/DataManager.h"
#include "Classes/framework/PlioLocalizedString.h"
#include "Classes/menu/MainScene.h"
#include "bench/BenchScreen.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/renderer/Renderer.h"

namespace {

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
    bench::BenchScreen screen;
    if (!screen.open(state)) return;
    engine::Renderer& renderer = screen.renderer();
    renderer.setReorderingEnabled(regroup >= 1);
    renderer.setSoftScissorEnabled(regroup >= 2);
    engine::Director* director = engine::Director::getInstance();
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

        const engine::FrameStats stats = bench::timeFrameSplit(state, renderer, 1.f / 60.f);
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
    return bench::runScreenBenchmarks(argc, argv);
}
