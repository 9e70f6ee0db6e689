// Colour layers.
#include "engine/nodes/LayerColor.h"

#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/renderer/Renderer.h"

namespace engine {

// Fills a rectangle of the node's content size with one colour. The factories and init all end in
// the three-argument initWithColor, which puts colour, opacity and size into the node's own
// fields. Since draw reads the size afresh and keeps no geometry, a resize shows at the next draw.
LayerColor* LayerColor::create() {
    return createObject<LayerColor>();
}

LayerColor* LayerColor::create(const Color4B& color) {
    return createWith<LayerColor>([&](LayerColor* l) { return l->initWithColor(color); });
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    return createWith<LayerColor>(
        [&](LayerColor* l) { return l->initWithColor(color, width, height); });
}

bool LayerColor::init() {
    return initWithColor(Color4B(0, 0, 0, 0));
}

bool LayerColor::initWithColor(const Color4B& color) {
    // Read once: a window resized later does not resize the layer.
    const Size win = Director::getInstance()->getWinSize();
    return initWithColor(color, win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    if (!Layer::init()) return false;
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::changeWidth(float width) {
    // Going through setContentSize also marks the cached transform dirty, which depends on the
    // size through the anchor.
    setContentSize(Size(width, getContentSize().height));
}

void LayerColor::changeHeight(float height) {
    setContentSize(Size(getContentSize().width, height));
}

void LayerColor::changeWidthAndHeight(float width, float height) {
    setContentSize(Size(width, height));
}

void LayerColor::draw(Renderer& renderer, const RenderState& state) {
    const Size s = getContentSize();
    if (s.width <= 0.f || s.height <= 0.f) return;
    // A transparent layer (a container in a transition) costs no draw call, unless it is a mask.
    if (state.alpha <= 0.f && !renderer.isDrawingMask() &&
        (blend_.dst == GL_ONE_MINUS_SRC_ALPHA || blend_.dst == GL_ONE)) {
        // At alpha 0 the premultiplied source is zero and both of these factors keep the
        // destination whole. A factor such as GL_ZERO would erase it, so that quad is still drawn.
        return;
    }
    renderer.drawSolidRect(state.transform, Rect(0.f, 0.f, s.width, s.height),
                           premultipliedColor(getColor(), state.alpha), blend_);
}

}  // namespace engine
