// numbaroo, the desktop program: with a display it runs the app in an SDL2 window, started as the
// host starts it (the renderer hook with the screen's size and the environment settings); with
// --app samples it shows the framework sample screen and then the engine's drawing samples
// instead (Tab, N, Space, Right or a right click: next screen). The left mouse button is one
// touch; Escape is the back key; minimising the window sends the app to the background; Q or
// closing the window quits. The desktop host stands behind the bridge: its boxes and toasts are
// drawn over the app and take the keys and the mouse while a box is open; X sends the host's
// "exit", F5 steps the network state (docs/desktop-host.md). Without a display it renders the
// samples and a scripted visit headless into a folder (--out DIR, default build/screenshots)
// and says where; the app's own headless runs are the simulator's (numbaroo-sim).

#include "Classes/app/GameApplication.h"
#include "engine/audio/SdlAudioEngine.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/input/InputInjector.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Application.h"
#include "engine/platform/Device.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLContext.h"
#include "engine/renderer/Renderer.h"
#include "host/desktop/DesktopHost.h"
#include "tools/assets/AssetRoot.h"
#include "tools/desktop/Headless.h"
#include "tools/desktop/Screens.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

using namespace engine;

constexpr Uint32 kFrameMillis = 1000 / 60;

// The window has the shape of the host's screen; one larger than the display is scaled down
// to fit, so the app sees the window's pixels in the screen's proportions.
void windowSize(const desktop_host::HostConfig& config, int* width, int* height) {
    double scale = 1.0;
    SDL_Rect usable;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
            scale = std::min(
                {1.0, 0.9 * usable.w / config.screenWidth, 0.9 * usable.h / config.screenHeight});
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    *width = std::max(1, int(config.screenWidth * scale));
    *height = std::max(1, int(config.screenHeight * scale));
}

// The host's key for an SDL key while a box is open; false for keys a box ignores.
bool hostKey(SDL_Keycode sym, bool inputBox, desktop_host::HostKey* key) {
    using desktop_host::HostKey;
    switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            *key = HostKey::Enter;
            return true;
        case SDLK_ESCAPE:
            *key = HostKey::Escape;
            return true;
        case SDLK_BACKSPACE:
            *key = HostKey::Backspace;
            return true;
        default:
            break;
    }
    // In an input box digits are text.
    if (inputBox || sym < SDLK_1 || sym > SDLK_9) return false;
    *key = static_cast<HostKey>(int(HostKey::Digit1) + int(sym - SDLK_1));
    return true;
}

// Window coordinates to drawable pixels (they differ on high-density screens).
void toPixels(SdlGLWindow& window, int x, int y, float& px, float& py) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window.window(), &ww, &wh);
    px = ww > 0 ? float(x) * float(window.width()) / float(ww) : float(x);
    py = wh > 0 ? float(y) * float(window.height()) / float(wh) : float(y);
}

class WindowRun {
public:
    WindowRun(SdlGLWindow& window, Renderer& renderer, desktop_host::DesktopHost& host,
              std::string rtFile, bool samples)
        : window_(window),
          renderer_(renderer),
          host_(host),
          rtFile_(std::move(rtFile)),
          samples_(samples) {}

    // The app, started as the host starts it.
    void launchApp() {
        app::setPlatformRenderer(&renderer_);
        const std::string& settings = host_.config().settingsJson;
        app::nativeInit(window_.width(), window_.height(), settings.empty() ? "{}" : settings);
    }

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
    void next() {
        if (samples_) show((current_ + 1) % desktop::screenCount());
    }

    // One batch of SDL events; false once the program should end. An open box of the host
    // takes the keys and the mouse first.
    bool handleEvents() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            float x = 0.f, y = 0.f;
            const bool boxOpen = !host_.openBoxes().empty();
            switch (e.type) {
                case SDL_QUIT:
                    return false;
                case SDL_WINDOWEVENT:
                    // A minimised window is an app in the background.
                    if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) lifecycle::enterBackground();
                    if (e.window.event == SDL_WINDOWEVENT_RESTORED) lifecycle::enterForeground();
                    break;
                case SDL_TEXTINPUT:
                    if (boxOpen) host_.typeText(e.text.text);
                    break;
                case SDL_KEYDOWN:
                    if (boxOpen) {
                        desktop_host::HostKey key;
                        if (hostKey(e.key.keysym.sym, host_.openBoxes().back().type == 1, &key)) {
                            host_.key(key);
                        }
                        break;
                    }
                    switch (e.key.keysym.sym) {
                        case SDLK_ESCAPE:
                            input::backKey();
                            break;
                        case SDLK_q:
                            return false;
                        case SDLK_x:
                            host_.sendExit();
                            break;
                        case SDLK_F5: {
                            // none -> Wi-Fi -> mobile -> none
                            static const char* const kNames[] = {"none", "Wi-Fi", "mobile data"};
                            const int next = host_.networkState() % 3 + 1;
                            host_.setNetworkState(next);
                            host_.showNotice(std::string("Network: ") + kNames[next - 1]);
                            break;
                        }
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
                    if (e.button.button == SDL_BUTTON_LEFT && !mouseDown_ && !hostMouse_ &&
                        host_.touch(0, x, y)) {
                        hostMouse_ = true;
                    } else if (e.button.button == SDL_BUTTON_RIGHT) {
                        if (!boxOpen) next();
                    } else if (e.button.button == SDL_BUTTON_LEFT && !mouseDown_ && !hostMouse_) {
                        mouseDown_ = true;
                        input::touchDown(0, x, y);
                    }
                    break;
                case SDL_MOUSEMOTION:
                    toPixels(window_, e.motion.x, e.motion.y, x, y);
                    if (hostMouse_) {
                        host_.touch(1, x, y);
                    } else if (mouseDown_) {
                        input::touchMove(0, x, y);
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    toPixels(window_, e.button.x, e.button.y, x, y);
                    if (e.button.button != SDL_BUTTON_LEFT) break;
                    if (hostMouse_) {
                        hostMouse_ = false;
                        host_.touch(2, x, y);
                    } else if (mouseDown_) {
                        mouseDown_ = false;
                        input::touchUp(0, x, y);
                    }
                    break;
                default:
                    break;
            }
            // A box that opened under a finger on the app ends that touch.
            if (mouseDown_ && !host_.openBoxes().empty()) {
                input::cancelAllTouches();
                mouseDown_ = false;
            }
        }
        return true;
    }

