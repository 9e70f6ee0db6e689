// One frame of the bubble game at 1366 × 768 with every bubble of the largest plan (table 9 in
// English: twelve numbers and their fillers) rising at once, beside the same game with none
// launched as the anchor: the CPU time of update alone, of update, visit and batching with nothing
// sent to GL, and of the whole frame. Headless on Mesa.
#include <benchmark/benchmark.h>

#include <memory>

#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/games/Game_Bubble.h"
#include "bench/BenchScreen.h"
#include "engine/audio/SilentAudioEngine.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"

namespace {

// Frames in the timed loop move time on this little, so the bubbles stay in the middle of
// their rise however many iterations the library asks for.
constexpr float kFrozenDt = 1e-5f;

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
    bench::BenchScreen screen;
    if (!screen.open(state)) return;
    engine::AudioEngine::setInstance(std::make_unique<engine::SilentAudioEngine>());
    PlioSoundManager::resetState();
    engine::Director* director = engine::Director::getInstance();
    {
        engine::PoolScope pool;
        int rising = 0;
        if (!makeScene(bubbles, &rising)) {
            state.SkipWithError("the bubble game cannot be made (assets missing?)");
            director->reset();
            return;
        }
        director->setRenderer(&screen.renderer());
        for (int i = 0; i < 5; ++i)
            director->mainLoop(kFrozenDt);

        bench::timeFrameSplit(state, screen.renderer(), kFrozenDt);
        state.counters["bubbles"] = rising;
        director->setRenderer(nullptr);
        director->reset();
    }
    engine::AudioEngine::setInstance(nullptr);
}

// 0: the anchor, the game with no bubble launched; 1: every bubble of the plan rising.
BENCHMARK(BM_BubbleGameFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runScreenBenchmarks(argc, argv);
}
