// The headless run: each screen drawn once, then the framework screen driven through the
// engine's input injection with fixed frame steps and a simulated millisecond clock for the
// scroll view, so the pictures come out the same on every run.
#include "tools/desktop/Headless.h"

#include "Classes/framework/PlioScrollView.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/input/InputInjector.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLContext.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Screenshot.h"
#include "engine/renderer/TextureCache.h"
#include "tools/desktop/Screens.h"
#include "tools/samples/FrameworkSample.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace desktop {
namespace {

using engine::Vec2;

constexpr float kStep = 1.f / 60.f;

// The scroll view measures release speeds with this clock during the script.
int64_t g_frames = 0;
int64_t simulatedMillis() {
    return std::llround(double(g_frames) * 1000.0 / 60.0);
}

// Every frame is ended on the context as a window's would be: unended frames pile up in the
// software rasterizer.
engine::GLContext* g_context = nullptr;
void frame(float dt) {
    engine::Director::getInstance()->mainLoop(dt);
    if (g_context) g_context->swapBuffers();
}

void frames(int count) {
    for (int i = 0; i < count; ++i) {
        ++g_frames;
        frame(kStep);
    }
}

// What the texture cache holds while a screen is on show.
void reportCache(const std::string& screen) {
    const engine::TextureCache* cache = engine::TextureCache::getInstance();
    std::printf("  %s: texture cache %zu texture(s), %.1f KiB\n", screen.c_str(), cache->count(),
                double(cache->totalBytes()) / 1024.0);
}

// A screen has gone: what only it used goes too, as on the app's scene changes.
void purgeCaches() {
    engine::SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
    engine::TextureCache::getInstance()->removeUnusedTextures();
}

// A finger moving from `from` to `to` in `steps` moves, one frame apart.
void slide(const Vec2& from, const Vec2& to, int steps) {
    for (int i = 1; i <= steps; ++i) {
        engine::input::moveTo(from + (to - from) * (float(i) / float(steps)));
        frames(1);
    }
}

// The render-texture sample loads its picture back by name, and relative names are looked up
// under the resource root, not the working folder.
std::string absolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.string();
}

Vec2 centreOf(const engine::Node* node) {
    const engine::Size s = node->getContentSize();
    return node->convertToWorldSpace(Vec2(s.width * 0.5f, s.height * 0.5f));
}

class Shooter {
public:
    Shooter(engine::Renderer& renderer, std::string outDir)
        : renderer_(renderer), outDir_(std::move(outDir)) {}

    // Saves the running scene as outDir/name.png and lists it.
    void shoot(const std::string& name, const char* note = nullptr) {
        const std::string file = outDir_ + "/" + name + ".png";
        engine::FrameStats stats;
        const engine::Image image = captureRunningScene(renderer_, &stats);
        if (!image.empty() && image.savePng(file)) {
            std::printf("  %s (draw calls: %u, quads: %u)%s%s\n", file.c_str(), stats.drawCalls,
                        stats.quads, note ? " - " : "", note ? note : "");
        } else {
            std::fprintf(stderr, "  %s: failed\n", file.c_str());
            ++failures_;
        }
    }
    void fail(const char* what) {
        std::fprintf(stderr, "  %s\n", what);
        ++failures_;
    }
    int failures() const { return failures_; }

private:
    engine::Renderer& renderer_;
    std::string outDir_;
    int failures_ = 0;
};

void renderSamples(engine::Renderer& renderer, const std::string& outDir, Shooter& shooter) {
    engine::Director* director = engine::Director::getInstance();
    for (size_t i = 1; i < screenCount(); ++i) {
        const std::string name = screenName(i);
        director->reset();
        setUpDirector(&renderer, i, kSampleWidth, kSampleHeight);
        engine::PoolScope pool;
        engine::Scene* scene = createScreen(i, absolutePath(outDir + "/" + name + ".rt.png"));
        if (!scene) {
            shooter.fail(("the sample \"" + name + "\" could not be made").c_str());
            continue;
        }
        director->runWithScene(scene);
        frame(0.f);
        shooter.shoot(name);
        reportCache(name);
        director->reset();
        pool.pool().drain();
        purgeCaches();
    }
}

