// GL error reporting and the per-context capability query.
#include "engine/renderer/GL.h"

#include "engine/base/Log.h"
#include "engine/renderer/GLObjects.h"

#include <cstring>

namespace engine {

namespace {
// Turns pending GL errors into log lines and answers what the context supports from a cache shared
// by the whole process. The cache fills on first use and is dropped by a reset or a context loss;
// a loss also advances the generation count.
const char* glErrorName(GLenum err) {
    switch (err) {
        case GL_INVALID_ENUM:
            return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "GL_INVALID_OPERATION";
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION";
        default:
            return "unknown";
    }
}

GLCaps g_caps;
bool g_capsValid = false;
unsigned g_generation = 0;
}  // namespace

bool checkGLError(const char* what, const char* file, int line) {
    bool any = false;
    // A lost context can report errors forever; a few are enough to see the fault.
    for (int i = 0; i < 8; ++i) {
        // Each call returns and clears one error flag, and several may be pending.
        GLenum err = glGetError();
        if (err == GL_NO_ERROR) break;
        any = true;
        ENGINE_LOGE("gl", "%s (0x%04x) after %s at %s:%d", glErrorName(err), err, what, file, line);
    }
    return any;
}

bool GLCaps::hasExtension(const char* name) {
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all || !name || !*name) return false;
    const size_t len = std::strlen(name);
    // Accepts only whole space-separated names: "GL_OES_depth" found inside "GL_OES_depth24" is
    // rejected because '2' follows it, and the search goes on past the match.
    for (const char* p = std::strstr(all, name); p; p = std::strstr(p + len, name)) {
        const bool startOk = p == all || p[-1] == ' ';
        const bool endOk = p[len] == ' ' || p[len] == '\0';
        if (startOk && endOk) return true;
    }
    return false;
}

const GLCaps& GLCaps::current() {
    if (!g_capsValid) {
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        // A failed size query yields 2048 for now but leaves the cache invalid, so the next call
        // asks again.
        g_caps.maxTextureSize = size > 0 ? size : 2048;
        g_caps.packedDepthStencil = hasExtension("GL_OES_packed_depth_stencil");
        g_capsValid = size > 0;
    }
    return g_caps;
}

void GLCaps::resetCurrent() {
    g_capsValid = false;
}

unsigned GLCaps::contextGeneration() {
    return g_generation;
}

// Unlike resetCurrent(), this also changes the generation, which is how holders of GL names notice
// the loss.
void GLCaps::markContextLost() {
    ++g_generation;
    g_capsValid = false;
}

}  // namespace engine
