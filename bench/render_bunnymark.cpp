// Bunnymark: N bouncing sprites from one sheet, drawn by the engine's batching renderer and,
// in the same run, by SDL2's own GLES 2 renderer (batching on), both headless on Mesa.
// Each size is timed four ways, back to back: the engine with its GL calls left out beside
// SDL2's queueing alone, then both all in (driver included; the GPU finish stays outside the
// timing). Prints ns per sprite of the frame thread's CPU time and the ratios (SDL2 / engine:
// above 1 means the engine is faster).
#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/RefPtr.h"
#include "engine/image/Image.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/platform/GLContext.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

namespace {

using namespace engine;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSheetSide = 64;  // four 32 × 32 frames...
constexpr int kFrame = 16;      // ...of which the 16 × 16 middle is drawn, to keep fill cheap
constexpr float kGravity = 0.5f;

// The sheet's pixels: four coloured squares with a darker border.
std::vector<uint8_t> sheetPixels() {
    std::vector<uint8_t> px(size_t(kSheetSide) * kSheetSide * 4);
    const uint8_t colors[4][3] = {
        {255, 240, 240}, {240, 255, 200}, {200, 220, 255}, {255, 220, 120}};
    for (int y = 0; y < kSheetSide; ++y) {
        for (int x = 0; x < kSheetSide; ++x) {
            const int cell = (y / 32) * 2 + x / 32;
            const bool border = x % 32 < 9 || x % 32 > 22 || y % 32 < 9 || y % 32 > 22;
            uint8_t* p = &px[size_t(y * kSheetSide + x) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(colors[cell][c] / (border ? 2 : 1));
            p[3] = 255;
        }
    }
    return px;
}

struct Bunny {
    float x, y, vx, vy;
};

std::vector<Bunny> makeBunnies(int n) {
    std::vector<Bunny> bunnies(static_cast<size_t>(n));
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / float(1u << 24);
    };
    for (Bunny& b : bunnies)
        b = {next() * kWidth, next() * kHeight, next() * 8.f - 4.f, next() * 8.f};
    return bunnies;
}

void step(Bunny& b) {
    b.x += b.vx;
    b.y += b.vy;
    b.vy -= kGravity;
    if (b.x < 0.f) {
        b.x = 0.f;
        b.vx = -b.vx;
    } else if (b.x > kWidth) {
        b.x = kWidth;
        b.vx = -b.vx;
    }
    if (b.y < 0.f) {
        b.y = 0.f;
        b.vy = -b.vy * 0.85f;
    } else if (b.y > kHeight) {
        b.y = kHeight;
        b.vy = 0.f;
    }
}

// ---- The engine ------------------------------------------------------------------------------

struct EngineSetup {
    std::unique_ptr<HeadlessGLContext> context;
    Renderer renderer;
    RefPtr<Texture2D> sheet;
    bool ok = false;

