// The desktop host's costs per call: a property write (the whole file rewritten atomically,
// with its fsyncs, for a store of N keys) and a plain call through the bridge and the host's
// checks. A frame that writes a property pays the first; every bridge call pays the second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/bridge/MoxGameUtils.h"
#include "engine/base/Log.h"
#include "host/desktop/DesktopHost.h"

namespace {

// A fresh folder for the host's files, removed at the end.
struct Folder {
    Folder() {
        char name[] = "/tmp/numbaroo-bench-XXXXXX";
        path = mkdtemp(name) ? name : "";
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

}  // namespace

BENCHMARK_MAIN();
