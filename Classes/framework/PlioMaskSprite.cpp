// PlioMaskSprite: the stencil path (the sprite's non-transparent pixels become a mask level)
// and the picture path (children rendered into a pooled off-screen picture, multiplied by the
// sprite's alpha, and the picture drawn in the sprite's place).
#include "Classes/framework/PlioMaskSprite.h"

#include <cmath>

#include "Classes/framework/PlioStencil.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/renderer/GL.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCache.h"

using engine::RenderState;
using engine::RenderTexture;

namespace {
const char* const kTag = "masksprite";
}  // namespace

// ---- Pool ------------------------------------------------------------------------------------

PlioRenderTexturePool* PlioRenderTexturePool::forRunningScene() {
    // The pool hangs on the running scene as a user object, so the mask sprites drawn while that
    // scene runs share its pictures.
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    auto* pool = dynamic_cast<PlioRenderTexturePool*>(scene->getUserObject(kUserObjectName));
    // The cast gives null both when nothing is stored and when the object has another type; either
    // way a new pool takes the name.
    if (!pool) {
        pool = create();
        if (!pool) return nullptr;
        scene->setUserObject(kUserObjectName, pool);
    }
    return pool;
}

PlioRenderTexturePool::Entry* PlioRenderTexturePool::find(const RenderTexture* picture) {
    for (Entry& entry : entries_) {
        if (entry.picture.get() == picture) return &entry;
    }
    return nullptr;
}

// Looks for a free picture of exactly this size, given before the content scale, and adds one when
// there is none. The picture is not reserved yet: the caller must call markInUse before anything
// else can acquire. Several sprites may keep the same free picture, which works because each
// renders into it again before showing it.
RenderTexture* PlioRenderTexturePool::acquire(int width, int height) {
    for (Entry& entry : entries_) {
        if (entry.width == width && entry.height == height && !entry.user) {
            return entry.picture.get();
        }
    }
    RenderTexture* picture = RenderTexture::create(width, height);
    if (!picture) return nullptr;
    entries_.push_back(Entry{picture, width, height, nullptr});
    return picture;
}

void PlioRenderTexturePool::markInUse(RenderTexture* picture, const PlioMaskSprite* user) {
    // A picture this pool does not know, such as one made without a pool, is ignored here and in
    // markFree.
    if (Entry* entry = find(picture)) entry->user = user;
}

void PlioRenderTexturePool::markFree(RenderTexture* picture) {
    if (Entry* entry = find(picture)) entry->user = nullptr;
}

bool PlioRenderTexturePool::isInUseByOther(const RenderTexture* picture,
                                           const PlioMaskSprite* asker) const {
    // False for a free picture, for an unknown one and for one the asker itself has marked.
    for (const Entry& entry : entries_) {
        if (entry.picture.get() == picture) return entry.user && entry.user != asker;
    }
    return false;
}

// ---- Creation --------------------------------------------------------------------------------

bool PlioMaskSprite::g_UseStencilByDefault = true;

PlioMaskSprite::PlioMaskSprite() = default;

PlioMaskSprite::~PlioMaskSprite() = default;

PlioMaskSprite* PlioMaskSprite::create() {
    return engine::createObject<PlioMaskSprite>();
}

PlioMaskSprite* PlioMaskSprite::create(const std::string& file) {
    return engine::createWith<PlioMaskSprite>(
        [&](PlioMaskSprite* sprite) { return sprite->initWithFile(file); });
}

PlioMaskSprite* PlioMaskSprite::create(const std::string& file, const engine::Rect& rect) {
    // The texture is fetched first because the rectangle form starts from a texture; if it cannot
    // be loaded, no sprite is made.
    engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(file);
    if (!texture) return nullptr;
    return createWithTexture(texture, rect);
}

PlioMaskSprite* PlioMaskSprite::createWithTexture(engine::Texture2D* texture) {
    return engine::createWith<PlioMaskSprite>(
        [&](PlioMaskSprite* sprite) { return sprite->initWithTexture(texture); });
}

