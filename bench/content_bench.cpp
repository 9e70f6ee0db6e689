// Content costs beside their anchors in one run: calcMD5 over a 256 MiB file against the
// system's md5sum on the same file (target: at least 0.9 of its throughput), and the time from
// cancelling a running download to its state-4 report on the engine thread (target: 100 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Classes/bridge/MoxGameContentProxy.h"
#include "engine/base/Log.h"
#include "host/desktop/ContentServer.h"
#include "host/desktop/DesktopHost.h"
#include "host/desktop/Md5.h"

// Measures file hashing and download cancelling, then prints a short verdict after the usual
// benchmark table. The two hashing benchmarks read one shared file, which is created on first use
// and removed at exit, and each hashes it once untimed before its loop. The cancel benchmark
// drives the host's frames itself and learns about progress through a handler that stores the
// latest state. A custom reporter picks the rates and the cancel time out of the finished runs,
// and main compares them once everything has run.
extern char** environ;

namespace {

// 256 << 20 is 268,435,456 bytes; both hashing loops multiply it by their iterations, so it has to
// match what is really written.
constexpr size_t kFileBytes = 256u << 20;

// A folder under the system's temporary directory with the 256 MiB file, made once.
struct BigFile {
    BigFile() {
        std::error_code ec;
        std::string pattern =
            (std::filesystem::temp_directory_path(ec) / "numbaroo-bench-XXXXXX").string();
        // mkdtemp replaces the X's inside pattern itself, so pattern holds the real folder name
        // afterwards. On failure folder stays empty, which tells the destructor to remove nothing.
        folder = mkdtemp(pattern.data()) ? pattern : "";
        path = folder + "/big.bin";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        // 2^18 values of 4 bytes make a 1 MiB block, so the loop below writes 256 of them.
        std::vector<uint32_t> block(1 << 18);
        uint32_t x = 12345;
        for (size_t written = 0; written < kFileBytes; written += block.size() * 4) {
            for (auto& v : block) {
                // The seed is fixed and the arithmetic wraps at 32 bits, so every run hashes the
                // same bytes. x carries over from block to block, so blocks continue the sequence
                // and do not restart it.
                x = x * 1664525u + 1013904223u;
                v = x;
            }
            std::fwrite(block.data(), 4, block.size(), f);
        }
        std::fclose(f);
    }
    ~BigFile() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
    std::string path;
};

// The static is built on the first call and destroyed at normal exit, so a run filtered down to
// other benchmarks never writes the file.
BigFile& bigFile() {
    static BigFile file;
    return file;
}

// md5sum FILE, its output thrown away; no shell between us and the program.
bool runMd5sum(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // argv needs writable char pointers, hence the local strings; they must outlive the spawn
    // call.
    std::string program = "md5sum";
    std::string file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "md5sum", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself. With a nonzero result there is no child to
    // wait for.
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code means something only after a normal exit, so WIFEXITED is tested first; a
    // child killed by a signal counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_CalcMd5(benchmark::State& state) {
    const std::string& path = bigFile().path;
    desktop_host::fileMd5(path);  // the page cache warm for both
    for (auto _ : state) {
        if (desktop_host::fileMd5(path).empty()) state.SkipWithError("calcMD5 failed");
    }
    // This is what makes the library add the bytes_per_second counter that Reporter looks for.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_CalcMd5)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Md5sum(benchmark::State& state) {
    const std::string& path = bigFile().path;
    runMd5sum(path);
    for (auto _ : state) {
        if (!runMd5sum(path)) state.SkipWithError("md5sum failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}
// Wall time is essential here: the hashing happens in a child process, whose work this thread's
// CPU clock does not show. The other hashing benchmark uses the same clock so that the two rates
// compare.
BENCHMARK(BM_Md5sum)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Registers itself on construction but does not unregister on destruction, so the owner must call
// removeHandler before it goes out of scope.
struct Reports : MoxGameContentProxyHandler {
    Reports() { MoxGameContentProxy::sharedInstance()->addHandler(this, 0); }
    void onMoxGameContentProxyDownloadState(const std::string&, uint64_t, uint64_t,
                                            DownloadState s) override {
        last = s;
        ++count;
    }
    int last = 0;
    int count = 0;
};

// From cancelDownload to the state-4 report, with the engine thread running frames every ms.
void BM_CancelToReport(benchmark::State& state) {
    engine::setLogLevel(engine::LogLevel::Warn);
    const std::string folder = bigFile().folder;
    desktop_host::HostConfig config;
    config.writableDir = folder + "/host";
    config.contentDir = folder;
    config.bandwidth = 1 << 20;
    desktop_host::SimulatedClock clock(0);
    desktop_host::DesktopHost host(config, &clock);
    host.install();
    Reports reports;
    auto* proxy = MoxGameContentProxy::sharedInstance();
    const std::string url = config.contentOrigin + "big.bin";
    // Runs frames until pred holds, testing it before the first frame. It gives up silently after
    // 10,000 rounds, at least 10 seconds of sleeping, so callers must check the outcome
    // themselves. The 1 ms sleep also limits how finely the cancel time can be resolved.
    auto frameUntil = [&](auto pred) {
        for (int i = 0; i < 10000 && !pred(); ++i) {
            host.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    for (auto _ : state) {
        proxy->deleteFile(url);
        // Cleared after deleteFile, so a report made during that call is not mistaken for the new
        // download's first one.
        reports.count = 0;
        proxy->download(url, "", true, 0);
        frameUntil([&] { return reports.count > 0; });
        const auto began = std::chrono::steady_clock::now();
        proxy->cancelDownload(url);
        frameUntil(
            [&] { return reports.last == MoxGameContentProxyHandler::DOWNLOAD_STATE_CANCELED; });
        // Only the span from the cancel call to the seen report is counted; deleting, starting and
        // waiting for the first report stay outside it.
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        if (reports.last != MoxGameContentProxyHandler::DOWNLOAD_STATE_CANCELED)
            state.SkipWithError("no state 4");
        // Without this reset, the next round's wait would find the old cancelled state and end at
        // once.
        reports.last = 0;
    }
    // The proxy is a shared instance that outlasts this function, so it must let go of the local
    // handler first.
    MoxGameContentProxy::sharedInstance()->removeHandler(&reports);
}
BENCHMARK(BM_CancelToReport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Keeps each run's throughput for the closing comparison.
class Reporter : public benchmark::ConsoleReporter {
public:
    Reporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) rates[run.benchmark_name()] = it->second;
            // The adjusted time is per iteration and in the benchmark's own unit, milliseconds
            // here, so it needs no conversion.
            if (run.benchmark_name().find("CancelToReport") != std::string::npos)
                cancelMs = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
    // Negative means that the cancel benchmark has not reported, and main then leaves its line
    // out.
    double cancelMs = -1.0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ours = 0.0, theirs = 0.0;
    for (const auto& [name, rate] : reporter.rates) {
        // The names carry suffixes for the iterations and the clock, so they are matched by a
        // part. "CalcMd5" and "Md5sum" do not occur in each other's names.
        if (name.find("CalcMd5") != std::string::npos) ours = rate;
        if (name.find("Md5sum") != std::string::npos) theirs = rate;
    }
    // Both rates are needed, since a filter may leave one out. For example, 540 against 600 MiB/s
    // prints 0.90. The result is only printed and does not change the exit code.
    if (ours > 0.0 && theirs > 0.0) {
        std::printf("calcMD5 %.0f MiB/s, md5sum %.0f MiB/s: %.2f of md5sum (target 0.90)\n",
                    ours / (1 << 20), theirs / (1 << 20), ours / theirs);
    }
    if (reporter.cancelMs >= 0.0)
        std::printf("cancel to state 4: %.1f ms (target 100 ms)\n", reporter.cancelMs);
    benchmark::Shutdown();
    return 0;
}