// The framework screen: at rest, mid-drag, mid-bounce past the end, a tapped panel, the popup.
void renderFrameworkScript(engine::Renderer& renderer, Shooter& shooter) {
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    setUpDirector(&renderer, 0, kFrameworkWidth, kFrameworkHeight);
    PlioScrollView::setClock(&simulatedMillis);
    g_frames = 0;
    {
        engine::PoolScope pool;
        engine::RefPtr<FrameworkSampleScene> screen = FrameworkSampleScene::create();
        PlioScrollView* scroll = screen ? screen->getScrollView() : nullptr;
        if (!scroll) {
            shooter.fail("the framework screen could not be made");
            director->reset();
            PlioScrollView::setClock(nullptr);
            return;
        }
        director->runWithScene(screen.get());
        frame(0.f);
        frames(30);
        shooter.shoot("framework-1-screen", "the framework sample screen");

        // Drag the panels up by 300 points and hold the finger there.
        const engine::Rect view = scroll->getViewRect();
        const Vec2 middle(view.origin.x + view.size.width * 0.5f,
                          view.origin.y + view.size.height * 0.5f);
        const Vec2 start = middle - Vec2(0.f, 150.f);
        const float before = scroll->getContentOffset().y;
        engine::input::pressAt(start);
        frames(1);
        slide(start, start + Vec2(0.f, 300.f), 15);
        if (scroll->getContentOffset().y <= before) shooter.fail("the drag did not scroll");
        shooter.shoot("framework-2-drag", "dragged up by 300 points");
        frames(20);  // held still: the release will not glide
        engine::input::releaseAt(start + Vec2(0.f, 300.f));
        frames(90);

        // Pull the last row past the end of the content, let go and catch it springing back.
        const Vec2 low = middle - Vec2(0.f, 200.f);
        engine::input::pressAt(low);
        frames(1);
        slide(low, low + Vec2(0.f, 420.f), 12);
        engine::input::releaseAt(low + Vec2(0.f, 420.f));
        frames(10);
        const engine::Vec2 upper = scroll->maxContainerOffset();
        if (!(scroll->getContentOffset().y > upper.y + 1.f)) {
            shooter.fail("the content was not past its end after the pull");
        }
        shooter.shoot("framework-3-bounce", "springing back after a pull past the end");
        frames(120);

        // Tap the first panel whose middle shows in the window.
        engine::Node* tapped = nullptr;
        int table = 0;
        for (int t = 9; t >= 2 && !tapped; --t) {
            engine::Node* panel = screen->getPanel(t);
            if (panel && view.containsPoint(centreOf(panel))) {
                tapped = panel;
                table = t;
            }
        }
        if (tapped) {
            engine::input::tap(centreOf(tapped));
            frames(3);
            if (screen->getPickedTable() != table) shooter.fail("the tap did not pick its panel");
            shooter.shoot("framework-4-tap", "a tapped panel flashes; the badge shows its table");
        } else {
            shooter.fail("no panel in the window to tap");
        }
        frames(40);

        // The button opens the popup; the back key closes it again.
        if (engine::Node* button = screen->getPopupButton()) engine::input::tap(centreOf(button));
        frames(30);
        if (!screen->getPopup()) shooter.fail("the button did not open the popup");
        shooter.shoot("framework-5-popup", "the popup the button opens");
        engine::input::backKey();
        frames(2);
        if (screen->getPopup()) shooter.fail("the back key did not close the popup");
        reportCache("framework");
        director->reset();
    }
    purgeCaches();
    PlioScrollView::setClock(nullptr);
}

}  // namespace

int renderHeadless(const std::string& outDir) {
    auto context = engine::HeadlessGLContext::create(kFrameworkWidth, kFrameworkHeight);
    engine::Renderer renderer;
    if (!context || !renderer.init()) {
        std::fprintf(stderr, "numbaroo: no display and no headless GL context\n");
        return 1;
    }
    renderer.makeActive();
    renderer.setDefaultFramebuffer(context->framebuffer(), kFrameworkWidth, kFrameworkHeight);
    if (!engine::FileUtils::createDirectory(outDir)) {
        std::fprintf(stderr, "numbaroo: cannot create %s\n", outDir.c_str());
        return 1;
    }
    std::printf("numbaroo: no display; rendering the screens to %s/\n", outDir.c_str());
    g_context = context.get();
    Shooter shooter(renderer, outDir);
    renderSamples(renderer, outDir, shooter);
    renderFrameworkScript(renderer, shooter);
    engine::Director::getInstance()->setRenderer(nullptr);
    g_context = nullptr;
    return shooter.failures() ? 1 : 0;
}

}  // namespace desktop
