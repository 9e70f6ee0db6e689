// Render textures: framebuffer set-up, drawing into it, clears, read-back and saving.
#include "engine/nodes/RenderTexture.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/renderer/Renderer.h"

namespace engine {

// Draws nodes into a texture through a framebuffer and shows the result with a vertically flipped
// sprite. begin() pushes the framebuffer as the renderer's target and end() pops it; between the
// two, renderer_ is set, and the other methods read it to tell whether a pass is open. Clearing,
// drawing a node and reading back join an open pass and leave it open, or else open and close
// their own.
RenderTexture* RenderTexture::create(int width, int height) {
    return createWith<RenderTexture>(
        [&](RenderTexture* rt) { return rt->initWithSize(width, height); });
}

// A pass still open is popped first, so the renderer does not keep a target that is going away.
// Names from an older context are dropped, not deleted, since the same numbers may now belong to
// other objects.
RenderTexture::~RenderTexture() {
    if (renderer_) renderer_->popRenderTarget();
    if (generation_ != GLCaps::contextGeneration()) framebuffer_.abandon();
}

bool RenderTexture::initWithSize(int width, int height) {
    if (!Node::init()) return false;
    const float scale = Director::getInstance()->getContentScaleFactor();
    // The limit applies to pixels, not points: 101 points at scale 1.5 is 151.5, which rounds to
    // 152 pixels.
    const long pw = std::lround(width * scale);
    const long ph = std::lround(height * scale);
    const int maxSize = Texture2D::maxTextureSize();
    if (width <= 0 || height <= 0 || pw > maxSize || ph > maxSize) {
        ENGINE_LOGE("rendertexture", "cannot make a %d x %d target (limit %d pixels per side)",
                    width, height, maxSize);
        return false;
    }
    pixelWidth_ = int(pw);
    pixelHeight_ = int(ph);
    pointSize_ = Size(float(width), float(height));
    texture_ = Texture2D::createEmpty(pixelWidth_, pixelHeight_, scale);
    if (!texture_) return false;
    // Needs the texture and pixel sizes set above, because the framebuffer is built on the
    // texture's GL name.
    if (!ensureFramebuffer()) return false;
    sprite_ = Sprite::createWithTexture(texture_.get());
    if (!sprite_) return false;
    sprite_->setFlippedY(true);
    // Start from transparent, not from whatever the driver left in the memory.
    clear(0.f, 0.f, 0.f, 0.f);
    return true;
}

bool RenderTexture::ensureFramebuffer() {
    if (framebuffer_ && generation_ == GLCaps::contextGeneration()) return true;
    // After a context re-creation the names are gone: rebuild on the reloaded texture.
    framebuffer_.abandon();
    generation_ = GLCaps::contextGeneration();
    if (!framebuffer_.create(pixelWidth_, pixelHeight_, texture_->glName())) {
        ENGINE_LOGE("rendertexture", "no framebuffer for %d x %d", pixelWidth_, pixelHeight_);
        return false;
    }
    return true;
}

Renderer* RenderTexture::pickRenderer() {
    if (Renderer* r = Director::getInstance()->getRenderer()) return r;
    return Renderer::active();
}

void RenderTexture::begin() {
    Renderer* r = pickRenderer();
    if (!r) {
        ENGINE_LOGE("rendertexture", "begin without a renderer");
        return;
    }
    begin(*r);
}

void RenderTexture::begin(Renderer& renderer) {
    if (renderer_) {
        ENGINE_LOGW("rendertexture", "begin while already drawing");
        return;
    }
    if (!ensureFramebuffer()) return;
    // Set only once the framebuffer is ready; callers learn that begin() failed by finding this
    // still null.
    renderer_ = &renderer;
    renderer.pushRenderTarget(framebuffer_.name(), Size(float(pixelWidth_), float(pixelHeight_)),
                              pointSize_);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    begin();
    clear(r, g, b, a);
}

// On success the pass stays open, so the caller must match this with end().
void RenderTexture::beginWithClear(float r, float g, float b, float a, float depth, int stencil) {
    begin();
    if (!renderer_) return;
    renderer_->flush();
    glClearColor(r, g, b, a);
    glClearDepthf(depth);
    glClearStencil(stencil);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void RenderTexture::end() {
    if (!renderer_) return;
    renderer_->popRenderTarget();
    renderer_ = nullptr;
}

void RenderTexture::clear(float r, float g, float b, float a) {
    const bool wasDrawing = renderer_ != nullptr;
    if (!wasDrawing) begin();
    if (!renderer_) return;
    // Draws issued before the clear must reach the target first, or they would land on top of it.
    renderer_->flush();
    glClearColor(r, g, b, a);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!wasDrawing) end();
}

void RenderTexture::renderNode(Node* node) {
    if (!node) return;
    const bool wasDrawing = renderer_ != nullptr;
    if (!wasDrawing) begin();
    if (!renderer_) return;
    RefPtr<Node> keep(node);
    // A fresh state leaves out the ancestors' transform and opacity, but the node's own still
    // apply: at position (50, 20) it is drawn with that offset inside the texture.
    node->visit(*renderer_, RenderState());
    if (!wasDrawing) end();
}

void RenderTexture::renderNode(Node* node, const Rect& clip) {
    if (!node) return;
    const bool wasDrawing = renderer_ != nullptr;
    if (!wasDrawing) begin();
    if (!renderer_) return;
    {
        // The inner block ends the scissor before end() pops the target. The nested renderNode()
        // finds renderer_ set and joins this pass.
        Renderer::ScissorScope scope(*renderer_, clip);
        if (scope.visible()) renderNode(node);
    }
    if (!wasDrawing) end();
}

Image RenderTexture::newImage() {
    const bool wasDrawing = renderer_ != nullptr;
    if (!wasDrawing) begin();
    if (!renderer_) return Image();
    Image image = renderer_->readPixels(0, 0, pixelWidth_, pixelHeight_);
    if (!wasDrawing) end();
    return image;
}

// Rows are pixels counted from the top. With 100 rows, top 10 and count 20, reading starts at GL
// row 100 - 10 - 20 = 70.
Image RenderTexture::newImageOfRows(int top, int count) {
    if (top < 0 || count <= 0 || top + count > pixelHeight_) {
        ENGINE_LOGE("rendertexture", "rows %d to %d are outside the %d rows", top, top + count,
                    pixelHeight_);
        return Image();
    }
    const bool wasDrawing = renderer_ != nullptr;
    if (!wasDrawing) begin();
    if (!renderer_) return Image();
    // GL counts rows from the bottom.
    Image image = renderer_->readPixels(0, pixelHeight_ - top - count, pixelWidth_, count);
    if (!wasDrawing) end();
    return image;
}

bool RenderTexture::saveToFile(const std::string& path) {
    Image image = newImage();
    // Also covers a pass that could not be opened, for which newImage() returns an empty image.
    if (image.empty()) {
        ENGINE_LOGE("rendertexture", "nothing to save to %s", path.c_str());
        return false;
    }
    return image.saveToFile(path);
}

void RenderTexture::draw(Renderer& renderer, const RenderState& state) {
    // The sprite is not added as a child, so it is visited here, with this node's state as its
    // parent state.
    if (sprite_) sprite_->visit(renderer, state);
}

}  // namespace engine
