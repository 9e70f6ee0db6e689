// Flat children's art drawn in code: discs, rings, rounded boxes, strokes, stars and outlined
// text on a premultiplied RGBA picture, every edge anti-aliased from its exact distance.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/image/Font.h"
#include "engine/image/Image.h"
#include "engine/math/Geometry.h"

namespace assetgen {

// Coordinates are pixels from the top-left corner, y down.
class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }

    void clear(engine::Color4B color);
    void circle(float cx, float cy, float r, engine::Color4B color);
    void ring(float cx, float cy, float r, float thickness, engine::Color4B color);
    void roundRect(float x, float y, float w, float h, float radius, engine::Color4B color);
    // A stroke of `thickness` through the points, with round ends and joins: one shape, so
    // a translucent colour does not darken where the pieces meet.
    void polyline(const std::vector<std::pair<float, float>>& points, float thickness,
                  engine::Color4B color);
    // A star with `points` tips, the first straight up.
    void star(float cx, float cy, float outer, float inner, int points, engine::Color4B color);
    // Text centred on (cx, cy), with an outline of `outline` pixels when it is above zero.
    // False when the face cannot draw it.
    bool text(const engine::Font& font, const std::string& utf8, float size, float cx, float cy,
              engine::Color4B color, float outline = 0.f,
              engine::Color4B outlineColor = engine::Color4B(255, 255, 255, 255));
    // Another picture over this one, its top-left corner at (x, y).
    void draw(const engine::Image& picture, int x, int y);

    const engine::Image& image() const { return image_; }
    engine::Image take() { return std::move(image_); }

private:
    // Blends colour over every pixel of the box, weighted by the coverage of a shape whose
    // signed distance (pixels, negative inside) the function gives for a pixel centre.
    template <class Distance>
    void fill(float x0, float y0, float x1, float y1, engine::Color4B color, Distance&& distance);
    void blend(int x, int y, engine::Color4B color, float coverage);

    engine::Image image_;
};

// "#rrggbb" or "#rrggbbaa"; false when the text is neither.
bool parseColor(const std::string& text, engine::Color4B& out);

}  // namespace assetgen
