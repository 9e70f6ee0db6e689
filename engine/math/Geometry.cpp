// Rectangle and affine transform arithmetic.
#include "engine/math/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

Rect Rect::intersection(const Rect& r) const {
    const float x0 = std::max(minX(), r.minX());
    const float y0 = std::max(minY(), r.minY());
    const float x1 = std::min(maxX(), r.maxX());
    const float y1 = std::min(maxY(), r.maxY());
    if (x1 <= x0 || y1 <= y0) return Rect(x0, y0, 0.f, 0.f);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::unionWith(const Rect& r) const {
    const float x0 = std::min(minX(), r.minX());
    const float y0 = std::min(minY(), r.minY());
    const float x1 = std::max(maxX(), r.maxX());
    const float y1 = std::max(maxY(), r.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect AffineTransform::apply(const Rect& r) const {
    const Vec2 p0 = apply(Vec2(r.minX(), r.minY()));
    const Vec2 p1 = apply(Vec2(r.maxX(), r.minY()));
    const Vec2 p2 = apply(Vec2(r.minX(), r.maxY()));
    const Vec2 p3 = apply(Vec2(r.maxX(), r.maxY()));
    const float x0 = std::min({p0.x, p1.x, p2.x, p3.x});
    const float x1 = std::max({p0.x, p1.x, p2.x, p3.x});
    const float y0 = std::min({p0.y, p1.y, p2.y, p3.y});
    const float y1 = std::max({p0.y, p1.y, p2.y, p3.y});
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

AffineTransform AffineTransform::inverse() const {
    const float det = a * d - b * c;
    if (det == 0.f || !std::isfinite(det)) {
        // A flattened transform (a node scaled to nothing) has no inverse. The identity would
        // place every point inside the node's corner; NaN places it nowhere, so hit tests and
        // containment checks answer false.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        AffineTransform none;
        none.a = none.b = none.c = none.d = none.tx = none.ty = nan;
        return none;
    }
    const float inv = 1.f / det;
    AffineTransform r;
    r.a = d * inv;
    r.b = -b * inv;
    r.c = -c * inv;
    r.d = a * inv;
    r.tx = (c * ty - d * tx) * inv;
    r.ty = (b * tx - a * ty) * inv;
    return r;
}

}  // namespace engine
