// numbaroo-sim's cost of play: a simulated minute of scrolling, tapping and popups on the
// framework sample screen, run as the program the script tests run, with and without a
// screenshot every ten seconds. The target: a minute of play costs seconds, not a minute.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

// Ten seconds of a child's play, six times over.
std::string minuteOfPlay(bool screenshots) {
    std::string script;
    for (int round = 0; round < 6; ++round) {
        script +=
            "fling stag:scroll to stag:scroll+0,400\nwait 2\n"
            "fling stag:scroll+0,200 to stag:scroll+0,-250\nwait 2\n"
            "tap click:panel,3\nwait 1.7\ntap click:popup\nwait 1\nback\nwait 2.4\n";
        if (screenshots) script += "screenshot round" + std::to_string(round) + "\n";
    }
    return script;
}

void BM_SimulatedMinute(benchmark::State& state) {
    const bool screenshots = state.range(0) != 0;
    char folder[] = "/tmp/numbaroo-sim-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = folder;
    std::ofstream(dir + "/play.sim") << minuteOfPlay(screenshots);
    const std::string command = "'" + std::string(NUMBAROO_SIM_PROGRAM) + "' --script '" + dir +
                                "/play.sim' --out '" + dir + "/out' --resources '" +
                                NUMBAROO_SOURCE_ROOT + "/resources' >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("numbaroo-sim failed");
            break;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    state.counters["simulated_s_per_wall_s"] =
        benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimulatedMinute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
