// Sprite frames and the mapping from displayed frame space to texture coordinates.
#include "engine/nodes/SpriteFrame.h"

#include "engine/base/Log.h"

namespace engine {

// Builds sprite frames and turns parts of them into texture coordinates. The create functions lead
// to init, which refuses a null texture, and createWithData first divides the sheet's pixel values
// by the texture's content scale. The frame therefore stays in points, and getRectInPixels and
// texCoords multiply by the same scale again to get back to pixels.
SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect) {
    return create(texture, rect, false, Vec2(), rect.size);
}

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect, bool rotated,
                                 const Vec2& offset, const Size& originalSize) {
    return createObject<SpriteFrame>(texture, rect, rotated, offset, originalSize);
}

SpriteFrame* SpriteFrame::createWithData(Texture2D* texture, const SpriteFrameData& data) {
    const float s = texture ? texture->getContentScale() : 1.f;
    // With a content scale of 2, a sheet rectangle of 100 by 60 pixels becomes 50 by 30 points.
    const Rect rect(data.rect.origin / s, data.rect.size * (1.f / s));
    Size original = data.sourceSize * (1.f / s);
    // A sheet entry without a usable source size counts as untrimmed, so the frame's own size
    // stands in.
    if (original.width <= 0.f || original.height <= 0.f) original = rect.size;
    return create(texture, rect, data.rotated, data.offset / s, original);
}

bool SpriteFrame::init(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                       const Size& originalSize) {
    if (!texture) {
        ENGINE_LOGE("sprite", "a sprite frame needs a texture");
        return false;
    }
    texture_ = texture;
    rect_ = rect;
    rotated_ = rotated;
    offset_ = offset;
    originalSize_ = originalSize;
    return true;
}

Rect SpriteFrame::getRectInPixels() const {
    const float s = texture_ ? texture_->getContentScale() : 1.f;
    return Rect(rect_.origin * s, rect_.size * s);
}

void SpriteFrame::texCoords(const Rect& sub, UV out[4]) const {
    texCoords(texture_.get(), rect_, rotated_, sub, out);
}

void SpriteFrame::texCoords(const Texture2D* texture, const Rect& rect, bool rotated,
                            const Rect& sub, UV out[4]) {
    // Without a texture the divisors are 1, so the results are plain positions and not fractions
    // of a texture.
    const float tw = texture ? float(texture->getPixelsWide()) : 1.f;
    const float th = texture ? float(texture->getPixelsHigh()) : 1.f;
    const float s = texture ? texture->getContentScale() : 1.f;
    const float rx = rect.origin.x * s;
    const float ry = rect.origin.y * s;
    const float h = rect.size.height * s;
    // Displayed point (px, py), y up, to texture pixel (x, y from the top). A rotated frame is
    // stored turned 90° clockwise, so its displayed left edge runs along the stored top edge.
    auto map = [&](float px, float py, UV& uv) {
        px *= s;
        py *= s;
        float x, y;
        if (rotated) {
            x = rx + py;
            y = ry + px;
        } else {
            x = rx + px;
            // Displayed y runs up while texture y runs down, hence the flip: with ry 20 and h 30,
            // py 0 lands on 50, the bottom edge.
            y = ry + h - py;
        }
        uv.u = x / tw;
        uv.v = y / th;
    };
    map(sub.minX(), sub.minY(), out[0]);
    map(sub.maxX(), sub.minY(), out[1]);
    map(sub.minX(), sub.maxY(), out[2]);
    map(sub.maxX(), sub.maxY(), out[3]);
}

}  // namespace engine
