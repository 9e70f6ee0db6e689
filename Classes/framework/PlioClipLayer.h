// A colour layer that clips its children to its own rectangle: by the scissor while the layer is
// axis-aligned on the target, else through one stencil level. Every scene file is wrapped in one.
#pragma once

#include "engine/nodes/LayerColor.h"

class PlioClipLayer : public engine::LayerColor {
public:
    static PlioClipLayer* create();
    static PlioClipLayer* create(const engine::Color4B& color, float width, float height);
    const char* getClassName() const override { return "PlioClipLayer"; }
    // The layer's colour and opacity are its background's only: they do not cascade, so a
    // transparent clip layer (the default) does not hide what it clips.
    using LayerColor::initWithColor;
    bool initWithColor(const engine::Color4B& color, float width, float height) override;

    // Whether the layer's colour is drawn (inside the clip, below the children).
    void setUseBackgroundColor(bool use) { useBackgroundColor_ = use; }
    bool getUseBackgroundColor() const { return useBackgroundColor_; }

    void visit(engine::Renderer& renderer, const engine::RenderState& parentState) override;
    // The colour is drawn only by visit, inside the clip.
    void draw(engine::Renderer& renderer, const engine::RenderState& state) override;
    bool hasClippingArea() const override { return true; }

private:
    bool useBackgroundColor_ = false;
};
