// The set-up the screen benchmarks share: a headless GLES 2 screen with the director sized on it
// and the generated asset root as resources, the update/engine/whole frame split, and the main.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/platform/GLContext.h"
#include "engine/renderer/Renderer.h"

namespace bench {

// The app's reference screen.
constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;

// The generated asset root runScreenBenchmarks found, without a trailing "/".
const std::string& assetRoot();

// A headless screen of w × h as the renderer's default framebuffer (batching on), the
// director reset onto it (frame and design size w × h, policy None) and the asset root as the
// resource root. The director is reset again when it goes.
class BenchScreen {
public:
    BenchScreen() = default;
    ~BenchScreen();
    BenchScreen(const BenchScreen&) = delete;
    BenchScreen& operator=(const BenchScreen&) = delete;

    // False, the benchmark skipped with "no headless GLES 2 context", when there is no GL.
    bool open(benchmark::State& state, int w = kScreenWidth, int h = kScreenHeight);

    engine::Renderer& renderer() { return renderer_; }

private:
    std::unique_ptr<engine::HeadlessGLContext> context_;
    engine::Renderer renderer_;
};

// The seconds of CPU time this thread has used.
double threadCpuSeconds();

// Times each iteration's frame three ways, each a frame of its own: without the renderer (the
// update alone), with batches built and counted but nothing sent to GL (the engine's share),
// and whole. Reports update_ms, cpu_frame_ms and frame_ms a frame in wall time, draw_calls and
// quads of the last whole frame, and answers that frame's stats. Ends with the renderer set.
engine::FrameStats timeFrameSplit(benchmark::State& state, engine::Renderer& renderer, float dt);

// The main of a screen benchmark: finds the asset root beside the program, sets the log level
// and runs the registered benchmarks.
int runScreenBenchmarks(int argc, char** argv, engine::LogLevel level = engine::LogLevel::Silent);

}  // namespace bench
