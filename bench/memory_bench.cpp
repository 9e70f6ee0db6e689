// Peak memory of the desktop program's headless run beside its anchor, a process that only
// makes the headless GL context, measured in the same run. Each is a child process, so each
// peak (resident set, from wait4) is its own; peak_MiB is the figure, over_bare_MiB what the
// program holds beyond the bare context.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/GLContext.h"
#include "engine/renderer/GL.h"

extern char** environ;

namespace {

constexpr const char* kBareFlag = "--bare-context";
// The desktop program's headless screen size.
constexpr int kWidth = 1366;
constexpr int kHeight = 768;

std::string g_self;
double g_bareMiB = 0.0;

// The child's work when run with kBareFlag: the context, one cleared frame, nothing else.
int bareContext() {
    auto context = engine::HeadlessGLContext::create(kWidth, kHeight);
    if (!context) return 1;
    glBindFramebuffer(GL_FRAMEBUFFER, context->framebuffer());
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    context->swapBuffers();
    return 0;
}

// Runs the program without a display; answers its peak resident set in MiB, or a negative
// value when it could not run or did not exit with 0.
double peakMiB(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) && std::strncmp(*e, "WAYLAND_DISPLAY=", 16)) {
            env.push_back(*e);
        }
    }
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program lists its pictures on stdout; the table is what this run prints.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1.0;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return -1.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return double(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void BM_BareHeadlessContext(benchmark::State& state) {
    double peak = 0.0;
    for (auto _ : state)
        peak = peakMiB({g_self, kBareFlag});
    if (peak < 0.0) {
        state.SkipWithError("the bare context could not be made");
        return;
    }
    g_bareMiB = peak;
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_BareHeadlessContext)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DesktopHeadlessRun(benchmark::State& state) {
#ifdef NUMBAROO_DESKTOP_PROGRAM
    std::error_code ec;
    const std::filesystem::path out =
        std::filesystem::temp_directory_path(ec) / ("numbaroo-memory-" + std::to_string(getpid()));
    double peak = 0.0;
    for (auto _ : state)
        peak = peakMiB({NUMBAROO_DESKTOP_PROGRAM, "--out", out.string()});
    std::filesystem::remove_all(out, ec);
    if (peak < 0.0) {
        state.SkipWithError("the desktop program failed");
        return;
    }
    state.counters["peak_MiB"] = peak;
    if (g_bareMiB > 0.0) state.counters["over_bare_MiB"] = peak - g_bareMiB;
#else
    state.SkipWithError("built without the desktop program");
#endif
}
BENCHMARK(BM_DesktopHeadlessRun)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && !std::strcmp(argv[1], kBareFlag)) return bareContext();
    std::error_code ec;
    g_self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) g_self = argv[0];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
