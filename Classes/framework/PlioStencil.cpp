// PlioStencil on the renderer's stencil levels: the renderer keeps the bits, the saved GL state
// and the level count per render target; this object is one level's lifetime.
#include "Classes/framework/PlioStencil.h"

#include "engine/base/Log.h"

int PlioStencil::g_currentLayer = -1;
int PlioStencil::g_scissorLevels = 0;

PlioStencil::PlioStencil(engine::Renderer& renderer) : renderer_(renderer) {}

PlioStencil::~PlioStencil() {
    if (maskSetUp_) end();
}

bool PlioStencil::begin_before_draw_mask() {
    if (maskSetUp_) return true;
    if (renderer_.stencilLevel() + 1 + g_scissorLevels >= kMaxLevels) {
        // Drawn every frame while it lasts, so not a warning.
        ENGINE_LOGD("stencil", "all %d mask levels are in use; the masked content is not drawn",
                    kMaxLevels);
        return false;
    }
    saved_ = renderer_.stencilState();
    if (!renderer_.beginStencilMask()) return false;
    g_currentLayer = renderer_.stencilLevel();
    maskBit_ = 1 << g_currentLayer;
    bitsBelow_ = maskBit_ - 1;
    bitsUpTo_ = maskBit_ | bitsBelow_;
    maskSetUp_ = true;
    return true;
}

void PlioStencil::process_before_draw_child() {
    if (!maskSetUp_) return;
    renderer_.beginStencilContent();
}

void PlioStencil::end() {
    if (!maskSetUp_) return;
    renderer_.endStencil();
    maskSetUp_ = false;
    g_currentLayer = renderer_.stencilLevel();
}