private:
    SdlGLWindow& window_;
    Renderer& renderer_;
    desktop_host::DesktopHost& host_;
    std::string rtFile_;
    bool samples_;
    size_t current_ = 0;
    bool mouseDown_ = false;
    // The left button went down on the host's box: the whole press is the host's.
    bool hostMouse_ = false;
};

int runWindow(SdlGLWindow& window, const std::string& outDir, desktop_host::HostConfig config,
              bool samples) {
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
    // The window's clock is the wall clock, moved to the configured start.
    std::unique_ptr<desktop_host::Clock> clock;
    if (config.clockStart > 0) {
        clock = std::make_unique<desktop_host::ShiftedClock>(config.clockStart);
    } else {
        clock = std::make_unique<desktop_host::SystemClock>();
    }
    // In the window movies play with sound, on the sound's clock.
    config.movieSound = true;
    desktop_host::DesktopHost host(std::move(config), clock.get());
    host.install();
    // A window may run for hours: memory keeps the recent records only.
    host.setRecordLimit(10000);
    host.setClipboardHandler([](const std::string& text) { SDL_SetClipboardText(text.c_str()); });
    WindowRun run(window, renderer, host, ec ? outDir + "/window.rt.png" : rtFile.string(),
                  samples);
    if (!samples && !SdlAudioEngine::install()) {
        std::fprintf(stderr, "numbaroo: no audio device; the app plays without sound\n");
    }
    {
        PoolScope pool;
        if (samples) {
            run.show(0);
        } else {
            run.launchApp();
        }
    }
    // Popping the last scene (the back key on the app's first screen) ends the program.
    director->setEndHandler([&running] { running = false; });
    Uint32 nextFrame = SDL_GetTicks();
    while (running && !host.terminateRequested()) {
        if (!run.handleEvents()) break;
        {
            PoolScope pool;
            host.update();
        }
        director->mainLoop();
        host.drawOverlay(renderer, window.width(), window.height());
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
    app::shutdown();
    app::setPlatformRenderer(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own pool under every frame: without one the engine makes a bottom pool
    // that is never freed, which leak checkers report.
    PoolScope programPool;
    std::string outDir = "build/screenshots";
    bool samples = false;
    desktop_host::HostConfig hostConfig;
    // A person at the window sees the webcam when the machine has one; flags may say otherwise.
    hostConfig.camera = desktop_host::CameraMode::Auto;
    for (int i = 1; i < argc;) {
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            outDir = argv[i + 1];
            i += 2;
            continue;
        }
        if (!std::strcmp(argv[i], "--app") && i + 1 < argc &&
            (!std::strcmp(argv[i + 1], "numbaroo") || !std::strcmp(argv[i + 1], "samples"))) {
            samples = !std::strcmp(argv[i + 1], "samples");
            i += 2;
            continue;
        }
        std::string error;
        const int used = hostConfig.applyFlag(argc, argv, i, &error);
        if (used > 0) {
            i += used;
            continue;
        }
        if (used < 0) std::fprintf(stderr, "numbaroo: %s\n", error.c_str());
        std::fprintf(stderr,
                     "usage: numbaroo [--app numbaroo|samples] [--out DIR] [host flags]\n"
                     "host flags:\n%s",
                     desktop_host::HostConfig::flagsUsage().c_str());
        return 2;
    }
    // A person's window downloads the build's song packs from its own content server unless
    // the host is told another content folder.
    std::error_code contentError;
    if (hostConfig.contentDir.empty() && hostConfig.contentServerUrl.empty() &&
        std::filesystem::is_regular_file(NUMBAROO_BUILD_CONTENT_ROOT "/catalogue.json",
                                         contentError)) {
        hostConfig.contentDir = NUMBAROO_BUILD_CONTENT_ROOT;
    }
    // A person's window speaks the desktop's language unless the host is told another.
    if (hostConfig.languages.empty()) {
        const char* locale = nullptr;
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            locale = std::getenv(name);
            if (locale && *locale) break;
        }
        Device::configureFromLocale(locale ? locale : "");
    }
    // The app reads the generated asset root; the samples need only the text resources.
    std::string resources = assetgen::findAssetRoot(argc > 0 ? argv[0] : nullptr);
    if (resources.empty()) resources = desktop::findResourceRoot(argc > 0 ? argv[0] : nullptr);
    if (resources.empty()) {
        std::fprintf(stderr, "numbaroo: no resources folder found (run from the repository)\n");
    } else {
        FileUtils::getInstance()->setResourceRoot(resources);
    }
    if (SdlGLWindow::displayAvailable()) {
        int width = 0, height = 0;
        windowSize(hostConfig, &width, &height);
        if (auto window = SdlGLWindow::create("Numbaroo", width, height)) {
            return runWindow(*window, outDir, std::move(hostConfig), samples);
        }
        std::fprintf(stderr, "numbaroo: the window did not open; rendering headless\n");
    }
    return desktop::renderHeadless(outDir);
}
