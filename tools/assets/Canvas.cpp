// Shape coverage is clamp(0.5 - distance): one pixel of smooth edge at any size, so the 2x art
// is the 1x art drawn again, never scaled.
#include "tools/assets/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace assetgen {

namespace {

// Draws into one premultiplied RGBA picture. A vector shape hands fill() a bounding box and a
// function for the signed distance to its edge; fill() turns that into coverage and blend() mixes
// the colour in. clear() overwrites instead, while text() renders glyph pictures and lays them
// down through draw(). The picture is the only shared state, so call order is stacking order.
constexpr float kPi = 3.14159265358979f;

// t is where the point projects onto the line, held to 0..1 so that points past an end measure to
// that end; this gives strokes their round caps. Equal ends give t = 0, a plain point distance
// with no division by zero.
float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0.f ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.f;
    t = std::clamp(t, 0.f, 1.f);
    const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

// The byte vector starts as zeros, so a new canvas is fully transparent until something is drawn.
Canvas::Canvas(int width, int height)
    : image_(engine::Image::fromPixels(width, height,
                                       std::vector<uint8_t>(size_t(width) * size_t(height) * 4))) {}

void Canvas::clear(engine::Color4B color) {
    uint8_t* p = image_.mutableData();
    const size_t count = size_t(width()) * size_t(height());
    const unsigned a = color.a;
    for (size_t i = 0; i < count; ++i, p += 4) {
        // Colours are stored multiplied by alpha, and adding 127 rounds the division: red 200 at
        // alpha 128 is (25600 + 127) / 255 = 100.
        p[0] = uint8_t((color.r * a + 127) / 255);
        p[1] = uint8_t((color.g * a + 127) / 255);
        p[2] = uint8_t((color.b * a + 127) / 255);
        p[3] = uint8_t(a);
    }
}

// Takes an unmultiplied colour and multiplies it by a here. x and y must lie inside the picture,
// which fill() ensures by clipping its box.
void Canvas::blend(int x, int y, engine::Color4B color, float coverage) {
    const float a = coverage * float(color.a) / 255.f;
    if (a <= 0.f) return;
    uint8_t* p = image_.mutableData() + (size_t(y) * size_t(width()) + size_t(x)) * 4;
    const float keep = 1.f - a;
    p[0] = uint8_t(std::lround(float(color.r) * a + float(p[0]) * keep));
    p[1] = uint8_t(std::lround(float(color.g) * a + float(p[1]) * keep));
    p[2] = uint8_t(std::lround(float(color.b) * a + float(p[2]) * keep));
    p[3] = uint8_t(std::lround(255.f * a + float(p[3]) * keep));
}

template <class Distance>
void Canvas::fill(float x0, float y0, float x1, float y1, engine::Color4B color,
                  Distance&& distance) {
    // The box grows by a pixel a side because the soft edge reaches half a pixel beyond the shape,
    // then is clipped; a shape wholly outside the picture leaves nothing to loop over.
    const int ix0 = std::max(0, int(std::floor(x0 - 1.f)));
    const int iy0 = std::max(0, int(std::floor(y0 - 1.f)));
    const int ix1 = std::min(width(), int(std::ceil(x1 + 1.f)));
    const int iy1 = std::min(height(), int(std::ceil(y1 + 1.f)));
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            // Measured at the pixel centre: a distance of -0.5 or less covers fully, 0 covers
            // half, 0.5 or more leaves the pixel alone.
            const float d = distance(float(x) + 0.5f, float(y) + 0.5f);
            const float coverage = std::clamp(0.5f - d, 0.f, 1.f);
            if (coverage > 0.f) blend(x, y, color, coverage);
        }
    }
}

void Canvas::circle(float cx, float cy, float r, engine::Color4B color) {
    fill(cx - r, cy - r, cx + r, cy + r, color,
         [&](float x, float y) { return std::hypot(x - cx, y - cy) - r; });
}

void Canvas::ring(float cx, float cy, float r, float thickness, engine::Color4B color) {
    // r is the outer radius. With r 10 and thickness 4 the middle line lies at 8, so 6 and 10 from
    // the centre are both edges.
    const float mid = r - thickness * 0.5f;
    fill(cx - r, cy - r, cx + r, cy + r, color, [&](float x, float y) {
        return std::fabs(std::hypot(x - cx, y - cy) - mid) - thickness * 0.5f;
    });
}

void Canvas::roundRect(float x, float y, float w, float h, float radius, engine::Color4B color) {
    radius = std::clamp(radius, 0.f, std::min(w, h) * 0.5f);
    const float hx = w * 0.5f, hy = h * 0.5f, cx = x + hx, cy = y + hy;
    fill(x, y, x + w, y + h, color, [&](float px, float py) {
        // Distances from an inner box shrunk by the radius. In a 20 x 10 box with radius 3 the
        // corner gives (3, 3), and hypot 4.24 - 3 = 1.24 is outside, so the corner is rounded off.
        const float qx = std::fabs(px - cx) - (hx - radius);
        const float qy = std::fabs(py - cy) - (hy - radius);
        const float outside = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f));
        return outside + std::min(std::max(qx, qy), 0.f) - radius;
    });
}

