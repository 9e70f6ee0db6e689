// numbaroo, the desktop program: with a display it shows the drawing samples in an SDL2
// window (Space, Right or a right click: next sample; the left mouse button is one touch;
// Escape is the back key; Q or closing the window quits). Without a display it renders every
// sample headless into a folder (--out DIR, default build/screenshots) and says where.
#include <cstddef>  // AutoreleasePool.h uses size_t

#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/input/InputInjector.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLContext.h"
#include "engine/renderer/RenderSamples.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Screenshot.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace engine;

constexpr int kWidth = 1024;
constexpr int kHeight = 576;

void setUpDirector(Renderer& renderer, int pixelWidth, int pixelHeight) {
    Director* d = Director::getInstance();
    d->setFrameSize(Size(float(pixelWidth), float(pixelHeight)));
    d->setDesignResolutionSize(float(kWidth), float(kHeight), ResolutionPolicy::ShowAll);
    d->setRenderer(&renderer);
}

Scene* sampleScene(size_t index, const std::string& rtFile) {
    samples::Options options;
    options.renderTextureFile = rtFile;
    return samples::create(samples::names()[index], Size(float(kWidth), float(kHeight)), options);
}

// ---- Headless --------------------------------------------------------------------------------

int renderAllHeadless(const std::string& outDir) {
    auto context = HeadlessGLContext::create(kWidth, kHeight);
    Renderer renderer;
    if (!context || !renderer.init()) {
        std::fprintf(stderr, "numbaroo: no display and no headless GL context\n");
        return 1;
    }
    renderer.makeActive();
    renderer.setDefaultFramebuffer(context->framebuffer(), kWidth, kHeight);
    if (!FileUtils::createDirectory(outDir)) {
        std::fprintf(stderr, "numbaroo: cannot create %s\n", outDir.c_str());
        return 1;
    }
    std::printf("numbaroo: no display; rendering the samples to %s/\n", outDir.c_str());
    int failures = 0;
    for (size_t i = 0; i < samples::names().size(); ++i) {
        const std::string name = samples::names()[i];
        const std::string file = outDir + "/" + name + ".png";
        Director* director = Director::getInstance();
        director->reset();
        setUpDirector(renderer, kWidth, kHeight);
        PoolScope pool;
        Scene* scene = sampleScene(i, outDir + "/" + name + ".rt.png");
        if (scene) {
            director->runWithScene(scene);
            director->mainLoop(0.f);
        }
        FrameStats stats;
        const Image image = scene ? captureRunningScene(renderer, &stats) : Image();
        if (!image.empty() && image.savePng(file)) {
            std::printf("  %s (draw calls: %u, quads: %u)\n", file.c_str(), stats.drawCalls,
                        stats.quads);
        } else {
            std::fprintf(stderr, "  %s: failed\n", name.c_str());
            ++failures;
        }
        director->reset();
    }
    return failures ? 1 : 0;
}

// ---- Window ----------------------------------------------------------------------------------

// Window coordinates to drawable pixels (they differ on high-density screens).
void toPixels(SdlGLWindow& window, int x, int y, float& px, float& py) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window.window(), &ww, &wh);
    px = ww > 0 ? float(x) * float(window.width()) / float(ww) : float(x);
    py = wh > 0 ? float(y) * float(window.height()) / float(wh) : float(y);
}

int runWindow(SdlGLWindow& window, const std::string& outDir) {
    Renderer renderer;
    if (!renderer.init()) return 1;
    renderer.makeActive();
    renderer.setDefaultFramebuffer(0, window.width(), window.height());
    setUpDirector(renderer, window.width(), window.height());
    FileUtils::createDirectory(outDir);
    const std::string rtFile = outDir + "/window.rt.png";

    Director* director = Director::getInstance();
    bool running = true;
    director->setEndHandler([&running] { running = false; });
    size_t current = 0;
    director->runWithScene(sampleScene(current, rtFile));
    bool mouseDown = false;
    while (running) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            float x = 0.f, y = 0.f;
            switch (e.type) {
                case SDL_QUIT:
                    running = false;
                    break;
                case SDL_KEYDOWN:
                    if (e.key.keysym.sym == SDLK_ESCAPE) input::backKey();
                    if (e.key.keysym.sym == SDLK_q) running = false;
                    if (e.key.keysym.sym == SDLK_SPACE || e.key.keysym.sym == SDLK_RIGHT) {
                        current = (current + 1) % samples::names().size();
                        if (Scene* s = sampleScene(current, rtFile)) director->replaceScene(s);
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    toPixels(window, e.button.x, e.button.y, x, y);
                    if (e.button.button == SDL_BUTTON_RIGHT) {
                        current = (current + 1) % samples::names().size();
                        if (Scene* s = sampleScene(current, rtFile)) director->replaceScene(s);
                    } else if (e.button.button == SDL_BUTTON_LEFT) {
                        mouseDown = true;
                        input::touchDown(0, x, y);
                    }
                    break;
                case SDL_MOUSEMOTION:
                    toPixels(window, e.motion.x, e.motion.y, x, y);
                    if (mouseDown) input::touchMove(0, x, y);
                    break;
                case SDL_MOUSEBUTTONUP:
                    toPixels(window, e.button.x, e.button.y, x, y);
                    if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                        mouseDown = false;
                        input::touchUp(0, x, y);
                    }
                    break;
                default:
                    break;
            }
        }
        director->mainLoop();
        window.swapBuffers();
    }
    director->reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir = "build/screenshots";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            outDir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: numbaroo [--out DIR]\n");
            return 2;
        }
    }
    if (SdlGLWindow::displayAvailable()) {
        if (auto window = SdlGLWindow::create("Numbaroo", kWidth, kHeight)) {
            return runWindow(*window, outDir);
        }
        std::fprintf(stderr, "numbaroo: the window did not open; rendering headless\n");
    }
    return renderAllHeadless(outDir);
}
