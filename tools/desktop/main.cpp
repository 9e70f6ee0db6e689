// numbaroo, the desktop program: with a display it shows the framework sample screen in an SDL2
// window, then the engine's drawing samples (Tab, N, Space, Right or a right click: next
// screen; the left mouse button is one touch; Escape is the back key, which closes a popup or
// leaves the framework screen and so the program; Q or closing the window quits). Without a
// display it renders every screen and a scripted visit headless into a folder (--out DIR,
// default build/screenshots) and says where.

#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/input/InputInjector.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLContext.h"
#include "engine/renderer/Renderer.h"
#include "tools/desktop/Headless.h"
#include "tools/desktop/Screens.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

using namespace engine;

// The window shows the 16:9 screens at three quarters of the app's design size.
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 576;
constexpr Uint32 kFrameMillis = 1000 / 60;

// Window coordinates to drawable pixels (they differ on high-density screens).
void toPixels(SdlGLWindow& window, int x, int y, float& px, float& py) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window.window(), &ww, &wh);
    px = ww > 0 ? float(x) * float(window.width()) / float(ww) : float(x);
    py = wh > 0 ? float(y) * float(window.height()) / float(wh) : float(y);
}

class WindowRun {
public:
    WindowRun(SdlGLWindow& window, Renderer& renderer, std::string rtFile)
        : window_(window), renderer_(renderer), rtFile_(std::move(rtFile)) {}

    // Shows the screen at `index`, ending any touch the old one was following.
    void show(size_t index) {
        desktop::setUpDirector(&renderer_, index, window_.width(), window_.height());
        Scene* scene = desktop::createScreen(index, rtFile_);
        if (!scene) return;
        if (mouseDown_) {
            input::cancelAllTouches();
            mouseDown_ = false;
        }
        current_ = index;
        Director* director = Director::getInstance();
        if (director->getRunningScene()) {
            director->replaceScene(scene);
        } else {
            director->runWithScene(scene);
        }
    }
    void next() { show((current_ + 1) % desktop::screenCount()); }

    // One batch of SDL events; false once the program should end.
    bool handleEvents() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            float x = 0.f, y = 0.f;
            switch (e.type) {
                case SDL_QUIT:
                    return false;
                case SDL_KEYDOWN:
                    switch (e.key.keysym.sym) {
                        case SDLK_ESCAPE:
                            input::backKey();
                            break;
                        case SDLK_q:
                            return false;
                        case SDLK_TAB:
                        case SDLK_n:
                        case SDLK_SPACE:
                        case SDLK_RIGHT:
                            next();
                            break;
                        default:
                            break;
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    toPixels(window_, e.button.x, e.button.y, x, y);
                    if (e.button.button == SDL_BUTTON_RIGHT) {
                        next();
                    } else if (e.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
                        mouseDown_ = true;
                        input::touchDown(0, x, y);
                    }
                    break;
                case SDL_MOUSEMOTION:
                    toPixels(window_, e.motion.x, e.motion.y, x, y);
                    if (mouseDown_) input::touchMove(0, x, y);
                    break;
                case SDL_MOUSEBUTTONUP:
                    toPixels(window_, e.button.x, e.button.y, x, y);
                    if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                        mouseDown_ = false;
                        input::touchUp(0, x, y);
                    }
                    break;
                default:
                    break;
            }
        }
        return true;
    }

private:
    SdlGLWindow& window_;
    Renderer& renderer_;
    std::string rtFile_;
    size_t current_ = 0;
    bool mouseDown_ = false;
};

int runWindow(SdlGLWindow& window, const std::string& outDir) {
    Renderer renderer;
    if (!renderer.init()) return 1;
    renderer.makeActive();
    renderer.setDefaultFramebuffer(0, window.width(), window.height());
    FileUtils::createDirectory(outDir);

    Director* director = Director::getInstance();
    bool running = true;
    // Absolute: the render-texture sample loads its picture back by name, and relative names
    // are looked up under the resource root.
    std::error_code ec;
    const std::filesystem::path rtFile = std::filesystem::absolute(outDir + "/window.rt.png", ec);
    WindowRun run(window, renderer, ec ? outDir + "/window.rt.png" : rtFile.string());
    {
        PoolScope pool;
        run.show(0);
    }
    // Popping the last scene (the back key on the framework screen) ends the program.
    director->setEndHandler([&running] { running = false; });
    Uint32 nextFrame = SDL_GetTicks();
    while (running) {
        if (!run.handleEvents()) break;
        director->mainLoop();
        window.swapBuffers();
        // Frames at the animation rate even where swapping does not wait for the screen, so
        // scrolling speeds measured on the wall clock match the steps the engine takes.
        nextFrame += kFrameMillis;
        const Uint32 now = SDL_GetTicks();
        if (SDL_TICKS_PASSED(now, nextFrame)) {
            nextFrame = now;
        } else {
            SDL_Delay(nextFrame - now);
        }
    }
    director->reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own pool under every frame: without one the engine makes a bottom pool
    // that is never freed, which leak checkers report.
    PoolScope programPool;
    std::string outDir = "build/screenshots";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            outDir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: numbaroo [--out DIR]\n");
            return 2;
        }
    }
    const std::string resources = desktop::findResourceRoot(argc > 0 ? argv[0] : nullptr);
    if (resources.empty()) {
        std::fprintf(stderr, "numbaroo: no resources folder found (run from the repository)\n");
    } else {
        FileUtils::getInstance()->setResourceRoot(resources);
    }
    if (SdlGLWindow::displayAvailable()) {
        if (auto window = SdlGLWindow::create("Numbaroo", kWindowWidth, kWindowHeight)) {
            return runWindow(*window, outDir);
        }
        std::fprintf(stderr, "numbaroo: the window did not open; rendering headless\n");
    }
    return desktop::renderHeadless(outDir);
}