void Canvas::polyline(const std::vector<std::pair<float, float>>& points, float thickness,
                      engine::Color4B color) {
    if (points.empty()) return;
    const float half = thickness * 0.5f;
    float x0 = points[0].first, y0 = points[0].second, x1 = x0, y1 = y0;
    for (const auto& p : points) {
        x0 = std::min(x0, p.first);
        y0 = std::min(y0, p.second);
        x1 = std::max(x1, p.first);
        y1 = std::max(y1, p.second);
    }
    fill(x0 - half, y0 - half, x1 + half, y1 + half, color, [&](float px, float py) {
        // Starting from the first point lets a single point draw a round dot.
        float d = std::hypot(px - points[0].first, py - points[0].second);
        for (size_t i = 1; i < points.size(); ++i) {
            d = std::min(d, segmentDistance(px, py, points[i - 1].first, points[i - 1].second,
                                            points[i].first, points[i].second));
        }
        return d - half;
    });
}

void Canvas::star(float cx, float cy, float outer, float inner, int points, engine::Color4B color) {
    points = std::clamp(points, 3, 32);
    std::vector<std::pair<float, float>> v;
    for (int i = 0; i < points * 2; ++i) {
        const float r = i % 2 == 0 ? outer : inner;
        // Vertices alternate between the two radii: five tips make ten vertices 36 degrees apart,
        // starting at -90 degrees, which is up because y grows downwards.
        const float angle = -kPi / 2.f + float(i) * kPi / float(points);
        v.emplace_back(cx + r * std::cos(angle), cy + r * std::sin(angle));
    }
    fill(cx - outer, cy - outer, cx + outer, cy + outer, color, [&](float px, float py) {
        bool inside = false;
        float d = 1e9f;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
            const auto& a = v[i];
            const auto& b = v[j];
            // Even-odd test: an edge crossing the ray to the right of the pixel flips the answer.
            // The first condition is false for level edges, so the division after it has no zero
            // divisor.
            if ((a.second > py) != (b.second > py) &&
                px < (b.first - a.first) * (py - a.second) / (b.second - a.second) + a.first) {
                inside = !inside;
            }
            d = std::min(d, segmentDistance(px, py, a.first, a.second, b.first, b.second));
        }
        return inside ? -d : d;
    });
}

void Canvas::draw(const engine::Image& picture, int x, int y) {
    for (int py = 0; py < picture.height(); ++py) {
        const int ty = y + py;
        if (ty < 0 || ty >= height()) continue;
        for (int px = 0; px < picture.width(); ++px) {
            const int tx = x + px;
            if (tx < 0 || tx >= width()) continue;
            const engine::Color4B s = picture.pixel(px, py);
            if (s.a == 0) continue;
            uint8_t* d = image_.mutableData() + (size_t(ty) * size_t(width()) + size_t(tx)) * 4;
            // The source is already premultiplied, so it is added as it stands and only the pixel
            // below is scaled.
            const unsigned keep = 255u - s.a;
            d[0] = uint8_t(s.r + (d[0] * keep + 127) / 255);
            d[1] = uint8_t(s.g + (d[1] * keep + 127) / 255);
            d[2] = uint8_t(s.b + (d[2] * keep + 127) / 255);
            d[3] = uint8_t(s.a + (d[3] * keep + 127) / 255);
        }
    }
}

bool Canvas::text(const engine::Font& font, const std::string& utf8, float size, float cx, float cy,
                  engine::Color4B color, float outline, engine::Color4B outlineColor) {
    engine::TextRenderOptions options;
    options.fontSize = size;
    options.color = color;
    engine::Image glyphs;
    if (!font.render(utf8, options, glyphs)) return false;
    if (glyphs.empty()) return true;
    const int x = int(std::lround(cx - float(glyphs.width()) * 0.5f));
    const int y = int(std::lround(cy - float(glyphs.height()) * 0.5f));
    // Both renders come before the first draw, so a failure leaves the canvas as it was. The
    // glyphs go on last, over the rim.
    if (outline > 0.f) {
        options.color = outlineColor;
        engine::Image rim;
        if (!font.render(utf8, options, rim)) return false;
        // Sixteen offsets around a circle make an even rim for the sizes we draw.
        for (int i = 0; i < 16; ++i) {
            const float angle = float(i) * kPi / 8.f;
            draw(rim, x + int(std::lround(outline * std::cos(angle))),
                 y + int(std::lround(outline * std::sin(angle))));
        }
    }
    draw(glyphs, x, y);
    return true;
}

bool parseColor(const std::string& text, engine::Color4B& out) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    uint8_t c[4] = {0, 0, 0, 255};
    for (size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        const std::string pair = text.substr(1 + i * 2, 2);
        char* end = nullptr;
        const long v = std::strtol(pair.c_str(), &end, 16);
        // strtol() itself takes a sign or a leading space, so "+f" has to be refused by hand;
        // "out" stays untouched on failure.
        if (end != pair.c_str() + 2 || pair[0] == '-' || pair[0] == '+' || pair[0] == ' ') {
            return false;
        }
        c[i] = uint8_t(v);
    }
    out = engine::Color4B(c[0], c[1], c[2], c[3]);
    return true;
}

}  // namespace assetgen
