// A sprite frame: a rectangle of a texture (possibly stored rotated and trimmed) that sprites,
// nine-slices and animations show.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/image/SpriteSheetData.h"
#include "engine/math/Geometry.h"
#include "engine/renderer/Texture2D.h"

namespace engine {

class SpriteFrame : public Ref {
public:
    // The rectangle in points (origin top-left of the texture), not rotated, not trimmed.
    static SpriteFrame* create(Texture2D* texture, const Rect& rect);
    // rect in points, as displayed (unrotated size); offset of the trimmed rectangle's centre
    // from the untrimmed one's, y up; originalSize the untrimmed size in points.
    static SpriteFrame* create(Texture2D* texture, const Rect& rect, bool rotated,
                               const Vec2& offset, const Size& originalSize);
    // A sheet frame (pixels) converted to points with the texture's content scale.
    static SpriteFrame* createWithData(Texture2D* texture, const SpriteFrameData& data);

    SpriteFrame() = default;
    bool init(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
              const Size& originalSize);

    Texture2D* getTexture() const { return texture_.get(); }
    const Rect& getRect() const { return rect_; }
    Rect getRectInPixels() const;
    bool isRotated() const { return rotated_; }
    const Vec2& getOffset() const { return offset_; }
    const Size& getOriginalSize() const { return originalSize_; }

    // Texture coordinates of the corners (bottom-left, bottom-right, top-left, top-right) of a
    // sub-rectangle of the displayed frame, given in points with the origin at the frame's
    // bottom-left and y up. Rotation is taken care of.
    struct UV {
        float u, v;
    };
    void texCoords(const Rect& sub, UV out[4]) const;
    // The same for any texture, rectangle (points, origin top-left) and rotation.
    static void texCoords(const Texture2D* texture, const Rect& rect, bool rotated, const Rect& sub,
                          UV out[4]);

private:
    RefPtr<Texture2D> texture_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
};

}  // namespace engine
