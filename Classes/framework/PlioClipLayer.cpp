// PlioClipLayer: a layer that stays axis-aligned on the target clips with the scissor, any other
// with its rectangle as a stencil mask; then the optional background colour and the children are
// drawn inside it.
#include "Classes/framework/PlioClipLayer.h"

#include "Classes/framework/PlioStencil.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"

PlioClipLayer* PlioClipLayer::create() {
    return engine::createObject<PlioClipLayer>();
}

PlioClipLayer* PlioClipLayer::create(const engine::Color4B& color, float width, float height) {
    return engine::createWith<PlioClipLayer>(
        [&](PlioClipLayer* layer) { return layer->initWithColor(color, width, height); });
}

bool PlioClipLayer::initWithColor(const engine::Color4B& color, float width, float height) {
    if (!LayerColor::initWithColor(color, width, height)) return false;
    setCascadeOpacityEnabled(false);
    return true;
}

void PlioClipLayer::visit(engine::Renderer& renderer, const engine::RenderState& parentState) {
    if (!isVisible()) return;
    const engine::RenderState state = composeState(parentState);
    const engine::Size& size = getContentSize();
    const engine::Rect local(0.f, 0.f, size.width, size.height);
    const engine::AffineTransform& t = state.transform;
    // Scale and translation only: the rectangle covers the same pixels as a scissor box, and a
    // scissor change costs no mask quad and two fewer batch breaks than a stencil level.
    if (t.b == 0.f && t.c == 0.f) {
        if (renderer.stencilLevel() + 1 + PlioStencil::g_scissorLevels >= PlioStencil::kMaxLevels) {
            ENGINE_LOGD("clip", "all %d clip levels are in use; the clipped content is not drawn",
                        PlioStencil::kMaxLevels);
            return;
        }
        engine::Renderer::ScissorScope scissor(renderer, t.apply(local));
        if (!scissor.visible()) return;
        ++PlioStencil::g_scissorLevels;
        if (useBackgroundColor_) LayerColor::draw(renderer, state);
        Node::visit(renderer, parentState);
        --PlioStencil::g_scissorLevels;
        return;
    }
    PlioStencil stencil(renderer);
    // Past the last level nothing of the layer can be clipped, so nothing of it is drawn.
    if (!stencil.begin_before_draw_mask()) return;
    renderer.drawSolidRect(state.transform, local, engine::Color4B(255, 255, 255, 255));
    stencil.process_before_draw_child();
    if (useBackgroundColor_) LayerColor::draw(renderer, state);
    Node::visit(renderer, parentState);
    stencil.end();
}

void PlioClipLayer::draw(engine::Renderer& renderer, const engine::RenderState& state) {
    (void)renderer;
    (void)state;
}
