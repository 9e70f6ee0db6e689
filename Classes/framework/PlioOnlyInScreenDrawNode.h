// A node that skips drawing its whole subtree while its own rectangle is off the screen, for
// long scrolling pages whose parts are mostly out of view.
#pragma once

#include "engine/nodes/Node.h"

class PlioOnlyInScreenDrawNode : public engine::Node {
public:
    static PlioOnlyInScreenDrawNode* create();
    const char* getClassName() const override { return "PlioOnlyInScreenDrawNode"; }

    // The node's rectangle in world space (every ancestor's transform applied).
    engine::Rect getWorldRect() const;
    // Whether a world rectangle overlaps the window.
    static bool isOnScreen(const engine::Rect& worldRect);

    void visit(engine::Renderer& renderer, const engine::RenderState& parentState) override;
};
