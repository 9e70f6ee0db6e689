// The desktop host's costs per call: a property write (the whole file rewritten atomically,
// with its fsyncs, for a store of N keys) and a plain call through the bridge and the host's
// checks. A frame that writes a property pays the first; every bridge call pays the second.
// The camera: a frame of the generated scene (each drawn frame of the preview) and the photo of
// a capture (the preview's picture at 768 x 768 encoded as JPEG, on the capture's worker).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/bridge/MoxGameUtils.h"
#include "engine/base/Log.h"
#include "host/desktop/CameraPicture.h"
#include "host/desktop/DesktopHost.h"

namespace {

// A fresh folder for the host's files, removed at the end.
struct Folder {
    Folder() {
        std::error_code ec;
        std::string pattern =
            (std::filesystem::temp_directory_path(ec) / "numbaroo-bench-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~Folder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

void BM_PropertyWrite(benchmark::State& state) {
    engine::setLogLevel(engine::LogLevel::Warn);
    Folder folder;
    desktop_host::HostConfig config;
    config.writableDir = folder.path;
    desktop_host::SimulatedClock clock(0);
    desktop_host::DesktopHost host(config, &clock);
    host.install();
    for (int i = 0; i < state.range(0); ++i)
        MoxGameProperty::sharedInstance()->setString("key" + std::to_string(i), "value");
    int n = 0;
    for (auto _ : state)
        MoxGameProperty::sharedInstance()->setInt("scroll", ++n);
}
BENCHMARK(BM_PropertyWrite)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_PlainCall(benchmark::State& state) {
    engine::setLogLevel(engine::LogLevel::Warn);
    Folder folder;
    desktop_host::HostConfig config;
    config.writableDir = folder.path;
    desktop_host::SimulatedClock clock(0);
    desktop_host::DesktopHost host(config, &clock);
    host.install();
    for (auto _ : state)
        benchmark::DoNotOptimize(MoxGameUtils::sharedInstance()->getNetworkState());
}
BENCHMARK(BM_PlainCall)->Unit(benchmark::kNanosecond);

void BM_GeneratedCameraFrame(benchmark::State& state) {
    desktop_host::CameraFrame frame;
    double t = 0.0;
    for (auto _ : state) {
        desktop_host::drawGeneratedScene(t, &frame);
        t += 1.0 / 60.0;
        benchmark::DoNotOptimize(frame.rgba.data());
    }
}
BENCHMARK(BM_GeneratedCameraFrame)->Unit(benchmark::kMillisecond);

void BM_CapturePhoto(benchmark::State& state) {
    desktop_host::CameraFrame frame;
    desktop_host::drawGeneratedScene(1.0, &frame);
    std::vector<uint8_t> jpeg;
    for (auto _ : state) {
        const engine::Image photo = desktop_host::previewPicture(frame, 768, 768, false);
        photo.encodeJpeg(jpeg, 92);
        benchmark::DoNotOptimize(jpeg.data());
    }
}
BENCHMARK(BM_CapturePhoto)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
