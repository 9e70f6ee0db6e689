// EGL (surfaceless Mesa, pbuffer fallback) and SDL2 context creation.
#include "engine/platform/GLContext.h"

#include "engine/base/Log.h"
#include "engine/renderer/GLObjects.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include <cstdlib>

namespace engine {

namespace {

// One EGL display for the process: terminating it would take every context on it along.
EGLDisplay sharedDisplay() {
    // The initializer runs on the first call alone, and C++ makes other threads wait for it. Its
    // result is kept even on failure, so EGL_NO_DISPLAY is returned from then on without another
    // try.
    static EGLDisplay display = [] {
        EGLDisplay d = EGL_NO_DISPLAY;
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        // Without the extension function, d stays EGL_NO_DISPLAY and control falls through to the
        // default display.
        if (getPlatformDisplay) {
            d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
        EGLint major = 0, minor = 0;
        // A display handle is of no use until initialized. A failed eglInitialize is folded into
        // EGL_NO_DISPLAY, so one test below covers both kinds of failure.
        if (d != EGL_NO_DISPLAY && !eglInitialize(d, &major, &minor)) d = EGL_NO_DISPLAY;
        if (d == EGL_NO_DISPLAY) {
            // Not Mesa: the platform's default display with a pbuffer.
            d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
            if (d != EGL_NO_DISPLAY && !eglInitialize(d, &major, &minor)) d = EGL_NO_DISPLAY;
        }
        if (d == EGL_NO_DISPLAY) {
            ENGINE_LOGE("glcontext", "no EGL display (0x%04x)", eglGetError());
        } else {
            ENGINE_LOGD("glcontext", "EGL %d.%d", major, minor);
        }
        return d;
    }();
    return display;
}

}  // namespace

// ---- Headless --------------------------------------------------------------------------------

std::unique_ptr<HeadlessGLContext> HeadlessGLContext::create(int width, int height) {
    EGLDisplay display = sharedDisplay();
    if (display == EGL_NO_DISPLAY) return nullptr;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        ENGINE_LOGE("glcontext", "EGL has no OpenGL ES");
        return nullptr;
    }
    // Name and value pairs, ended by EGL_NONE. The colour sizes are minimums. No depth or stencil
    // is requested because frames are drawn into screen_, not into the pbuffer.
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_ES2_BIT,
                                    EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count has to be checked as well.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
        ENGINE_LOGE("glcontext", "no EGL config for GLES 2 with a pbuffer");
        return nullptr;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        ENGINE_LOGE("glcontext", "eglCreateContext failed (0x%04x)", eglGetError());
        return nullptr;
    }
    // The pbuffer only gives the context something to bind, so its 16 x 16 has no effect on
    // width() or height(). If it cannot be made, surface_ stays null and makeCurrent tries to bind
    // the context without a surface.
    const EGLint pbufferAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, pbufferAttribs);

    // From here the object owns the context and the surface, so the early returns below release
    // both through the destructor.
    std::unique_ptr<HeadlessGLContext> ctx(new HeadlessGLContext());
    ctx->display_ = display;
    ctx->context_ = context;
    ctx->surface_ = surface;
    // GL calls act on the current context, so this must come before resize, which creates the
    // framebuffer, and before glGetString.
    if (!ctx->makeCurrent()) return nullptr;
    GLCaps::resetCurrent();
    if (!ctx->resize(width, height)) return nullptr;
    ENGINE_LOGD("glcontext", "headless %d x %d on %s", width, height,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return ctx;
}

// GL objects can be deleted only while their context is current, so screen_ is replaced by an
// empty one first, and only if makeCurrent succeeds. The display is left running because other
// contexts share it.
HeadlessGLContext::~HeadlessGLContext() {
    EGLDisplay display = static_cast<EGLDisplay>(display_);
    if (context_ && makeCurrent()) screen_ = Framebuffer();
    screen_.abandon();
    // EGL puts off destroying a context or surface that is still current, so both are unbound
    // first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_) eglDestroySurface(display, static_cast<EGLSurface>(surface_));
    if (context_) eglDestroyContext(display, static_cast<EGLContext>(context_));
}

bool HeadlessGLContext::makeCurrent() {
    EGLSurface s = surface_ ? static_cast<EGLSurface>(surface_) : EGL_NO_SURFACE;
    if (!eglMakeCurrent(static_cast<EGLDisplay>(display_), s, s,
                        static_cast<EGLContext>(context_))) {
        ENGINE_LOGE("glcontext", "eglMakeCurrent failed (0x%04x)", eglGetError());
        return false;
    }
    return true;
}

void HeadlessGLContext::swapBuffers() {
    glFinish();
}

bool HeadlessGLContext::resize(int width, int height) {
    if (width <= 0 || height <= 0) {
        ENGINE_LOGE("glcontext", "bad screen size %d x %d", width, height);
        return false;
    }
    // An unchanged size keeps the framebuffer and its content: a second resize(800, 600) does
    // nothing.
    if (screen_ && screen_.width() == width && screen_.height() == height) return true;
    // The new framebuffer is built in a local, so a failed create leaves the old screen in place.
    // After a success framebuffer() may return another name, so callers should ask again.
    Framebuffer screen;
    if (!screen.create(width, height, 0)) return false;
    screen_ = std::move(screen);
    return true;
}

// ---- SDL window ------------------------------------------------------------------------------

bool SdlGLWindow::displayAvailable() {
    // A variable that is set but empty counts as missing: DISPLAY="" with no WAYLAND_DISPLAY gives
    // false.
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

std::unique_ptr<SdlGLWindow> SdlGLWindow::create(const std::string& title, int width, int height) {
    if (!displayAvailable()) {
        ENGINE_LOGI("glcontext", "no display in the environment; no window");
        return nullptr;
    }
    // SDL counts these initializations, so each success needs one SDL_QuitSubSystem, made by the
    // failure paths below or by the destructor.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ENGINE_LOGE("glcontext", "SDL video: %s", SDL_GetError());
        return nullptr;
    }
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Width and height are in screen coordinates. With high DPI allowed the drawable can be
    // larger: an 800 x 600 window at scale 2 has 1600 x 1200 pixels.
    SDL_Window* window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                         height, SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        ENGINE_LOGE("glcontext", "SDL window: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        ENGINE_LOGE("glcontext", "SDL GLES 2 context: %s", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // The destructor now takes over the clean-up, so a failed makeCurrent needs none by hand.
    std::unique_ptr<SdlGLWindow> w(new SdlGLWindow());
    w->window_ = window;
    w->context_ = context;
    if (!w->makeCurrent()) return nullptr;
    // The swap interval belongs to the current context, hence after makeCurrent. 1 makes swaps
    // wait for the vertical retrace.
    SDL_GL_SetSwapInterval(1);
    GLCaps::resetCurrent();
    return w;
}

// Releases in reverse order of creation: the context, its window, then the video subsystem.
SdlGLWindow::~SdlGLWindow() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlGLWindow::makeCurrent() {
    if (SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) != 0) {
        ENGINE_LOGE("glcontext", "SDL_GL_MakeCurrent: %s", SDL_GetError());
        return false;
    }
    return true;
}

void SdlGLWindow::swapBuffers() {
    SDL_GL_SwapWindow(window_);
}

int SdlGLWindow::width() const {
    // SDL is asked on each call, so the result follows a resized window.
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int SdlGLWindow::height() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

}  // namespace engine
