// RenderTexture: an off-screen target of w × h points (RGBA8 colour, depth 24, stencil 8) that
// nodes are drawn into, shown through its sprite, read back as an upright image or saved.
#pragma once

#include <string>

#include "engine/base/RefPtr.h"
#include "engine/image/Image.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"
#include "engine/renderer/Framebuffer.h"

namespace engine {

class Renderer;

class RenderTexture : public Node {
public:
    // None (and a log line) for a size it cannot make: zero, negative, or above the maximum
    // texture size. Pixels are points × the director's content scale factor.
    static RenderTexture* create(int width, int height);

    RenderTexture() = default;
    ~RenderTexture() override;
    bool initWithSize(int width, int height);
    const char* getClassName() const override { return "RenderTexture"; }

    // Drawing goes into the texture until end(); the target's design area is its own size
    // (a node at (x, y) lands at (x, y) of the picture). Uses the active renderer unless given.
    void begin();
    void begin(Renderer& renderer);
    void beginWithClear(float r, float g, float b, float a);
    void beginWithClear(float r, float g, float b, float a, float depth, int stencil);
    void end();
    bool isDrawing() const { return renderer_ != nullptr; }
    // Clears the picture (begins and ends around it unless drawing already).
    void clear(float r, float g, float b, float a);
    // Visits a node (and its subtree) into the picture from its own transform; between
    // begin() and end(), or on its own.
    void renderNode(Node* node);
    // The same, limited to a rectangle of the picture in its points (origin bottom left, as
    // nodes are placed): a picture drawn in bands spreads its rasterizing over several frames,
    // with exactly the pixels one whole draw gives.
    void renderNode(Node* node, const Rect& clip);

    // The sprite that shows the picture (upright: flipped in y over a GL texture). It can be
    // retained and kept after the render texture goes; setSprite(nullptr) detaches it.
    Sprite* getSprite() const { return sprite_.get(); }
    void setSprite(Sprite* sprite) { sprite_ = sprite; }
    Texture2D* getTexture() const { return texture_.get(); }
    int getPixelsWide() const { return pixelWidth_; }
    int getPixelsHigh() const { return pixelHeight_; }

    // The picture as an upright image (rows from the top); empty when it cannot be read.
    Image newImage();
    // Rows [top, top + count) of the upright picture, in pixels, as an upright image: a
    // picture read a band at a time spreads the wait for the rasterizer and the copy over
    // several frames. Empty when the rows are outside the picture or cannot be read.
    Image newImageOfRows(int top, int count);
    // By extension: ".png" PNG with alpha, ".jpg"/".jpeg" JPEG without; written atomically.
    bool saveToFile(const std::string& path);

    void draw(Renderer& renderer, const RenderState& state) override;

private:
    bool ensureFramebuffer();
    Renderer* pickRenderer();

    RefPtr<Texture2D> texture_;
    RefPtr<Sprite> sprite_;
    Framebuffer framebuffer_;
    unsigned generation_ = 0;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    Size pointSize_;
    Renderer* renderer_ = nullptr;  // while drawing
};

}  // namespace engine
