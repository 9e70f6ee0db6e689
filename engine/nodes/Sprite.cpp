// Sprite set-up, frame geometry (trim offsets, flips, rotation) and its quad.
#include "engine/nodes/Sprite.h"

#include "engine/base/Log.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/renderer/TextureCache.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace engine {

Sprite* Sprite::create() {
    return createObject<Sprite>();
}

Sprite* Sprite::create(const std::string& file) {
    return createWith<Sprite>([&](Sprite* s) { return s->initWithFile(file); });
}

Sprite* Sprite::create(const std::string& file, const Rect& rect) {
    return createWith<Sprite>([&](Sprite* s) {
        Texture2D* texture = TextureCache::getInstance()->addImage(file);
        return texture && s->initWithTexture(texture, rect, false);
    });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return createWith<Sprite>([&](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return createWith<Sprite>(
        [&](Sprite* s) { return s->initWithTexture(texture, rect, rotated); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return createWith<Sprite>([&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        ENGINE_LOGE("sprite", "no sprite frame named %s", name.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

const BlendFunc Sprite::kDefaultBlend;

Sprite::Sprite() {
#if defined(__GNUC__) && UINTPTR_MAX == 0xffffffffffffffffu
    // What every draw reads ends within the node's prefetch span (160 bytes, Node.cpp), which
    // from a 16-byte start touches three lines three times in four and four otherwise. offsetof is
    // only warned about for classes with virtual functions; the 64-bit compilers we build with
    // lay them out in declaration order.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(Sprite, local_) + sizeof(local_) <= 160,
                  "a draw's fields reach past the visit's prefetch");
#pragma GCC diagnostic pop
#endif
}
Sprite::~Sprite() = default;

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!init()) return false;
    texture_ = texture;
    frameOffset_ = Vec2();
    hasRect_ = false;
    setTextureRect(rect, rotated, rect.size);
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture) {
        ENGINE_LOGE("sprite", "initWithTexture without a texture");
        return false;
    }
    const Size s = texture->getContentSize();
    return initWithTexture(texture, Rect(0.f, 0.f, s.width, s.height), false);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        ENGINE_LOGE("sprite", "initWithSpriteFrame without a frame");
        return false;
    }
    if (!init()) return false;
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithFile(const std::string& file) {
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    if (!texture) return false;
    return initWithTexture(texture);
}

void Sprite::setTexture(Texture2D* texture) {
    if (texture_.get() == texture) return;
    texture_ = texture;
    if (!hasRect_ && texture) {
        const Size s = texture->getContentSize();
        setTextureRect(Rect(0.f, 0.f, s.width, s.height), false, s);
    }
    quadDirty_ = true;
    contentChanged();
}

void Sprite::setTextureRect(const Rect& rect) {
    setTextureRect(rect, false, rect.size);
}

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    rect_ = rect;
    rotated_ = rotated;
    hasRect_ = true;
    setContentSize(untrimmedSize);
    quadDirty_ = true;
    contentChanged();
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    texture_ = frame->getTexture();
    frameOffset_ = frame->getOffset();
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
}

void Sprite::setSpriteFrame(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        ENGINE_LOGE("sprite", "no sprite frame named %s", name.c_str());
        return;
    }
    setSpriteFrame(frame);
}

SpriteFrame* Sprite::getSpriteFrame() const {
    if (!texture_) return nullptr;
    return SpriteFrame::create(texture_.get(), rect_, rotated_, frameOffset_, getContentSize());
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    return frame && frame->getTexture() == texture_.get() && frame->getRect() == rect_ &&
           frame->isRotated() == rotated_;
}

void Sprite::setFlippedX(bool flipped) {
    if (flippedX_ == flipped) return;
    flippedX_ = flipped;
    quadDirty_ = true;
}

void Sprite::setFlippedY(bool flipped) {
    if (flippedY_ == flipped) return;
    flippedY_ = flipped;
    quadDirty_ = true;
}

void Sprite::updateQuad() const {
    const Size content = getContentSize();
    const float w = rect_.size.width;
    const float h = rect_.size.height;
    // The trimmed rectangle inside the untrimmed one; flips mirror it inside the content.
    float x0 = (content.width - w) * 0.5f + frameOffset_.x;
    float y0 = (content.height - h) * 0.5f + frameOffset_.y;
    if (flippedX_) x0 = content.width - x0 - w;
    if (flippedY_) y0 = content.height - y0 - h;

    SpriteFrame::UV uv[4];
    SpriteFrame::texCoords(texture_.get(), rect_, rotated_, Rect(0.f, 0.f, w, h), uv);
    if (flippedX_) {
        std::swap(uv[0], uv[1]);
        std::swap(uv[2], uv[3]);
    }
    if (flippedY_) {
        std::swap(uv[0], uv[2]);
        std::swap(uv[1], uv[3]);
    }
    local_.x0 = x0;
    local_.y0 = y0;
    local_.x1 = x0 + w;
    local_.y1 = y0 + h;
    // A frame's u follows x and its v follows y (the other way round when it is rotated), so
    // the bottom-left and top-right corners hold every value the four corners use.
    local_.u0 = uv[0].u;
    local_.v0 = uv[0].v;
    local_.u1 = uv[3].u;
    local_.v1 = uv[3].v;
    quadDirty_ = false;
}

void Sprite::setContentSize(const Size& size) {
    Node::setContentSize(size);
    quadDirty_ = true;
}

Quad Sprite::getLocalQuad() const {
    const LocalRect& r = localRect();
    float uv[8];
    r.texCoords(rotated_, uv);
    Quad q;
    TransformedRect(AffineTransform::identity(), r.x0, r.y0, r.x1, r.y1).write(&q, uv, Color4B());
    return q;
}

void Sprite::visit(Renderer& renderer, const RenderState& parentState) {
    if (!isVisible()) return;
    if (getChildrenCount() != 0) {
        Node::visit(renderer, parentState);
        return;
    }
    // The numbers composeState() would give, without building the state.
    const float alpha = composeAlpha(parentState.alpha);
    if (parentState.identity && !isTurned() && texture_ && alpha > 0.f) {
        // The common leaf, upright under a parent at the origin: its own transform is the
        // world's, and the draw below keeps it in registers.
        const AffineTransform t = uprightDrawTransform();
        drawUpright(renderer, t.a, t.d, t.tx, t.ty, alpha);
        return;
    }
    AffineTransform scratch;
    const AffineTransform& local = drawTransform(scratch);
    if (parentState.identity) {
        drawQuad(renderer, local, alpha);
    } else {
        drawQuad(renderer, parentState.transform.after(local), alpha);
    }
}

void Sprite::draw(Renderer& renderer, const RenderState& state) {
    drawQuad(renderer, state.transform, state.alpha);
}

inline void Sprite::writeUpright(Quad* out, float x0, float y0, float x1, float y1,
                                 float alpha) const {
    const Color4B color =
        alpha >= 1.f ? opaqueColor() : premultipliedColor(getColor(), alpha, opacityModifyRGB_);
    const float u0 = local_.u0, v0 = local_.v0, u1 = local_.u1, v1 = local_.v1;
    out->bl = {x0, y0, color, u0, v0};
    out->tr = {x1, y1, color, u1, v1};
    if (!rotated_) {
        out->br = {x1, y0, color, u1, v0};
        out->tl = {x0, y1, color, u0, v1};
    } else {
        out->br = {x1, y0, color, u0, v1};
        out->tl = {x0, y1, color, u1, v0};
    }
}

// Inline in both callers: the leaf visit's whole fast path then makes no call.
__attribute__((always_inline)) inline void Sprite::drawUpright(Renderer& renderer, float a, float d,
                                                               float tx, float ty, float alpha) {
    // Two x and two y values make the corners, the same numbers the general path computes.
    const LocalRect& local = localRect();
    const float x0 = a * local.x0 + tx;
    const float x1 = a * local.x1 + tx;
    if (renderer.cullSpan(x0, x1, 0)) return;
    const float y0 = d * local.y0 + ty;
    const float y1 = d * local.y1 + ty;
    if (renderer.cullSpan(y0, y1, 1)) return;
    // A quad that continues the batch, as a run of one sheet does, makes no call; the rest
    // start over in appendUpright.
    const Texture2D* texture = texture_.get();
    Quad* out = plainKey_ ? renderer.continuePlainBatch(texture->glName())
                          : renderer.continueBatch(drawKey(texture));
    if (!out) {
        appendUpright(renderer, x0, y0, x1, y1, alpha);
        return;
    }
    writeUpright(out, x0, y0, x1, y1, alpha);
}

void Sprite::drawQuad(Renderer& renderer, const AffineTransform& t, float alpha) {
    if (!texture_) return;
    if (alpha <= 0.f && skipsTransparent(renderer)) return;
    if (!isUpright(t)) {
        drawTurned(renderer, t, alpha);
        return;
    }
    // Neither turned nor sheared, as most sprites are.
    drawUpright(renderer, t.a, t.d, t.tx, t.ty, alpha);
}

void Sprite::appendUpright(Renderer& renderer, float x0, float y0, float x1, float y1,
                           float alpha) {
    Quad* out = renderer.allocQuads(drawKey(texture_.get()), 1);
    if (!out) return;
    writeUpright(out, x0, y0, x1, y1, alpha);
}

bool Sprite::skipsTransparent(const Renderer& renderer) const {
    // A fully transparent quad changes nothing under the usual blends; masks and other blends
    // (a multiply by destination alpha) still need it drawn.
    return !renderer.isDrawingMask() && !renderer.isAlphaTestActive() &&
           (getBlendFunc().dst == GL_ONE_MINUS_SRC_ALPHA || getBlendFunc().dst == GL_ONE) &&
           (opacityModifyRGB_ || getBlendFunc().src == GL_SRC_ALPHA);
}

void Sprite::drawTurned(Renderer& renderer, const AffineTransform& t, float alpha) {
    const LocalRect& local = localRect();
    const TransformedRect rect(t, local.x0, local.y0, local.x1, local.y1);
    if (renderer.cull(rect)) return;
    Quad* out = renderer.allocQuads(drawKey(texture_.get()), 1);
    if (!out) return;
    float uv[8];
    local.texCoords(rotated_, uv);
    rect.write(out, uv, premultipliedColor(getColor(), alpha, opacityModifyRGB_));
}

}  // namespace engine
