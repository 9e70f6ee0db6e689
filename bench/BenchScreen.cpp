// The screen benchmarks' shared set-up: one copy of the headless screen, the frame split and the
// main, so every screen is measured the same way.
#include "bench/BenchScreen.h"

#include <time.h>

#include <chrono>

#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "tools/assets/AssetRoot.h"

namespace bench {

namespace {
// Prepares the state that screen benchmarks run on and splits the cost of their frames.
// runScreenBenchmarks stores the asset root before any benchmark runs, and open later reads it to
// point the file lookup there. The director is a process-wide singleton, so open resets it before
// use and the destructor resets it afterwards, which keeps one benchmark's setup out of the next.
std::string g_assetRoot;
}  // namespace

const std::string& assetRoot() {
    return g_assetRoot;
}

// The body runs before the members are destroyed, so the director is reset while the renderer and
// its context still exist.
BenchScreen::~BenchScreen() {
    engine::Director::getInstance()->reset();
}

bool BenchScreen::open(benchmark::State& state, int w, int h) {
    context_ = engine::HeadlessGLContext::create(w, h);
    // The renderer is initialised only once a context exists; failure of either ends here, before
    // the director is touched.
    if (!context_ || !renderer_.init()) {
        state.SkipWithError("no headless GLES 2 context");
        return false;
    }
    renderer_.makeActive();
    renderer_.setDefaultFramebuffer(context_->framebuffer(), w, h);
    renderer_.setBatchingEnabled(true);
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setFrameSize(engine::Size(w, h));
    director->setDesignResolutionSize(w, h, engine::ResolutionPolicy::None);
    engine::FileUtils::getInstance()->setResourceRoot(g_assetRoot + "/");
    return true;
}

// Only differences between two calls matter: 2 s and 500000000 ns read as 2.5.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

engine::FrameStats timeFrameSplit(benchmark::State& state, engine::Renderer& renderer, float dt) {
    engine::Director* director = engine::Director::getInstance();
    auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double updateSeconds = 0.0;
    double cpuSeconds = 0.0;
    double frameSeconds = 0.0;
    engine::FrameStats stats;
    // Each pass runs mainLoop three times, so the scene advances by 3 × dt per iteration.
    for (auto _ : state) {
        director->setRenderer(nullptr);
        auto start = std::chrono::steady_clock::now();
        director->mainLoop(dt);
        updateSeconds += since(start);
        director->setRenderer(&renderer);
        renderer.setSubmitEnabled(false);
        start = std::chrono::steady_clock::now();
        director->mainLoop(dt);
        cpuSeconds += since(start);
        // Submission must be back on before the third frame, or frame_ms would omit the GL calls.
        renderer.setSubmitEnabled(true);
        start = std::chrono::steady_clock::now();
        director->mainLoop(dt);
        frameSeconds += since(start);
        stats = renderer.stats();
    }
    const double n = static_cast<double>(state.iterations());
    // Totals become milliseconds per iteration: 0.5 s over 100 iterations gives 5. With no
    // iterations the result is 0 rather than a division by zero.
    state.counters["update_ms"] = n > 0 ? updateSeconds * 1e3 / n : 0.0;
    state.counters["cpu_frame_ms"] = n > 0 ? cpuSeconds * 1e3 / n : 0.0;
    state.counters["frame_ms"] = n > 0 ? frameSeconds * 1e3 / n : 0.0;
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["quads"] = stats.quads;
    return stats;
}

int runScreenBenchmarks(int argc, char** argv, engine::LogLevel level) {
    g_assetRoot = assetgen::findAssetRoot(argv[0]);
    engine::setLogLevel(level);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
