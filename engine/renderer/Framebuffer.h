// An off-screen framebuffer with RGBA8 colour (a texture or a renderbuffer) and a 24-bit depth
// plus 8-bit stencil buffer: render textures and the headless context's screen draw into it.
#pragma once

#include "engine/renderer/GLObjects.h"

namespace engine {

class Framebuffer {
public:
    Framebuffer() = default;
    Framebuffer(Framebuffer&&) = default;
    Framebuffer& operator=(Framebuffer&&) = default;

    // Colour into colorTexture (already sized width × height) when it is not 0, else into a
    // renderbuffer of its own. Depth and stencil are one packed GL_DEPTH24_STENCIL8_OES buffer
    // when the extension is there, two buffers otherwise. False (with a log line) when the
    // framebuffer is incomplete; the previous binding is restored either way.
    bool create(int width, int height, GLuint colorTexture);
    GLuint name() const { return framebuffer_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }
    explicit operator bool() const { return bool(framebuffer_); }
    // The context is gone: forget every name.
    void abandon();

private:
    GLFramebuffer framebuffer_;
    GLRenderbuffer color_;
    GLRenderbuffer depthStencil_;
    GLRenderbuffer stencil_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace engine
