// The GL texture a host service shows its decoded RGBA pictures in (the camera's preview, the
// movie's frames): one texture, storage made again only when the picture's size changes.
#pragma once

#include <cstdint>

#include "engine/renderer/GLObjects.h"

namespace engine {
class Renderer;
}

namespace desktop_host {

class FrameTexture {
public:
    // Sends width × height tightly packed RGBA rows (row 0 first) to the texture, made on the
    // first call; the renderer's pending batches are drawn first, as they may use it.
    void upload(engine::Renderer& renderer, int width, int height, const uint8_t* rgba);

    bool exists() const { return bool(texture_); }
    GLuint get() const { return texture_.get(); }
    // The size of the last picture sent; 0 × 0 before the first.
    int width() const { return width_; }
    int height() const { return height_; }

private:
    engine::GLTexture texture_;
    int width_ = 0, height_ = 0;
};

}  // namespace desktop_host
