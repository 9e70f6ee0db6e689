// Reading and playing scene files: a generated screen of N colour layers with one animated
// track per ten nodes, read from text, and one frame of its looping timeline.
#include <benchmark/benchmark.h>

#include <string>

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
    }
    state.counters["us_per_node"] = benchmark::Counter(
        static_cast<double>(nodes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadScreen)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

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
