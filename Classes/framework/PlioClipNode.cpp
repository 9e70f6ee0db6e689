// PlioClipNode: negative-z children unclipped, then the mask child through the alpha test into
// a stencil level, then the remaining children inside it.
#include "Classes/framework/PlioClipNode.h"

#include <algorithm>

#include "Classes/framework/PlioStencil.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"

PlioClipNode* PlioClipNode::create() {
    return engine::createObject<PlioClipNode>();
}

void PlioClipNode::setAlphaThreshold(float threshold) {
    if (!(threshold >= 0.f && threshold <= 1.f)) {
        ENGINE_LOGW("clipnode", "alpha threshold %g is outside 0..1; clamped", threshold);
        threshold = threshold > 1.f ? 1.f : 0.f;
    }
    alphaThreshold_ = threshold;
}

void PlioClipNode::visit(engine::Renderer& renderer, const engine::RenderState& parentState) {
    if (!isVisible()) return;
    const engine::RenderState state = composeState(parentState);
    engine::RenderState childState = state;
    if (!isCascadeOpacityEnabled()) childState.alpha = parentState.alpha;

    // A retained snapshot: drawing may change the tree.
    const engine::RefVector<engine::Node> children(getChildren());
    size_t i = 0;
    for (; i < children.size() && children[i]->getZOrder() < 0; ++i) {
        children[i]->visit(renderer, childState);
    }
    draw(renderer, state);
    if (i == children.size()) return;  // no mask child: nothing is clipped

    PlioStencil stencil(renderer);
    if (!stencil.begin_before_draw_mask()) return;
    // Standard textured drawing in the mask's subtree tests alpha against the threshold.
    renderer.pushAlphaTest(alphaThreshold_);
    children[i]->visit(renderer, childState);
    renderer.popAlphaTest();
    stencil.process_before_draw_child();
    for (++i; i < children.size(); ++i)
        children[i]->visit(renderer, childState);
    stencil.end();
}
