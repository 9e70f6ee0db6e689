// Nine-slice geometry: slice edges in the picture and on screen, one quad per non-empty cell.
#include "engine/nodes/Scale9Sprite.h"

#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/renderer/TextureCache.h"

#include <algorithm>

namespace engine {

// Draws one picture as up to nine quads, cut by a centre rectangle and laid out to fill the
// content size. The create functions and setters only store the frame and the cap insets and mark
// the geometry stale. getLocalQuads() rebuilds the quads when that mark is set or the content size
// differs from the one last built for, and draw() then culls, allocates and transforms them. The
// cached quads are in node space and carry no tint, so moving, colouring or fading the node needs
// no rebuild.
Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& capInsets) {
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    if (!texture) return nullptr;
    const Size s = texture->getContentSize();
    return createWithSpriteFrame(SpriteFrame::create(texture, Rect(0.f, 0.f, s.width, s.height)),
                                 capInsets);
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    return createWith<Scale9Sprite>(
        [&](Scale9Sprite* s) { return s->initWithSpriteFrame(frame, capInsets); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name,
                                                      const Rect& capInsets) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        ENGINE_LOGE("sprite", "no sprite frame named %s", name.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame, capInsets);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame) {
        ENGINE_LOGE("sprite", "a nine-slice sprite needs a frame");
        return false;
    }
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    frame_ = frame;
    capInsets_ = capInsets;
    // The sprite starts at the picture's own size, so it looks unstretched until a preferred size
    // is set.
    setContentSize(frame->getRect().size);
    dirty_ = true;
    return true;
}

// The content size and cap insets stay as they were, so a new picture fills the same area. A null
// frame is ignored, which keeps the current one.
void Scale9Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame || frame == frame_.get()) return;
    frame_ = frame;
    dirty_ = true;
}

void Scale9Sprite::setCapInsets(const Rect& capInsets) {
    if (capInsets == capInsets_) return;
    capInsets_ = capInsets;
    dirty_ = true;
}

// Turns edge distances into the centre rectangle using the current frame's size, so the frame must
// be set first. For a 100 × 50 picture, insets of 10, 5, 20 and 15 give a centre at (10, 5) of 70
// × 30. A later frame keeps that rectangle, not the distances.
void Scale9Sprite::setInsets(float left, float top, float right, float bottom) {
    const Size o = getOriginalSize();
    setCapInsets(Rect(left, top, o.width - left - right, o.height - top - bottom));
}

Size Scale9Sprite::getOriginalSize() const {
    return frame_ ? frame_->getRect().size : Size();
}

void Scale9Sprite::rebuild() const {
    quads_.clear();
    const Size content = getContentSize();
    builtFor_ = content;
    // Cleared before the frame check, so a sprite without a frame doesn't rebuild on every call.
    dirty_ = false;
    if (!frame_) return;
    const Size o = getOriginalSize();
    Rect centre = capInsets_;
    if (centre.size.width <= 0.f || centre.size.height <= 0.f) {
        centre = Rect(o.width / 3.f, o.height / 3.f, o.width / 3.f, o.height / 3.f);
    }
    // Slice widths in the picture, kept inside it.
    const float left = std::clamp(centre.minX(), 0.f, o.width);
    // The left slice is settled first and the right one gets at most what remains, so the two
    // never overlap and the clamp's upper bound is never negative.
    const float right = std::clamp(o.width - centre.maxX(), 0.f, o.width - left);
    const float top = std::clamp(centre.minY(), 0.f, o.height);
    const float bottom = std::clamp(o.height - centre.maxY(), 0.f, o.height - top);

    // Picture edges (x left to right, y bottom to top, frame space).
    const float sx[4] = {0.f, left, o.width - right, o.width};
    // Insets count from the top but rows run upwards, so the bottom slice comes first: height 60
    // with top 10 and bottom 20 gives 0, 20, 50, 60.
    const float sy[4] = {0.f, bottom, o.height - top, o.height};
    // Screen edges: corners keep their size; when the content is smaller than both corners
    // together, they shrink in proportion.
    float kx = 1.f, ky = 1.f;
    // With left and right of 20 each and a content width of 30, kx is 0.75 and the edges become 0,
    // 15, 15, 30, leaving the middle column empty.
    if (left + right > content.width && left + right > 0.f) kx = content.width / (left + right);
    if (top + bottom > content.height && top + bottom > 0.f) ky = content.height / (top + bottom);
    const float dx[4] = {0.f, left * kx, content.width - right * kx, content.width};
    const float dy[4] = {0.f, bottom * ky, content.height - top * ky, content.height};

    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const Rect src(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
            const float x0 = dx[col], x1 = dx[col + 1];
            const float y0 = dy[row], y1 = dy[row + 1];
            if (src.size.width <= 0.f || src.size.height <= 0.f || x1 <= x0 || y1 <= y0) continue;
            SpriteFrame::UV uv[4];
            frame_->texCoords(src, uv);
            Quad q;
            q.bl = {x0, y0, Color4B(), uv[0].u, uv[0].v};
            q.br = {x1, y0, Color4B(), uv[1].u, uv[1].v};
            q.tl = {x0, y1, Color4B(), uv[2].u, uv[2].v};
            q.tr = {x1, y1, Color4B(), uv[3].u, uv[3].v};
            quads_.push_back(q);
        }
    }
}

const std::vector<Quad>& Scale9Sprite::getLocalQuads() const {
    // The size is compared here because setContentSize() doesn't set dirty_.
    if (dirty_ || builtFor_ != getContentSize()) rebuild();
    return quads_;
}

void Scale9Sprite::draw(Renderer& renderer, const RenderState& state) {
    if (!frame_ || !frame_->getTexture()) return;
    const std::vector<Quad>& local = getLocalQuads();
    if (local.empty()) return;
    float x0 = local[0].bl.x, y0 = local[0].bl.y, x1 = x0, y1 = y0;
    for (const Quad& q : local) {
        for (const Vertex* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
            x0 = std::min(x0, v->x);
            x1 = std::max(x1, v->x);
            y0 = std::min(y0, v->y);
            y1 = std::max(y1, v->y);
        }
    }
    // Culls all the quads by their common bounds, before any room is taken in the batch.
    if (renderer.cullRect(state.transform, x0, y0, x1, y1, unsigned(local.size()))) return;
    DrawKey key;
    key.texture = frame_->getTexture()->glName();
    key.blend = blend_;
    // All slices share one texture and blend, so one key and one allocation serve them.
    Quad* out = renderer.allocQuads(key, local.size());
    if (!out) return;
    const Color4B color = premultipliedColor(getColor(), state.alpha);
    for (size_t i = 0; i < local.size(); ++i)
        emitQuad(out + i, local[i], state.transform, color);
}

}  // namespace engine
