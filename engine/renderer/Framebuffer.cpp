// Framebuffer creation with the packed depth-stencil extension or separate buffers.
#include "engine/renderer/Framebuffer.h"

#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"

namespace engine {

namespace {
// Builds an off-screen render target and leaves the caller's framebuffer binding as it found it.
// Creation attaches colour, then depth and stencil, checks completeness, rebinds the old
// framebuffer and empties the object on failure. Binds go through the active Renderer when there
// is one, because it flushes pending quads before a switch and caches the bound name; a raw GL
// bind would leave that cache stale.
void bindFb(GLuint fb) {
    if (Renderer* r = Renderer::active()) {
        r->bindFramebuffer(fb);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
    }
}
}  // namespace

bool Framebuffer::create(int width, int height, GLuint colorTexture) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    *this = Framebuffer();
    // Set after the reset above, which zeroes both.
    width_ = width;
    height_ = height;
    framebuffer_ = makeGLFramebuffer();
    bindFb(framebuffer_.get());
    if (colorTexture) {
        // The texture is only attached, not owned: neither abandon() nor destruction deletes it.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture,
                               0);
    } else {
        color_ = makeGLRenderbuffer();
        glBindRenderbuffer(GL_RENDERBUFFER, color_.get());
        // Core GLES 2 has no 8-bit colour renderbuffer format, so without the extension colour
        // drops to 4 bits per channel.
        glRenderbufferStorage(GL_RENDERBUFFER,
                              GLCaps::hasExtension("GL_OES_rgb8_rgba8") ? GL_RGBA8_OES : GL_RGBA4,
                              width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  color_.get());
    }
    depthStencil_ = makeGLRenderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_.get());
    if (GLCaps::current().packedDepthStencil) {
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  depthStencil_.get());
        // GLES 2 has no combined attachment point, so the one packed buffer is attached twice and
        // stencil_ stays empty.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depthStencil_.get());
    } else {
        glRenderbufferStorage(GL_RENDERBUFFER,
                              GLCaps::hasExtension("GL_OES_depth24") ? GL_DEPTH_COMPONENT24_OES
                                                                     : GL_DEPTH_COMPONENT16,
                              width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  depthStencil_.get());
        stencil_ = makeGLRenderbuffer();
        glBindRenderbuffer(GL_RENDERBUFFER, stencil_.get());
        glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  stencil_.get());
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // Checks whichever framebuffer is bound, so it must run before the old one is rebound.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    bindFb(GLuint(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        ENGINE_LOGE("framebuffer", "%d x %d framebuffer is incomplete (0x%04x)", width, height,
                    status);
        *this = Framebuffer();
        return false;
    }
    return true;
}

// Releases rather than deletes: after a context loss, the same numbers may name other objects in
// the new context. Width and height keep their values, though the object now tests false.
void Framebuffer::abandon() {
    framebuffer_.release();
    color_.release();
    depthStencil_.release();
    stencil_.release();
}

}  // namespace engine
