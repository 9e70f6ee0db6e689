// GL contexts for the engine: a headless GLES 2 context on Mesa's surfaceless EGL platform
// (tests, tools, screenshots; no display needed) and an SDL2 window with a GLES 2 context for
// the desktop program. The renderer never knows which one runs.
#pragma once

#include <memory>
#include <string>

#include "engine/image/Image.h"
#include "engine/renderer/Framebuffer.h"

struct SDL_Window;

namespace engine {

class GLContext {
public:
    virtual ~GLContext() = default;
    virtual bool makeCurrent() = 0;
    virtual void swapBuffers() = 0;
    // The drawable's size in pixels.
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Where frames go: 0 for a window, an off-screen framebuffer for a headless context.
    virtual GLuint framebuffer() const = 0;
    virtual const char* kind() const = 0;
};

class HeadlessGLContext : public GLContext {
public:
    // A GLES 2 context whose "screen" is an off-screen framebuffer of width × height (RGBA8,
    // depth 24, stencil 8); made current. None (with a log line) when EGL or GLES 2 is missing.
    static std::unique_ptr<HeadlessGLContext> create(int width, int height);
    ~HeadlessGLContext() override;

    bool makeCurrent() override;
    // Nothing is shown, so the frame is finished instead: a software rasterizer otherwise
    // queues frame after frame of draw calls that nothing waits for.
    void swapBuffers() override;
    int width() const override { return screen_.width(); }
    int height() const override { return screen_.height(); }
    GLuint framebuffer() const override { return screen_.name(); }
    const char* kind() const override { return "headless"; }
    // A new screen size (content is lost).
    bool resize(int width, int height);

private:
    HeadlessGLContext() = default;
    void* display_ = nullptr;  // EGLDisplay
    void* context_ = nullptr;  // EGLContext
    void* surface_ = nullptr;  // EGLSurface (a tiny pbuffer, or none when surfaceless)
    Framebuffer screen_;
};

class SdlGLWindow : public GLContext {
public:
    // An SDL2 window with a GLES 2 context (stencil 8, depth 24), made current. None (with a
    // log line) when there is no display or the driver cannot give GLES 2.
    static std::unique_ptr<SdlGLWindow> create(const std::string& title, int width, int height);
    ~SdlGLWindow() override;

    bool makeCurrent() override;
    void swapBuffers() override;
    int width() const override;
    int height() const override;
    GLuint framebuffer() const override { return 0; }
    const char* kind() const override { return "sdl-window"; }
    SDL_Window* window() const { return window_; }

    // Whether a display server is named in the environment (DISPLAY or WAYLAND_DISPLAY).
    static bool displayAvailable();

private:
    SdlGLWindow() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
};

}  // namespace engine
