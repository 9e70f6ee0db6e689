// PlioOnlyInScreenDrawNode: the node's content rectangle through its world transform, tested
// against the window before anything of the subtree is drawn.
#include "Classes/framework/PlioOnlyInScreenDrawNode.h"

#include "engine/director/Director.h"

PlioOnlyInScreenDrawNode* PlioOnlyInScreenDrawNode::create() {
    return engine::createObject<PlioOnlyInScreenDrawNode>();
}

engine::Rect PlioOnlyInScreenDrawNode::getWorldRect() const {
    return nodeToWorldTransform().apply(engine::Rect(engine::Vec2(), getContentSize()));
}

bool PlioOnlyInScreenDrawNode::isOnScreen(const engine::Rect& r) {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    // A rectangle that only touches an edge shows nothing.
    return r.maxX() > 0.f && r.minX() < win.width && r.maxY() > 0.f && r.minY() < win.height;
}

void PlioOnlyInScreenDrawNode::visit(engine::Renderer& renderer,
                                     const engine::RenderState& parentState) {
    if (!isVisible()) return;
    // The same transform the subtree is drawn with (flips and rotations give their bounds).
    const engine::Rect world = parentState.transform.after(nodeToParentTransform())
                                   .apply(engine::Rect(engine::Vec2(), getContentSize()));
    if (!isOnScreen(world)) return;
    Node::visit(renderer, parentState);
}
