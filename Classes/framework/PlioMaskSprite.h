// A sprite whose own image is the mask of its children: through the stencil buffer (the
// default), or by compositing the children and the image into an off-screen picture taken from
// a pool the running scene shares among all mask sprites.
#pragma once

#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"

class PlioMaskSprite;

// The running scene's off-screen pictures, shared one at a time by sprites of equal size.
// Kept as the scene's named user object "@sharedRenderTextureArray".
class PlioRenderTexturePool : public engine::Ref {
public:
    static constexpr const char* kUserObjectName = "@sharedRenderTextureArray";
    static PlioRenderTexturePool* create() { return engine::createObject<PlioRenderTexturePool>(); }
    bool init() { return true; }

    // The pool of the running scene, made on first use; none without a running scene.
    static PlioRenderTexturePool* forRunningScene();

    // The first picture of this size no sprite is rendering into, or a new one added to the
    // pool; none when no picture of that size can be made.
    engine::RenderTexture* acquire(int width, int height);
    void markInUse(engine::RenderTexture* picture, const PlioMaskSprite* user);
    void markFree(engine::RenderTexture* picture);
    // Whether some other sprite than `asker` is rendering into the picture now.
    bool isInUseByOther(const engine::RenderTexture* picture, const PlioMaskSprite* asker) const;
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        engine::RefPtr<engine::RenderTexture> picture;
        int width = 0;
        int height = 0;
        const PlioMaskSprite* user = nullptr;  // while it renders
    };
    Entry* find(const engine::RenderTexture* picture);
    std::vector<Entry> entries_;
};

class PlioMaskSprite : public engine::Sprite {
public:
    // The initial value of useStencilMask for new sprites.
    static bool g_UseStencilByDefault;

    static PlioMaskSprite* create();
    static PlioMaskSprite* create(const std::string& file);
    static PlioMaskSprite* create(const std::string& file, const engine::Rect& rect);
    static PlioMaskSprite* createWithTexture(engine::Texture2D* texture);
    static PlioMaskSprite* createWithTexture(engine::Texture2D* texture, const engine::Rect& rect);
    static PlioMaskSprite* createWithSpriteFrame(engine::SpriteFrame* frame);
    static PlioMaskSprite* createWithSpriteFrameName(const std::string& name);

    PlioMaskSprite();
    ~PlioMaskSprite() override;
    const char* getClassName() const override { return "PlioMaskSprite"; }

    // Picture path only: true marks the mask dirty, false lets the picture go.
    void setUseMask(bool use);
    bool isUseMask() const { return useMask_; }
    // True lets the picture go (the stencil needs none).
    void setUseStencilMask(bool use);
    bool isUseStencilMask() const { return useStencilMask_; }
    // Clear the picture to transparent before each rendering.
    void setClearStart(bool clear) { clearStart_ = clear; }
    bool isClearStart() const { return clearStart_; }

    bool isMaskDirty() const { return maskDirty_; }
    // Set while the children are being rendered into the picture.
    bool isDetachedForRender() const { return detachedForRender_; }
    engine::RenderTexture* getMaskedPicture() const { return maskedPicture_.get(); }
    // Whether the next visit takes the stencil path.
    bool usesStencilPath() const;

    void visit(engine::Renderer& renderer, const engine::RenderState& parentState) override;
    bool hasClippingArea() const override { return useMask_; }

protected:
    void contentChanged() override { maskDirty_ = true; }

private:
    void visitWithStencil(engine::Renderer& renderer, const engine::RenderState& state,
                          const engine::RenderState& childState);
    void visitWithPicture(engine::Renderer& renderer, const engine::RenderState& state,
                          const engine::RenderState& childState);
    // Takes the picture for the current content size; false when none can be had.
    bool preparePicture(PlioRenderTexturePool* pool);

    bool maskDirty_ = true;
    bool useMask_ = false;
    bool detachedForRender_ = false;
    engine::RefPtr<engine::RenderTexture> maskedPicture_;
    bool clearStart_ = false;
    bool useStencilMask_ = g_UseStencilByDefault;
};
