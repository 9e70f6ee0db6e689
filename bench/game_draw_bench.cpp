// The tracing game's stamp: the brush and the step picture's mask into the scratch target and
// the scratch into the ink, timed alone to glFinish (the engine thread's CPU time, the process's
// with Mesa's rasteriser threads, and wall time), beside one whole frame of the game with a
// stroke going and one unclipped drum-sized pass as anchors. Headless on Mesa at 1366 × 768.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>

#include "Classes/games/Game_Draw.h"
#include "bench/BenchScreen.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/renderer/GL.h"

namespace {

constexpr float kFrame = 1.f / 60.f;

double clockSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The three clocks of one measured piece: the engine thread's CPU time (what the game costs
// the main loop), the whole process's (Mesa's rasteriser threads too) and the wall.
struct Clocks {
    double thread = 0.0, process = 0.0, wall = 0.0;
    struct Lap {
        double thread, process, wall;
    };
    static Lap now() {
        return {clockSeconds(CLOCK_THREAD_CPUTIME_ID), clockSeconds(CLOCK_PROCESS_CPUTIME_ID),
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                    .count()};
    }
    void add(const Lap& start) {
        const Lap end = now();
        thread += end.thread - start.thread;
        process += end.process - start.process;
        wall += end.wall - start.wall;
    }
    void report(benchmark::State& state, const std::string& name) const {
        const double n = double(state.iterations());
        if (n <= 0) return;
        state.counters[name + "_cpu_ms"] = thread * 1e3 / n;
        state.counters[name + "_process_cpu_ms"] = process * 1e3 / n;
        state.counters[name + "_wall_ms"] = wall * 1e3 / n;
    }
};

// Table 3's game on stage with tracing enabled (its first line is 71 points long).
Game_Draw* startGame() {
    Game_Draw* game = Game_Draw::create(3);
    if (!game) return nullptr;
    engine::Director::getInstance()->runWithScene(game);
    for (int i = 0; i < 100 && !game->isDrawEnabled(); ++i)
        engine::Director::getInstance()->mainLoop(kFrame);
    return game->isDrawEnabled() ? game : nullptr;
}

void BM_DrawStamp(benchmark::State& state) {
    bench::BenchScreen screen;
    if (!screen.open(state)) return;
    engine::PoolScope pool;
    Game_Draw* game = startGame();
    if (!game) {
        state.SkipWithError("the tracing game did not start");
        return;
    }
    Clocks clocks;
    for (auto _ : state) {
        if (game->getCurrentPath().empty()) {
            state.PauseTiming();
            game = startGame();
            state.ResumeTiming();
            if (!game) break;
        }
        const Clocks::Lap start = Clocks::now();
        game->stampFront();
        screen.renderer().flush();
        glFinish();
        clocks.add(start);
    }
    clocks.report(state, "stamp");
}

// Anchor: a whole frame of the game drawn to the screen while a finger traces, one stamp in it.
void BM_DrawFrameWithStroke(benchmark::State& state) {
    bench::BenchScreen screen;
    if (!screen.open(state)) return;
    engine::PoolScope pool;
    engine::Director* director = engine::Director::getInstance();
    Game_Draw* game = startGame();
    if (!game) {
        state.SkipWithError("the tracing game did not start");
        return;
    }
    director->setRenderer(&screen.renderer());
    Clocks clocks;
    for (auto _ : state) {
        if (game->getCurrentPath().size() < 20) {
            state.PauseTiming();
            director->setRenderer(nullptr);
            game = startGame();
            director->setRenderer(&screen.renderer());
            state.ResumeTiming();
            if (!game) break;
        }
        const Clocks::Lap start = Clocks::now();
        game->drawLine(game->getCurrentPath().front());
        director->mainLoop(kFrame);
        glFinish();
        clocks.add(start);
    }
    director->setRenderer(nullptr);
    clocks.report(state, "frame");
}

// Anchor: what one pass costs when it is not kept to the brush: the drum-sized scratch drawn
// whole into a drum-sized target.
void BM_FullDrumPass(benchmark::State& state) {
    bench::BenchScreen screen;
    if (!screen.open(state)) return;
    engine::PoolScope pool;
    engine::RefPtr<engine::RenderTexture> source = engine::RenderTexture::create(540, 540);
    engine::RefPtr<engine::RenderTexture> target = engine::RenderTexture::create(540, 540);
    if (!source || !target) {
        state.SkipWithError("no render targets");
        return;
    }
    source->clear(1.f, 0.5f, 0.f, 0.5f);
    source->setPosition(engine::Vec2(270.f, 270.f));
    Clocks clocks;
    for (auto _ : state) {
        const Clocks::Lap start = Clocks::now();
        target->renderNode(source.get());
        screen.renderer().flush();
        glFinish();
        clocks.add(start);
    }
    clocks.report(state, "pass");
}

BENCHMARK(BM_DrawStamp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFrameWithStroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDrumPass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runScreenBenchmarks(argc, argv);
}
