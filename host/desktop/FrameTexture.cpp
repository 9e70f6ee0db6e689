// One upload path for the host's picture textures, so the camera's preview and the movie's
// frames reach GL the same way.
#include "host/desktop/FrameTexture.h"

#include "engine/renderer/Renderer.h"

namespace desktop_host {

void FrameTexture::upload(engine::Renderer& renderer, int width, int height, const uint8_t* rgba) {
    renderer.flush();
    if (!texture_) texture_ = engine::makeGLTexture();
    renderer.bindTexture(texture_.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (width_ != width || height_ != height) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        width_ = width;
        height_ = height;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
}

}  // namespace desktop_host
