// PlioClipLayer: the layer's rectangle becomes a stencil mask, then the optional background
// colour and the children are drawn inside it.
#include "Classes/framework/PlioClipLayer.h"

#include "Classes/framework/PlioStencil.h"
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
    PlioStencil stencil(renderer);
    // Past the last level nothing of the layer can be clipped, so nothing of it is drawn.
    if (!stencil.begin_before_draw_mask()) return;
    const engine::Size& size = getContentSize();
    renderer.drawSolidRect(state.transform, engine::Rect(0.f, 0.f, size.width, size.height),
                           engine::Color4B(255, 255, 255, 255));
    stencil.process_before_draw_child();
    if (useBackgroundColor_) LayerColor::draw(renderer, state);
    Node::visit(renderer, parentState);
    stencil.end();
}

void PlioClipLayer::draw(engine::Renderer& renderer, const engine::RenderState& state) {
    (void)renderer;
    (void)state;
}
