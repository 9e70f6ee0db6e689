// One frame of the bubble game at 1366 × 768 with every bubble of the largest plan (table 9 in
// English: twelve numbers and their fillers) rising at once, beside the same game with none
// launched as the anchor: the CPU time of update alone, of update, visit and batching with nothing
// sent to GL, and of the whole frame. Headless on Mesa.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/games/Game_Bubble.h"
#include "engine/audio/SilentAudioEngine.h"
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
// Frames in the timed loop move time on this little, so the bubbles stay in the middle of
// their rise however many iterations the library asks for.
constexpr float kFrozenDt = 1e-5f;
std::string g_assetRoot;

// The bubble game on stage, its launcher stopped; with `bubbles` every planned bubble is
// launched at once and risen into view, without it none is (the anchor: background, menu and
// the pooled bubbles, hidden).
engine::Scene* makeScene(bool bubbles, int* rising) {
    *rising = 0;
    engine::Director* director = engine::Director::getInstance();
    PlioUtil::setCurrentLanguageCode("en");
    Game_Bubble* game = Game_Bubble::create(9);
    if (!game) return nullptr;
    director->runWithScene(game);
    director->mainLoop(1.f / 60.f);
    game->unschedule(Game_Bubble::kLauncherKey);
    const int planned = static_cast<int>(game->getBubbleInfos().size());
    while (bubbles && game->getCreatedCount() < planned)
        game->onBubbleCreate(2.f);
    for (int i = 0; i < 80; ++i)
        director->mainLoop(1.f / 60.f);
    for (engine::Node* bubble : game->getBubbleLayer()->getChildren())
        *rising += bubble->isVisible();
    return game;
}

void BM_BubbleGameFrame(benchmark::State& state) {
    const bool bubbles = state.range(0) != 0;
    auto context = engine::HeadlessGLContext::create(kWidth, kHeight);
    engine::Renderer renderer;
    if (!context || !renderer.init()) {
        state.SkipWithError("no headless GLES 2 context");
        return;
    }
    renderer.makeActive();
    renderer.setDefaultFramebuffer(context->framebuffer(), kWidth, kHeight);
    renderer.setBatchingEnabled(true);
    engine::AudioEngine::setInstance(std::make_unique<engine::SilentAudioEngine>());
    PlioSoundManager::resetState();
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setFrameSize(engine::Size(kWidth, kHeight));
    director->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::None);
    engine::FileUtils::getInstance()->setResourceRoot(g_assetRoot + "/");
    {
        engine::PoolScope pool;
        int rising = 0;
        if (!makeScene(bubbles, &rising)) {
            state.SkipWithError("the bubble game cannot be made (assets missing?)");
            director->reset();
            return;
        }
        director->setRenderer(&renderer);
        for (int i = 0; i < 5; ++i)
            director->mainLoop(kFrozenDt);

        double updateSeconds = 0.0;
        double cpuSeconds = 0.0;
        double frameSeconds = 0.0;
        engine::FrameStats stats;
        for (auto _ : state) {
            director->setRenderer(nullptr);
            auto start = std::chrono::steady_clock::now();
            director->mainLoop(kFrozenDt);
            updateSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            director->setRenderer(&renderer);
            renderer.setSubmitEnabled(false);
            start = std::chrono::steady_clock::now();
            director->mainLoop(kFrozenDt);
            cpuSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            renderer.setSubmitEnabled(true);
            start = std::chrono::steady_clock::now();
            director->mainLoop(kFrozenDt);
            frameSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            stats = renderer.stats();
        }
        const double n = static_cast<double>(state.iterations());
        state.counters["update_ms"] = n > 0 ? updateSeconds * 1e3 / n : 0.0;
        state.counters["cpu_frame_ms"] = n > 0 ? cpuSeconds * 1e3 / n : 0.0;
        state.counters["frame_ms"] = n > 0 ? frameSeconds * 1e3 / n : 0.0;
        state.counters["bubbles"] = rising;
        state.counters["draw_calls"] = stats.drawCalls;
        state.counters["quads"] = stats.quads;
        director->setRenderer(nullptr);
        director->reset();
    }
    engine::AudioEngine::setInstance(nullptr);
}

// 0: the anchor, the game with no bubble launched; 1: every bubble of the plan rising.
BENCHMARK(BM_BubbleGameFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    g_assetRoot = assetgen::findAssetRoot(argv[0]);
    engine::setLogLevel(engine::LogLevel::Silent);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
