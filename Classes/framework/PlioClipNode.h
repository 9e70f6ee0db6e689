// A node that clips its later children to the opaque pixels of its first child (z >= 0): the
// mask child is drawn into the stencil through the alpha-test program.
#pragma once

#include "engine/nodes/Node.h"

class PlioClipNode : public engine::Node {
public:
    static PlioClipNode* create();
    const char* getClassName() const override { return "PlioClipNode"; }

    // Pixels of the mask at or below this alpha (0..1) do not count as mask.
    void setAlphaThreshold(float threshold);
    float getAlphaThreshold() const { return alphaThreshold_; }

    void visit(engine::Renderer& renderer, const engine::RenderState& parentState) override;

private:
    float alphaThreshold_ = 0.f;
};
