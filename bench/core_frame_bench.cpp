// One frame of the engine core under load: 10,000 nodes in a running scene, each with two
// endless actions and a scheduled function, plus every node's world transform.
// Reports the cost per node (ns_per_node) beside a plain loop doing the same arithmetic
// (anchor_ns_per_node), timed in the same iterations so machine load hits both alike.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "engine/actions/ActionInterval.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"

namespace {

using namespace engine;

constexpr float kDt = 1.f / 60.f;
constexpr float kTolerance = 2e-5f;  // the actions' end allowance for a two-second round
constexpr float kDegToRad = 3.14159265358979323846f / 180.f;

// The same work without the engine's objects: per node the scheduled tick, the two moves of
// one second in turn and the endless two-second turn, each advanced and interpolated the way
// the actions do it, then the node's matrix (with its sine and cosine) composed with its
// parent's. No virtual calls, no reference counts, nodes side by side in one array.
class PlainFrame {
public:
    explicit PlainFrame(int count) {
        nodes_.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            PlainNode& n = nodes_[size_t(i)];
            n.x = n.startX = float(i % 100) * 13.f;
            n.y = n.startY = float(i / 100) * 7.f;
        }
    }

    void step(float dt) {
        for (PlainNode& n : nodes_) {
            ++ticks_;

            n.moveElapsed += dt;
            if (n.moveElapsed >= 2.f - kTolerance) {
                n.x = n.startX;
                n.y = n.startY;
                n.moveElapsed -= 2.f;
            }
            const float time = n.moveElapsed;
            float dx = 10.f, dy = 5.f, fromX = n.startX, fromY = n.startY, local = time;
            if (time + kTolerance >= 1.f) {
                dx = -10.f;
                dy = -5.f;
                fromX += 10.f;
                fromY += 5.f;
                local = time - 1.f;
            }
            n.x = fromX * (1.f - local) + (fromX + dx) * local;
            n.y = fromY * (1.f - local) + (fromY + dy) * local;

            n.turnElapsed += dt;
            if (n.turnElapsed >= 2.f - kTolerance) {
                n.turnStart += 360.f;
                n.turnElapsed -= 2.f;
            }
            const float t = n.turnElapsed / 2.f;
            n.rotation = n.turnStart * (1.f - t) + (n.turnStart + 360.f) * t;

            const float rad = -n.rotation * kDegToRad;
            const float cosR = std::cos(rad), sinR = std::sin(rad);
            const float a = cosR, b = sinR, c = -sinR, d = cosR;
            const float tx = n.x - (a * 10.f + c * 10.f);
            const float ty = n.y - (b * 10.f + d * 10.f);
            n.world[0] = pa_ * a + pc_ * b;
            n.world[1] = pb_ * a + pd_ * b;
            n.world[2] = pa_ * c + pc_ * d;
            n.world[3] = pb_ * c + pd_ * d;
            n.world[4] = pa_ * tx + pc_ * ty + ptx_;
            n.world[5] = pb_ * tx + pd_ * ty + pty_;
        }
        benchmark::DoNotOptimize(nodes_.data());
        benchmark::ClobberMemory();
    }

    long ticks() const { return ticks_; }

private:
    struct PlainNode {
        float x = 0.f, y = 0.f, rotation = 0.f;
        float startX = 0.f, startY = 0.f, turnStart = 0.f;
        float moveElapsed = 0.f, turnElapsed = 0.f;
        float world[6] = {};
    };
    std::vector<PlainNode> nodes_;
    float pa_ = 1.f, pb_ = 0.f, pc_ = 0.f, pd_ = 1.f, ptx_ = 0.f, pty_ = 0.f;
    long ticks_ = 0;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CoreFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Director* director = Director::getInstance();
    director->reset();
    {
        PoolScope pool;
        Scene* scene = Scene::create();
        director->runWithScene(scene);
        director->mainLoop(kDt);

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
        director->mainLoop(kDt);

        PlainFrame plain(count);
        plain.step(kDt);

        double seconds = 0.0;
        double anchorSeconds = 0.0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            director->mainLoop(kDt);
            for (Node* node : scene->getChildren()) {
                AffineTransform world = node->nodeToWorldTransform();
                benchmark::DoNotOptimize(world);
            }
            const double frame = secondsSince(start);
            seconds += frame;
            state.SetIterationTime(frame);

            const auto anchorStart = std::chrono::steady_clock::now();
            plain.step(kDt);
            anchorSeconds += secondsSince(anchorStart);
        }
        benchmark::DoNotOptimize(ticks);
        benchmark::DoNotOptimize(plain.ticks());
        const double nodeFrames = static_cast<double>(state.iterations()) * count;
        if (nodeFrames > 0) {
            state.counters["ns_per_node"] = seconds * 1e9 / nodeFrames;
            state.counters["anchor_ns_per_node"] = anchorSeconds * 1e9 / nodeFrames;
            if (anchorSeconds > 0) state.counters["vs_anchor"] = seconds / anchorSeconds;
        }
        state.counters["nodes"] = count;
        director->reset();
    }
}

BENCHMARK(BM_CoreFrame)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
