// Reading and playing scene files: a generated screen of N colour layers with one animated
// track per ten nodes, read from text, and one frame of its looping timeline. The bare jsoncpp
// parse of the same text is the anchor the reader's figure is judged against (target: reading
// takes at most 1.5 times the parse); BM_ReadOverParse prints the two side by side.
#include <benchmark/benchmark.h>
#include <json/reader.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/scene/SceneReader.h"
#include "engine/scene/TimelineManager.h"

namespace {

std::string makeScreen(int nodes) {
    std::string json = R"({"version": 1, "root": {"class": "Node", "id": "root",
        "contentSize": ["100%", "100%"], "children": [)";
    for (int i = 0; i < nodes; ++i) {
        if (i) json += ",";
        json += R"({"class": "LayerColor", "id": "n)" + std::to_string(i) +
                R"(", "contentSize": [20, 20], "position": [)" + std::to_string(i % 60 * 20) +
                ", " + std::to_string(i / 60 * 20) + R"(], "color": [255, 128, 0],
                "extTags": "cell, #touchable#"})";
    }
    json +=
        R"(]}, "timelines": [{"name": "move", "length": 2, "autoPlay": true, "next": "move", "tracks": [)";
    for (int i = 0; i < nodes; i += 10) {
        if (i) json += ",";
        json += R"({"node": "n)" + std::to_string(i) + R"(", "property": "position",
            "keyframes": [{"time": 0, "value": [0, 0], "ease": "inOut", "rate": 2},
                          {"time": 2, "value": [300, 200]}]})";
    }
    json += "]}]}";
    return json;
}

void BM_ReadScreen(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    const std::string text = makeScreen(nodes);
    engine::SceneReader reader;
    for (auto _ : state) {
        engine::PoolScope scope;
        engine::Node* root =
            reader.readFromText(text, "bench.ccbi", nullptr, engine::Size(1366, 768));
        benchmark::DoNotOptimize(root);
        // The auto-play timeline is an action on the root; without this the action manager
        // would keep every tree read so far (and grow with each iteration).
        if (root) root->cleanup();
    }
    state.counters["us_per_node"] = benchmark::Counter(
        static_cast<double>(nodes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadScreen)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The anchor: a bare jsoncpp parse of the same text (default options), and freeing its values.
void BM_ParseScreenJson(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    const std::string text = makeScreen(nodes);
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
    for (auto _ : state) {
        Json::Value doc;
        std::string errors;
        const bool ok = parser->parse(text.data(), text.data() + text.size(), &doc, &errors);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(doc);
    }
    state.counters["us_per_node"] = benchmark::Counter(
        static_cast<double>(nodes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseScreenJson)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Both in turn within each iteration, so a machine whose load drifts during the run still
// compares like with like: "ratio" is the median read over the median parse. Each runs three
// times in a row and the first run is not counted, so each is timed in its own steady state
// (right after the other, the allocator holds the other's freed memory). Freeing the read
// tree (the screen going away) is timed apart, in "teardown_ms"; the parse's freeing of its
// values is part of the parse, as it is part of the read.
void BM_ReadOverParse(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    const int nodes = static_cast<int>(state.range(0));
    const std::string text = makeScreen(nodes);
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
    engine::SceneReader reader;
    std::vector<double> reads;
    std::vector<double> parses;
    std::vector<double> teardowns;
    constexpr int kRuns = 3;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            const Clock::time_point start = Clock::now();
            {
                Json::Value doc;
                std::string errors;
                const bool ok =
                    parser->parse(text.data(), text.data() + text.size(), &doc, &errors);
                benchmark::DoNotOptimize(ok);
            }
            if (run > 0) parses.push_back(ms(Clock::now() - start));
        }
        for (int run = 0; run < kRuns; ++run) {
            const Clock::time_point start = Clock::now();
            Clock::time_point read;
            {
                engine::PoolScope scope;
                engine::Node* root =
                    reader.readFromText(text, "bench.ccbi", nullptr, engine::Size(1366, 768));
                benchmark::DoNotOptimize(root);
                read = Clock::now();
                if (root) root->cleanup();
            }
            if (run > 0) {
                reads.push_back(ms(read - start));
                teardowns.push_back(ms(Clock::now() - read));
            }
        }
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double parseMs = median(parses);
    const double readMs = median(reads);
    state.counters["parse_ms"] = parseMs;
    state.counters["read_ms"] = readMs;
    state.counters["teardown_ms"] = median(teardowns);
    state.counters["ratio"] = readMs / parseMs;
}
BENCHMARK(BM_ReadOverParse)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PlayTimelineFrame(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    engine::AutoreleasePool pool;
    engine::SceneReader reader;
    engine::Scene* scene = engine::Scene::create();
    engine::Node* root =
        reader.readFromText(makeScreen(nodes), "bench.ccbi", nullptr, engine::Size(1366, 768));
    if (!root) {
        state.SkipWithError("the generated screen did not load");
        return;
    }
    scene->addChild(root);
    director->runWithScene(scene);
    for (auto _ : state)
        director->mainLoop(1.f / 60.f);
    state.counters["tracks"] = nodes / 10;
    director->reset();
}
BENCHMARK(BM_PlayTimelineFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
