// One frame of the engine core under load: 10,000 nodes in a running scene, each with two
// endless actions and a scheduled function, plus every node's world transform.
// Reports the cost per node (ns_per_node) so the figure stays comparable as the count changes.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/actions/ActionInterval.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"

namespace {

using namespace engine;

void BM_CoreFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Director* director = Director::getInstance();
    director->reset();
    {
        PoolScope pool;
        Scene* scene = Scene::create();
        director->runWithScene(scene);
        director->mainLoop(1.f / 60.f);

        long ticks = 0;
        for (int i = 0; i < count; ++i) {
            Node* node = Node::create();
            node->setContentSize(Size(20, 20));
            node->setAnchorPoint(Vec2(0.5f, 0.5f));
            node->setPosition(static_cast<float>(i % 100) * 13.f,
                              static_cast<float>(i / 100) * 7.f);
            scene->addChild(node);
            node->runAction(RepeatForever::create(Sequence::create(
                {MoveBy::create(1.f, Vec2(10, 5)), MoveBy::create(1.f, Vec2(-10, -5))})));
            node->runAction(RepeatForever::create(RotateBy::create(2.f, 360.f)));
            node->schedule([&ticks](float) { ++ticks; }, "tick");
        }
        director->mainLoop(1.f / 60.f);

        double seconds = 0.0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            director->mainLoop(1.f / 60.f);
            for (Node* node : scene->getChildren()) {
                AffineTransform world = node->nodeToWorldTransform();
                benchmark::DoNotOptimize(world);
            }
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        benchmark::DoNotOptimize(ticks);
        const double nodeFrames = static_cast<double>(state.iterations()) * count;
        state.counters["ns_per_node"] = nodeFrames > 0 ? seconds * 1e9 / nodeFrames : 0.0;
        state.counters["nodes"] = count;
        director->reset();
    }
}

BENCHMARK(BM_CoreFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
