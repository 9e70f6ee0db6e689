// The desktop movie player's cost per frame of a 1280 × 720 song: decoding with its sound,
// conversion to RGBA and the texture upload, each alone and all through the player. The anchor
// is one frame time at 30 frames a second (33.3 ms) and a plain copy of one frame's pixels.
// BM_MinuteInWindow plays a minute-long song in real time and counts the frames it drops.
#include <EGL/egl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/platform/GLContext.h"
#include "engine/renderer/GL.h"
#include "engine/renderer/GLObjects.h"
#include "engine/renderer/Renderer.h"
#include "host/desktop/VideoDecoder.h"
#include "host/desktop/VideoPlayer.h"

namespace {

using desktop_host::VideoDecoder;
using desktop_host::VideoFrame;

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kFrameBudgetMs = 1000.0 / 30.0;

// A song of `seconds` made with ffmpeg: moving test picture and a tone, 30 frames a second.
std::string makeClip(const char* name, int seconds) {
    const std::string p = (std::filesystem::temp_directory_path() / name).string();
    const std::string d = std::to_string(seconds);
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=" + d +
        " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + d +
        " -c:v libx264 -pix_fmt yuv420p -preset veryfast -g 60 -c:a aac '" + p + "'";
    return std::system(cmd.c_str()) == 0 ? p : std::string();
}

const std::string& clip() {
    static const std::string path = makeClip("numbaroo_bench_720p.mp4", 4);
    return path;
}

// The next video frame, going round to the start at the end; sound is decoded on the way, as in
// the window.
bool nextFrame(VideoDecoder& decoder, VideoFrame* frame) {
    desktop_host::AudioChunk sound;
    for (int guard = 0; guard < 1000; ++guard) {
        switch (decoder.next(frame, &sound)) {
            case VideoDecoder::Next::Video:
                return true;
            case VideoDecoder::Next::Audio:
                break;
            case VideoDecoder::Next::End:
                if (!decoder.seek(0)) return false;
                break;
            case VideoDecoder::Next::Error:
                return false;
        }
    }
    return false;
}

struct Gl {
    std::unique_ptr<engine::HeadlessGLContext> context;
    engine::Renderer renderer;
    bool ok = false;
    static Gl& get() {
        static Gl* g = [] {
            auto* e = new Gl();
            e->context = engine::HeadlessGLContext::create(1366, 768);
            e->ok = e->context && e->renderer.init();
            if (e->ok) {
                e->renderer.makeActive();
                e->renderer.setDefaultFramebuffer(e->context->framebuffer(), 1366, 768);
            }
            return e;
        }();
        return *g;
    }
};

void budget(benchmark::State& state) {
    state.counters["frame_budget_ms"] = kFrameBudgetMs;
}

// Anchor: copying one frame's RGBA pixels.
void BM_CopyOneFrame(benchmark::State& state) {
    std::vector<uint8_t> from(size_t(kWidth) * kHeight * 4, 7), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    budget(state);
}
BENCHMARK(BM_CopyOneFrame)->Unit(benchmark::kMillisecond);

void BM_DecodeAndConvert(benchmark::State& state) {
    VideoDecoder decoder;
    std::string error;
    if (clip().empty() || !decoder.open(clip(), &error)) {
        state.SkipWithError(("no clip: " + error).c_str());
        return;
    }
    VideoFrame frame;
    for (auto _ : state) {
        if (!nextFrame(decoder, &frame)) {
            state.SkipWithError("decoding failed");
            return;
        }
        benchmark::DoNotOptimize(frame.rgba.data());
    }
    budget(state);
}
BENCHMARK(BM_DecodeAndConvert)->Unit(benchmark::kMillisecond);

void BM_UploadOneFrame(benchmark::State& state) {
    Gl& gl = Gl::get();
    if (!gl.ok) {
        state.SkipWithError("no headless GL context");
        return;
    }
    gl.context->makeCurrent();
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4, 90);
    engine::GLTexture texture = engine::makeGLTexture();
    gl.renderer.bindTexture(texture.get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    for (auto _ : state) {
        pixels[0] = uint8_t(pixels[0] + 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.data());
        glFinish();
    }
    budget(state);
}
BENCHMARK(BM_UploadOneFrame)->Unit(benchmark::kMillisecond);

// The whole path as the simulator runs it: the clock moves one frame, the player waits for that
// frame from its worker, and the layer is uploaded and drawn.
void BM_PlayerFrame(benchmark::State& state) {
    Gl& gl = Gl::get();
    if (!gl.ok || clip().empty()) {
        state.SkipWithError("no headless GL context or no clip");
        return;
    }
    gl.context->makeCurrent();
    gl.renderer.invalidateStateCache();
    desktop_host::VideoPlayer player(false);
    desktop_host::VideoEvents events;
    bool completed = false;
    events.complete = [&] { completed = true; };
    double now = 1000.0;
    player.load({clip()}, now);
    player.update(now, events);
    player.play(now);
    for (auto _ : state) {
        now += 1.0 / 30.0;
        player.update(now, events);
        if (completed) {
            completed = false;
            player.load({clip()}, now);
            player.update(now, events);
            player.play(now);
        }
        player.draw(gl.renderer, 1366, 768);
        glFinish();
    }
    budget(state);
}
BENCHMARK(BM_PlayerFrame)->Unit(benchmark::kMillisecond);

// What BM_PlayerFrame spends on drawing alone: the same picture drawn again, no new frame.
void BM_DrawLayerOnly(benchmark::State& state) {
    Gl& gl = Gl::get();
    if (!gl.ok || clip().empty()) {
        state.SkipWithError("no headless GL context or no clip");
        return;
    }
    gl.context->makeCurrent();
    gl.renderer.invalidateStateCache();
    desktop_host::VideoPlayer player(false);
    desktop_host::VideoEvents events;
    player.load({clip()}, 1000.0);
    player.update(1000.0, events);
    player.draw(gl.renderer, 1366, 768);
    for (auto _ : state) {
        player.draw(gl.renderer, 1366, 768);
        glFinish();
    }
    budget(state);
}
BENCHMARK(BM_DrawLayerOnly)->Unit(benchmark::kMillisecond);

// A minute of a song played as the window plays it: the sound's clock leads (run with
// SDL_AUDIODRIVER=dummy where there is no sound device), the loop runs at 60 Hz on the wall
// clock, and each new picture is checked against the frames the song holds. In a window when a
// display is named, else on the headless context. Counters: frames_anchor (the song's frames in
// that minute), frames_shown, frames_dropped (never drawn, the gaps between shown pictures and
// any left at the end), frames_late (drawn more than one frame time after their moment); the
// label names the window kind and SDL's sound driver (none: the host clock leads).
void BM_MinuteInWindow(benchmark::State& state) {
    constexpr int kSeconds = 60;
    constexpr int kFrames = kSeconds * 30;
    static const std::string song = makeClip("numbaroo_bench_720p_minute.mp4", kSeconds);
    if (song.empty()) {
        state.SkipWithError("no clip");
        return;
    }
    std::unique_ptr<engine::SdlGLWindow> window;
    if (engine::SdlGLWindow::displayAvailable()) {
        // The headless context of the benchmarks before stays current otherwise, and X refuses
        // the window's make-current while it is.
        if (eglGetCurrentContext() != EGL_NO_CONTEXT)
            eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        window = engine::SdlGLWindow::create("video_frame_bench", 1366, 768);
    }
    std::unique_ptr<engine::Renderer> own;
    engine::GLContext* context = window.get();
    engine::Renderer* renderer = nullptr;
    if (context) {
        own = std::make_unique<engine::Renderer>();
        if (!own->init()) {
            state.SkipWithError("no renderer in the window");
            return;
        }
        renderer = own.get();
    } else {
        Gl& gl = Gl::get();
        if (!gl.ok) {
            state.SkipWithError("no window and no headless GL context");
            return;
        }
        context = gl.context.get();
        renderer = &gl.renderer;
    }
    context->makeCurrent();
    renderer->makeActive();
    renderer->invalidateStateCache();
    const int w = context->width(), h = context->height();
    renderer->setDefaultFramebuffer(context->framebuffer(), w, h);

    int shown = 0, dropped = 0, late = 0;
    std::string sound = "none";
    for (auto _ : state) {
        shown = dropped = late = 0;
        desktop_host::VideoPlayer player(true);
        desktop_host::VideoEvents events;
        if (SDL_WasInit(SDL_INIT_AUDIO) && SDL_GetCurrentAudioDriver())
            sound = SDL_GetCurrentAudioDriver();
        bool prepared = false, completed = false, failed = false;
        events.prepared = [&](int, int) { prepared = true; };
        events.complete = [&] { completed = true; };
        events.error = [&] { failed = true; };
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        player.load({song}, seconds());
        while (!prepared && !failed && seconds() < 10.0) {
            player.update(seconds(), events);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        player.play(seconds());
        const double playStart = seconds();
        int lastIndex = -1;
        int64_t lastPts = -1;
        Clock::time_point tick = Clock::now();
        while (!completed && !failed && seconds() - playStart < kSeconds + 5) {
            SDL_PumpEvents();
            const double now = seconds();
            player.update(now, events);
            const desktop_host::VideoFrame& frame = player.shownFrame();
            if (!frame.rgba.empty() && frame.ptsMs != lastPts) {
                const int index = int(std::lround(double(frame.ptsMs) / kFrameBudgetMs));
                ++shown;
                if (index > lastIndex + 1) dropped += index - lastIndex - 1;
                lastIndex = index;
                lastPts = frame.ptsMs;
                if (player.positionMs(now) - frame.ptsMs > kFrameBudgetMs) ++late;
            }
            glClearColor(0.f, 0.f, 0.f, 1.f);
            glClear(GL_COLOR_BUFFER_BIT);
            player.draw(*renderer, w, h);
            context->swapBuffers();
            tick += std::chrono::microseconds(16667);
            if (tick > Clock::now())
                std::this_thread::sleep_until(tick);
            else
                tick = Clock::now();
        }
        if (failed) {
            state.SkipWithError("the song failed");
            return;
        }
        dropped += std::max(0, kFrames - 1 - lastIndex);
    }
    state.counters["frames_anchor"] = kFrames;
    state.counters["frames_shown"] = shown;
    state.counters["frames_dropped"] = dropped;
    state.counters["frames_late"] = late;
    state.SetLabel(std::string(window ? "window" : "headless") + ", sound " + sound);
}
BENCHMARK(BM_MinuteInWindow)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
