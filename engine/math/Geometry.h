// 2D value types: points, sizes, rectangles, affine transforms and colours.
#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

// Holds the plain 2D values that the engine passes by copy: vectors and sizes, rectangles built
// from them, affine transforms that map points and rectangles, and colours and blend factors. The
// arithmetic operators return new values and only the compound ones change their object. A
// rectangle stores an origin and a size and works out its far edges on demand. Comparisons are
// exact, without tolerance, so floats that differ by rounding are unequal and a value holding NaN
// does not equal itself.
struct Vec2 {
    float x = 0.f;
    float y = 0.f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(const Vec2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vec2& o) const { return !(*this == o); }

    float length() const { return std::sqrt(x * x + y * y); }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    float dot(const Vec2& o) const { return x * o.x + y * o.y; }
};

// Nothing forbids a negative width or height here; Rect::isEmpty counts such a size as empty.
struct Size {
    float width = 0.f;
    float height = 0.f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}

    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
    Size operator*(float s) const { return {width * s, height * s}; }
};

struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    float minX() const { return origin.x; }
    float minY() const { return origin.y; }
    // Derived from origin and size, so changing the origin moves the rectangle instead of
    // stretching it. With a negative width this edge lies left of minX.
    float maxX() const { return origin.x + size.width; }
    float maxY() const { return origin.y + size.height; }
    float midX() const { return origin.x + size.width * 0.5f; }
    float midY() const { return origin.y + size.height * 0.5f; }

    // Edges included, as the hit tests expect.
    bool containsPoint(const Vec2& p) const {
        // A NaN coordinate fails these comparisons, so the point is outside; hit tests through a
        // transform without an inverse rely on that.
        return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY();
    }
    bool intersectsRect(const Rect& r) const {
        // Touching edges count as intersecting: (0,0,10,10) and (10,0,5,5) answer true here,
        // although their intersection has zero size.
        return !(maxX() < r.minX() || r.maxX() < minX() || maxY() < r.minY() || r.maxY() < minY());
    }
    // The overlap of two rectangles; empty (zero size) when they do not overlap.
    Rect intersection(const Rect& r) const;
    // The smallest rectangle around both. An empty one still counts with its origin: (0,0,0,0)
    // joined with (10,10,5,5) gives (0,0,15,15).
    Rect unionWith(const Rect& r) const;
    bool isEmpty() const { return size.width <= 0.f || size.height <= 0.f; }
    bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

// x' = a*x + c*y + tx ; y' = b*x + d*y + ty
struct AffineTransform {
    // The defaults form the identity, so translation and scaling set only the two fields that
    // differ from it. (a, b) is where the x axis goes and (c, d) where the y axis goes.
    float a = 1.f, b = 0.f, c = 0.f, d = 1.f;
    float tx = 0.f, ty = 0.f;

    static constexpr AffineTransform identity() { return AffineTransform(); }
    static AffineTransform translation(float x, float y) {
        AffineTransform t;
        t.tx = x;
        t.ty = y;
        return t;
    }
    static AffineTransform scaling(float sx, float sy) {
        AffineTransform t;
        t.a = sx;
        t.d = sy;
        return t;
    }

    // With a = 0, b = 1, c = -1, d = 0 and no translation, (1,0) maps to (0,1): a quarter turn.
    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;
    // this applied after `first`: result(p) = this(first(p)). Inline: every node of every
    // frame composes one.
    AffineTransform after(const AffineTransform& f) const {
        AffineTransform r;
        r.a = a * f.a + c * f.b;
        r.b = b * f.a + d * f.b;
        r.c = a * f.c + c * f.d;
        r.d = b * f.c + d * f.d;
        // The translation of `f` passes through this transform's linear part before its own is
        // added, so order matters. Translating by 10 after scaling by 2 takes x = 3 to 16; scaling
        // by 2 after translating by 10 takes it to 26.
        r.tx = a * f.tx + c * f.ty + tx;
        r.ty = b * f.tx + d * f.ty + ty;
        return r;
    }
    // A transform without an inverse (scaled to nothing) answers one that maps every point to
    // NaN, which no rectangle contains.
    AffineTransform inverse() const;
    bool isIdentity() const {
        // An exact test: a transform multiplied by its inverse may miss the identity by rounding
        // and answer false.
        return a == 1.f && b == 0.f && c == 0.f && d == 1.f && tx == 0.f && ty == 0.f;
    }
    bool operator==(const AffineTransform& o) const {
        return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
    }
};

struct Color3B {
    // Full channels by default, so a colour left unset equals white().
    uint8_t r = 255, g = 255, b = 255;
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t r_, uint8_t g_, uint8_t b_) : r(r_), g(g_), b(b_) {}
    bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Color3B& o) const { return !(*this == o); }

    static constexpr Color3B white() { return {255, 255, 255}; }
    static constexpr Color3B black() { return {0, 0, 0}; }
};

struct Color4B {
    // The default is opaque white; alpha takes part in the comparison, so the same colour at
    // another opacity is unequal.
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_)
        : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color4B& o) const { return !(*this == o); }
};

struct Color4F {
    // Full intensity is 1.0 here, against 255 in the byte colours, and no conversion between them
    // is built in.
    float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
    constexpr Color4F() = default;
    constexpr Color4F(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// GL blend factors, kept as plain numbers so the core does not include GL headers.
struct BlendFunc {
    uint32_t src = 1;       // GL_ONE: textures hold premultiplied alpha
    uint32_t dst = 0x0303;  // GL_ONE_MINUS_SRC_ALPHA

    bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
    bool operator!=(const BlendFunc& o) const { return !(*this == o); }

    // The same pair as the member defaults, so a BlendFunc left unset compares equal to this one.
    static constexpr BlendFunc premultiplied() { return {1, 0x0303}; }
    static constexpr BlendFunc alphaNonPremultiplied() { return {0x0302, 0x0303}; }
    // Both factors are one, so source and destination are summed, and overlapping draws get
    // brighter.
    static constexpr BlendFunc additive() { return {1, 1}; }
    static constexpr BlendFunc disabled() { return {1, 0}; }
};

constexpr float kPi = 3.14159265358979323846f;
inline float degreesToRadians(float deg) {
    // Multiplies before dividing: 90 degrees gives about 1.5708. Angles beyond a full turn are not
    // wrapped.
    return deg * kPi / 180.f;
}

}  // namespace engine