PlioMaskSprite* PlioMaskSprite::createWithTexture(engine::Texture2D* texture,
                                                  const engine::Rect& rect) {
    return engine::createWith<PlioMaskSprite>(
        [&](PlioMaskSprite* sprite) { return sprite->initWithTexture(texture, rect, false); });
}

PlioMaskSprite* PlioMaskSprite::createWithSpriteFrame(engine::SpriteFrame* frame) {
    return engine::createWith<PlioMaskSprite>(
        [&](PlioMaskSprite* sprite) { return sprite->initWithSpriteFrame(frame); });
}

PlioMaskSprite* PlioMaskSprite::createWithSpriteFrameName(const std::string& name) {
    engine::SpriteFrame* frame =
        engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        ENGINE_LOGW(kTag, "no sprite frame named \"%s\"", name.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

// ---- Settings --------------------------------------------------------------------------------

void PlioMaskSprite::setUseMask(bool use) {
    useMask_ = use;
    if (use) {
        maskDirty_ = true;
    } else {
        // Drops only this sprite's reference; a pool that lists the picture still holds it for
        // reuse.
        maskedPicture_ = nullptr;
    }
}

void PlioMaskSprite::setUseStencilMask(bool use) {
    useStencilMask_ = use;
    // The stencil path needs no picture, so a kept one is let go.
    if (use) maskedPicture_ = nullptr;
}

bool PlioMaskSprite::usesStencilPath() const {
    if (useStencilMask_) return true;
    // A single sprite child above the mask is cheapest through the stencil too.
    const auto& children = getChildren();
    // Counts the children drawn over the sprite. With z-orders -1 and 0 the count is 1 and back()
    // is that one child; with 0 and 0 it is 2 and the answer is false. This relies on the list
    // being in z-order, and a count of 1 also means back() is not called on an empty list.
    size_t above = 0;
    for (engine::Node* child : children) {
        if (child->getZOrder() >= 0) ++above;
    }
    return above == 1 && dynamic_cast<engine::Sprite*>(children.back()) != nullptr;
}

// ---- Drawing ---------------------------------------------------------------------------------

void PlioMaskSprite::visit(engine::Renderer& renderer, const RenderState& parentState) {
    if (!isVisible()) return;
    const RenderState state = composeState(parentState);
    RenderState childState = state;
    // Without cascading, children take the opacity that came from above and skip the sprite's own.
    if (!isCascadeOpacityEnabled()) childState.alpha = parentState.alpha;
    // Asked before useMask_, so the stencil path does not depend on that setting.
    if (usesStencilPath()) {
        visitWithStencil(renderer, state, childState);
    } else if (useMask_) {
        visitWithPicture(renderer, state, childState);
    } else {
        // Gets the parent's state, not the composed one, because visit() composes the sprite's own
        // part itself.
        Sprite::visit(renderer, parentState);
    }
}

void PlioMaskSprite::visitWithStencil(engine::Renderer& renderer, const RenderState& state,
                                      const RenderState& childState) {
    // Works on a copy of the list, so a child that adds or removes siblings during its visit does
    // not disturb the loops.
    const engine::RefVector<engine::Node> children(getChildren());
    size_t i = 0;
    // Children with negative z-order are drawn first, behind and unmasked. The index then stays at
    // the first child to be masked, which needs the list in z-order.
    for (; i < children.size() && children[i]->getZOrder() < 0; ++i) {
        children[i]->visit(renderer, childState);
    }
    PlioStencil stencil(renderer);
    // When no mask can be started, the children above are not drawn at all; those behind already
    // are.
    if (!stencil.begin_before_draw_mask()) return;
    // Every pixel of the image that is not fully transparent becomes mask; none is seen.
    renderer.pushAlphaTest(0.f);
    // Draws the sprite alone, without its children, so that only its own image shapes the mask.
    Sprite::draw(renderer, state);
    renderer.popAlphaTest();
    stencil.process_before_draw_child();
    for (; i < children.size(); ++i)
        children[i]->visit(renderer, childState);
    stencil.end();
}

bool PlioMaskSprite::preparePicture(PlioRenderTexturePool* pool) {
    const engine::Size size = getContentSize();
    // Written as a negated test so that a size that is not a number is refused along with zero and
    // negative ones.
    if (!(size.width > 0.f && size.height > 0.f)) return false;
    // Rounded up so that a fractional size is not cut off: 100.5 by 40 asks for 101 by 40, and
    // with a content scale of 2 the kept picture fits if it has 202 by 80 pixels.
    const int width = static_cast<int>(std::ceil(size.width));
    const int height = static_cast<int>(std::ceil(size.height));
    const float scale = engine::Director::getInstance()->getContentScaleFactor();
    const bool fits = maskedPicture_ &&
                      maskedPicture_->getPixelsWide() == std::lround(width * scale) &&
                      maskedPicture_->getPixelsHigh() == std::lround(height * scale);
    // A nested mask sprite may be rendering into the picture this one kept: take another.
    const bool busy = fits && pool && pool->isInUseByOther(maskedPicture_.get(), this);
    if (fits && !busy) return true;
    // A busy picture has a user, so acquire() cannot hand the same one back. Without a running
    // scene there is no pool and the sprite makes a picture of its own.
    RenderTexture* picture =
        pool ? pool->acquire(width, height) : RenderTexture::create(width, height);
    if (!picture) return false;
    maskedPicture_ = picture;
    return true;
}

void PlioMaskSprite::visitWithPicture(engine::Renderer& renderer, const RenderState& state,
                                      const RenderState& childState) {
    PlioRenderTexturePool* pool = PlioRenderTexturePool::forRunningScene();
    if (!preparePicture(pool)) {
        ENGINE_LOGD(kTag, "no picture for the mask; masking through the stencil instead");
        visitWithStencil(renderer, state, childState);
        return;
    }
    RenderTexture* picture = maskedPicture_.get();
    const engine::RefVector<engine::Node> children(getChildren());
    size_t i = 0;
    for (; i < children.size() && children[i]->getZOrder() < 0; ++i) {
        children[i]->visit(renderer, childState);
    }

    // Marked before the children are visited, because a nested mask sprite of the same size may
    // ask the pool for a picture during that visit and must not get this one.
    if (pool) pool->markInUse(picture, this);
    detachedForRender_ = true;
    picture->begin(renderer);
    // With clearStart_ off, whatever the picture already holds stays beneath the children.
    if (clearStart_) picture->clear(0.f, 0.f, 0.f, 0.f);
    // The picture is the sprite's own space at the sprite's size; opacity comes when it is shown.
    RenderState inPicture;
    for (size_t k = i; k < children.size(); ++k)
        children[k]->visit(renderer, inPicture);
    // Kept because the mask draw below swaps the blend function, and both the sprite and the shown
    // picture need the original.
    const engine::BlendFunc blend = getBlendFunc();
    if (engine::Texture2D* texture = getTexture()) texture->setAntiAliasTexParameters();
    // The sprite's colour is dropped and what the picture holds is multiplied by the sprite's
    // alpha: a child pixel of alpha 0.8 under a sprite pixel of alpha 0.5 ends at 0.4, and under
    // alpha 0 it vanishes. The children must therefore be in the picture already.
    setBlendFunc(engine::BlendFunc{GL_ZERO, GL_SRC_ALPHA});
    Sprite::draw(renderer, inPicture);
    setBlendFunc(blend);
    picture->end();
    maskDirty_ = false;
    // Freed only after end(), when nothing more is rendered into the picture.
    if (pool) pool->markFree(picture);
    detachedForRender_ = false;

    engine::Sprite* shown = picture->getSprite();
    if (!shown) return;
    if (engine::Texture2D* texture = shown->getTexture()) texture->setAntiAliasTexParameters();
    // Blend and colour are set at each visit, since the picture can change hands between sprites
    // of equal size.
    shown->setBlendFunc(blend);
    shown->setColor(getColor());
    // Drawn directly with the composed state, which carries this sprite's opacity; the picture was
    // rendered with a default state, so opacity is applied just once.
    shown->draw(renderer, state);
}
