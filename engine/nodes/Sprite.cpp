// Sprite set-up, frame geometry (trim offsets, flips, rotation) and its quad.
#include "engine/nodes/Sprite.h"

#include "engine/base/Log.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/renderer/TextureCache.h"

#include <algorithm>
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

Sprite::Sprite() = default;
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
    for (int i = 0; i < 4; ++i) {
        local_.uv[i * 2] = uv[i].u;
        local_.uv[i * 2 + 1] = uv[i].v;
    }
    quadDirty_ = false;
}

void Sprite::setContentSize(const Size& size) {
    Node::setContentSize(size);
    quadDirty_ = true;
}

Quad Sprite::getLocalQuad() const {
    const LocalRect& r = localRect();
    Quad q;
    TransformedRect(AffineTransform::identity(), r.x0, r.y0, r.x1, r.y1).write(&q, r.uv, Color4B());
    return q;
}

void Sprite::visit(Renderer& renderer, const RenderState& parentState) {
    if (!isVisible()) return;
    if (!getChildren().empty()) {
        Node::visit(renderer, parentState);
        return;
    }
    // The numbers composeState() would give, without building the state.
    const AffineTransform& local = nodeToParentTransform();
    const float alpha = composeAlpha(parentState.alpha);
    if (parentState.identity) {
        drawQuad(renderer, local, alpha);
    } else {
        drawQuad(renderer, parentState.transform.after(local), alpha);
    }
}

void Sprite::draw(Renderer& renderer, const RenderState& state) {
    drawQuad(renderer, state.transform, state.alpha);
}

void Sprite::drawQuad(Renderer& renderer, const AffineTransform& t, float alpha) {
    const Texture2D* texture = texture_.get();
    if (!texture) return;
    if (alpha <= 0.f && skipsTransparent(renderer)) return;
    if (!isUpright(t)) {
        drawTurned(renderer, t, alpha);
        return;
    }
    // Neither turned nor sheared, as most sprites are: two x and two y values make the corners,
    // the same numbers the general path computes.
    const LocalRect& local = localRect();
    const float x0 = t.a * local.x0 + t.tx;
    const float x1 = t.a * local.x1 + t.tx;
    const float y0 = t.d * local.y0 + t.ty;
    const float y1 = t.d * local.y1 + t.ty;
    if (renderer.cullBounds(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                            std::max(y0, y1))) {
        return;
    }
    Quad* out = renderer.allocQuads(drawKey(texture), 1);
    if (!out) return;
    const Color4B color =
        alpha >= 1.f ? opaqueColor() : premultipliedColor(getColor(), alpha, opacityModifyRGB_);
    const float* uv = local.uv;
    out->bl = {x0, y0, color, uv[0], uv[1]};
    out->br = {x1, y0, color, uv[2], uv[3]};
    out->tl = {x0, y1, color, uv[4], uv[5]};
    out->tr = {x1, y1, color, uv[6], uv[7]};
}

bool Sprite::skipsTransparent(const Renderer& renderer) const {
    // A fully transparent quad changes nothing under the usual blends; masks and other blends
    // (a multiply by destination alpha) still need it drawn.
    return !renderer.isDrawingMask() && !renderer.isAlphaTestActive() &&
           (blend_.dst == GL_ONE_MINUS_SRC_ALPHA || blend_.dst == GL_ONE) &&
           (opacityModifyRGB_ || blend_.src == GL_SRC_ALPHA);
}

void Sprite::drawTurned(Renderer& renderer, const AffineTransform& t, float alpha) {
    const LocalRect& local = localRect();
    const TransformedRect rect(t, local.x0, local.y0, local.x1, local.y1);
    if (renderer.cull(rect)) return;
    Quad* out = renderer.allocQuads(drawKey(texture_.get()), 1);
    if (!out) return;
    rect.write(out, local.uv, premultipliedColor(getColor(), alpha, opacityModifyRGB_));
}

}  // namespace engine