    static EngineSetup& get() {
        static EngineSetup* s = [] {
            auto* e = new EngineSetup();
            e->context = HeadlessGLContext::create(kWidth, kHeight);
            e->ok = e->context && e->renderer.init();
            if (e->ok) {
                e->renderer.makeActive();
                e->renderer.setDefaultFramebuffer(e->context->framebuffer(), kWidth, kHeight);
                e->sheet = Texture2D::createWithImage(
                    Image::fromPixels(kSheetSide, kSheetSide, sheetPixels()));
                e->ok = e->sheet != nullptr;
            }
            return e;
        }();
        return *s;
    }
};

// The frame's update, apart so that a profile tells it from the draw.
__attribute__((noinline)) void moveSprites(std::vector<Bunny>& bunnies,
                                           const std::vector<Sprite*>& sprites) {
    for (size_t i = 0; i < bunnies.size(); ++i) {
        step(bunnies[i]);
        sprites[i]->setPosition(bunnies[i].x, bunnies[i].y);
    }
}

// Without submission the batches are built and counted as usual, then dropped instead of
// drawn: the engine's own work alone.
void engineBunnies(benchmark::State& state, bool submit) {
    EngineSetup& e = EngineSetup::get();
    if (!e.ok) {
        state.SkipWithError("no headless GL context");
        return;
    }
    e.context->makeCurrent();
    e.renderer.invalidateStateCache();
    const int n = int(state.range(0));
    PoolScope pool;
    RefPtr<Node> root = Node::create();
    std::vector<RefPtr<SpriteFrame>> frames;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(SpriteFrame::create(
            e.sheet, Rect(float((i % 2) * 32 + 8), float((i / 2) * 32 + 8), kFrame, kFrame)));
    }
    std::vector<Bunny> bunnies = makeBunnies(n);
    std::vector<Sprite*> sprites;
    sprites.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        Sprite* s = Sprite::createWithSpriteFrame(frames[size_t(i % 4)]);
        root->addChild(s);
        sprites.push_back(s);
    }
    const Size design{float(kWidth), float(kHeight)};
    const Rect viewport(0.f, 0.f, float(kWidth), float(kHeight));
    e.renderer.setSubmitEnabled(submit);
    unsigned drawCalls = 0;
    for (auto _ : state) {
        moveSprites(bunnies, sprites);
        e.renderer.beginFrame(design, viewport);
        root->visit(e.renderer, RenderState());
        e.renderer.endFrame();
        drawCalls = e.renderer.stats().drawCalls;
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    e.renderer.setSubmitEnabled(true);
    state.counters["sprites"] = n;
    state.counters["draw_calls"] = drawCalls;
    state.counters["ns_per_sprite"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- SDL2's renderer -------------------------------------------------------------------------

struct SdlSetup {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* sheet = nullptr;
    SDL_GLContext context = nullptr;
    std::string error;

    static SdlSetup& get() {
        static SdlSetup* s = [] {
            auto* sdl = new SdlSetup();
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
            SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                sdl->error = std::string("SDL video: ") + SDL_GetError();
                return sdl;
            }
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
            sdl->window = SDL_CreateWindow("bunnymark", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
            if (sdl->window)
                sdl->renderer = SDL_CreateRenderer(sdl->window, -1, SDL_RENDERER_ACCELERATED);
            SDL_RendererInfo info{};
            if (!sdl->renderer || SDL_GetRendererInfo(sdl->renderer, &info) != 0 ||
                std::string(info.name) != "opengles2") {
                sdl->error = std::string("no opengles2 SDL renderer: ") + SDL_GetError();
                return sdl;
            }
            sdl->context = SDL_GL_GetCurrentContext();
            sdl->sheet = SDL_CreateTexture(sdl->renderer, SDL_PIXELFORMAT_ABGR8888,
                                           SDL_TEXTUREACCESS_STATIC, kSheetSide, kSheetSide);
            std::vector<uint8_t> px = sheetPixels();
            SDL_UpdateTexture(sdl->sheet, nullptr, px.data(), kSheetSide * 4);
            SDL_SetTextureBlendMode(sdl->sheet, SDL_BLENDMODE_BLEND);
            return sdl;
        }();
        return *s;
    }
};

// Queueing only times the update and the SDL_RenderCopyF calls (SDL2 computes each copy's
// vertices as it queues it); the flush that walks the queue and calls GL runs untimed. That
// leaves out some of SDL2's own CPU work too, so the anchor errs in SDL2's favour.
void sdlBunnies(benchmark::State& state, bool flushTimed) {
    SdlSetup& sdl = SdlSetup::get();
    if (!sdl.error.empty()) {
        state.SkipWithError(sdl.error.c_str());
        return;
    }
    // SDL2 skips a make-current for the context it believes is current, and ours was made
    // current behind its back: without the switch SDL2 would draw into the engine's context,
    // where its names mean nothing, and look fast. Let go first, then switch for real.
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_MakeCurrent(sdl.window, sdl.context);
    if (eglGetCurrentContext() != static_cast<EGLContext>(sdl.context)) {
        state.SkipWithError("SDL2's context is not current");
        return;
    }
    const int n = int(state.range(0));
    std::vector<Bunny> bunnies = makeBunnies(n);
    SDL_Rect src[4];
    for (int i = 0; i < 4; ++i)
        src[i] = {(i % 2) * 32 + 8, (i / 2) * 32 + 8, kFrame, kFrame};
    for (auto _ : state) {
        SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
        SDL_RenderClear(sdl.renderer);
        for (int i = 0; i < n; ++i) {
            Bunny& b = bunnies[size_t(i)];
            step(b);
            // Centred like the engine's sprites; SDL's y runs down.
            const SDL_FRect dst = {b.x - kFrame / 2.f, kHeight - b.y - kFrame / 2.f, float(kFrame),
                                   float(kFrame)};
            SDL_RenderCopyF(sdl.renderer, sdl.sheet, &src[i % 4], &dst);
        }
        if (!flushTimed) state.PauseTiming();
        SDL_RenderFlush(sdl.renderer);
        if (flushTimed) state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["sprites"] = n;
    state.counters["ns_per_sprite"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- The report ------------------------------------------------------------------------------

// The four ways a frame is timed; each engine figure has its SDL2 anchor beside it.
enum Kind { kEngineOnly, kSdlQueueing, kEngineAllIn, kSdlAllIn, kKinds };
const char* const kKindNames[kKinds] = {"EngineOnly", "SdlQueueing", "EngineAllIn", "SdlAllIn"};

// Keeps each run's ns per sprite and prints the engine beside SDL2 at the end: the median
// aggregate when repetitions ran, else the median of the runs seen.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            auto sprites = run.counters.find("sprites");
            auto ns = run.counters.find("ns_per_sprite");
            if (sprites == run.counters.end() || ns == run.counters.end()) continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") continue;
            for (int k = 0; k < kKinds; ++k) {
                if (run.run_name.function_name != kKindNames[k]) continue;
                Figure& f = figures_[{k, int(sprites->second.value)}];
                (aggregate ? f.medians : f.runs).push_back(ns->second.value * 1e9);
            }
        }
    }

    void print() const {
        std::printf(
            "\nns per sprite (CPU time of the frame's thread, medians); "
            "ratio = SDL2 / engine\n");
        table("engine only, GL left out, vs SDL2 queueing only", kEngineOnly, kSdlQueueing);
        table("all in, headless llvmpipe, vs SDL2 all in", kEngineAllIn, kSdlAllIn);
    }

private:
    struct Figure {
        std::vector<double> medians;
        std::vector<double> runs;
        bool empty() const { return medians.empty() && runs.empty(); }
        double value() const {
            if (!medians.empty()) return medians.back();
            std::vector<double> v = runs;
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        }
    };

    void table(const char* title, int engine, int sdl) const {
        std::printf("%s:\n", title);
        for (const auto& [key, ours] : figures_) {
            if (key.first != engine || ours.empty()) continue;
            auto it = figures_.find({sdl, key.second});
            if (it == figures_.end() || it->second.empty()) {
                std::printf("  N=%6d  engine %7.1f ns  SDL2: not run\n", key.second, ours.value());
                continue;
            }
            const double theirs = it->second.value();
            std::printf("  N=%6d  engine %7.1f ns  SDL2 %7.1f ns  ratio %.2f\n", key.second,
                        ours.value(), theirs, theirs / ours.value());
        }
    }

    std::map<std::pair<int, int>, Figure> figures_;
};

}  // namespace

int main(int argc, char** argv) {
    // Each size runs its four figures back to back, so an engine figure and its anchor see much
    // the same load on a shared machine.
    for (int n : {1000, 10000, 100000}) {
        benchmark::RegisterBenchmark(kKindNames[kEngineOnly], engineBunnies, false)
            ->Arg(n)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(kKindNames[kSdlQueueing], sdlBunnies, false)
            ->Arg(n)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(kKindNames[kEngineAllIn], engineBunnies, true)
            ->Arg(n)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(kKindNames[kSdlAllIn], sdlBunnies, true)
            ->Arg(n)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print();
    benchmark::Shutdown();
    return 0;
}
