// Move-only owners of GL names (textures, buffers, shaders, programs, framebuffers,
// renderbuffers): each deletes its name when it goes, so no code path leaks or double-frees one.
#pragma once

#include <utility>

#include "engine/renderer/GL.h"

namespace engine {

// Deleter is a function object taking the name. A zero name owns nothing.
template <class Deleter>
class GLName {
public:
    GLName() = default;
    explicit GLName(GLuint name) : name_(name) {}
    ~GLName() { reset(); }
    GLName(const GLName&) = delete;
    GLName& operator=(const GLName&) = delete;
    GLName(GLName&& other) noexcept : name_(other.name_) { other.name_ = 0; }
    GLName& operator=(GLName&& other) noexcept {
        if (this != &other) {
            reset();
            name_ = other.name_;
            other.name_ = 0;
        }
        return *this;
    }

    GLuint get() const { return name_; }
    explicit operator bool() const { return name_ != 0; }
    // Deletes the owned name and takes the new one.
    void reset(GLuint name = 0) {
        if (name_ != 0) Deleter()(name_);
        name_ = name;
    }
    // Forgets the name without deleting it (the context that held it is gone).
    GLuint release() { return std::exchange(name_, 0); }

private:
    GLuint name_ = 0;
};

struct GLTextureDeleter {
    void operator()(GLuint n) const { glDeleteTextures(1, &n); }
};
struct GLBufferDeleter {
    void operator()(GLuint n) const { glDeleteBuffers(1, &n); }
};
struct GLShaderDeleter {
    void operator()(GLuint n) const { glDeleteShader(n); }
};
struct GLProgramDeleter {
    void operator()(GLuint n) const { glDeleteProgram(n); }
};
struct GLFramebufferDeleter {
    void operator()(GLuint n) const { glDeleteFramebuffers(1, &n); }
};
struct GLRenderbufferDeleter {
    void operator()(GLuint n) const { glDeleteRenderbuffers(1, &n); }
};

using GLTexture = GLName<GLTextureDeleter>;
using GLBuffer = GLName<GLBufferDeleter>;
using GLShader = GLName<GLShaderDeleter>;
using GLProgramName = GLName<GLProgramDeleter>;
using GLFramebuffer = GLName<GLFramebufferDeleter>;
using GLRenderbuffer = GLName<GLRenderbufferDeleter>;

inline GLTexture makeGLTexture() {
    GLuint n = 0;
    glGenTextures(1, &n);
    return GLTexture(n);
}
inline GLBuffer makeGLBuffer() {
    GLuint n = 0;
    glGenBuffers(1, &n);
    return GLBuffer(n);
}
inline GLFramebuffer makeGLFramebuffer() {
    GLuint n = 0;
    glGenFramebuffers(1, &n);
    return GLFramebuffer(n);
}
inline GLRenderbuffer makeGLRenderbuffer() {
    GLuint n = 0;
    glGenRenderbuffers(1, &n);
    return GLRenderbuffer(n);
}

// What the current context can do, read once per context (reset after a re-creation).
struct GLCaps {
    int maxTextureSize = 0;
    bool packedDepthStencil = false;
    bool npot = true;  // GLES 2 has non-power-of-two textures with clamp and no mipmaps

    // The current context's caps; queried on first use after resetCurrent().
    static const GLCaps& current();
    static void resetCurrent();
    // Counts context losses, so objects that hold GL names can tell theirs are gone.
    static unsigned contextGeneration();
    static void markContextLost();
    static bool hasExtension(const char* name);
};

}  // namespace engine
