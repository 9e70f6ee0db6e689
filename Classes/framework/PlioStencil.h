// One clipped drawing through the stencil buffer: a mask level is opened, the mask is drawn
// into its bit, the content is drawn where every open level is set, and the level is closed.
// Levels nest up to eight deep (one stencil bit each).
#pragma once

#include "engine/renderer/Renderer.h"

class PlioStencil {
public:
    static constexpr int kMaxLevels = engine::Renderer::kMaxStencilLevels;
    // The nesting level in use on the current render target; -1 when no mask is open.
    static int g_currentLayer;
    // Clip layers open on the scissor: each takes one of the eight levels too, so how deep
    // clipping may nest does not depend on how each layer is turned.
    static int g_scissorLevels;

    explicit PlioStencil(engine::Renderer& renderer);
    // Closes a level left open, so an early return cannot leak it.
    ~PlioStencil();
    PlioStencil(const PlioStencil&) = delete;
    PlioStencil& operator=(const PlioStencil&) = delete;

    // Opens one more level and clears its bit; what is drawn next sets the bit without drawing
    // colour. False (nothing changed) when all eight levels are in use.
    bool begin_before_draw_mask();
    // From here on drawing shows only inside this level's mask and every enclosing one.
    void process_before_draw_child();
    // Restores the stencil state from before the level and leaves it.
    void end();

    int getMaskBit() const { return maskBit_; }
    int getBitsBelow() const { return bitsBelow_; }
    int getBitsUpTo() const { return bitsUpTo_; }
    bool isMaskSetUp() const { return maskSetUp_; }
    // The stencil state from before the level (what end() brings back).
    const engine::StencilState& getSavedState() const { return saved_; }

private:
    engine::Renderer& renderer_;
    int maskBit_ = 0;
    int bitsBelow_ = 0;
    int bitsUpTo_ = 0;
    engine::StencilState saved_;
    bool maskSetUp_ = false;
};
