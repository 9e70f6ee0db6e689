// The generated camera scene, drawn in software with soft-edged shapes, and the preview's crop
// and bilinear scale shared by the drawn preview and the captured photo.
#include "host/desktop/CameraPicture.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"

namespace desktop_host {

namespace {

// Produces the camera's pixels in two independent steps. drawGeneratedScene paints a frame from
// the time alone, back to front through a small Canvas that mixes shapes into the RGBA buffer, so
// later shapes cover earlier ones. previewPicture turns a frame, generated or from a webcam, into
// the image the preview shows: previewCrop picks the part that fits the wanted aspect, then each
// output pixel is mixed from four frame pixels. No state is kept between calls.
constexpr float kPi = 3.14159265f;

struct Rgb {
    float r, g, b;
};

// Draws into a frame it does not own. The frame must outlive the canvas, and its buffer must
// already hold width x height x 4 bytes, since blend checks positions against width and height
// only.
class Canvas {
public:
    explicit Canvas(CameraFrame* frame) : f_(*frame) {}

    // Mixes colour into one pixel by coverage a (0..1).
    void blend(int x, int y, const Rgb& c, float a) {
        // Pixels outside the frame are dropped here, so shapes may hang over the edges.
        if (a <= 0.f || x < 0 || y < 0 || x >= f_.width || y >= f_.height) return;
        a = std::min(a, 1.f);
        uint8_t* p = &f_.rgba[(size_t(y) * size_t(f_.width) + size_t(x)) * 4];
        // Moves the old value towards the colour by the share a: 100 mixed with 200 at 0.25 gives
        // 125. The alpha byte is not touched.
        p[0] = uint8_t(std::lround(p[0] + (c.r - p[0]) * a));
        p[1] = uint8_t(std::lround(p[1] + (c.g - p[1]) * a));
        p[2] = uint8_t(std::lround(p[2] + (c.b - p[2]) * a));
    }

    // An ellipse with a one-pixel soft edge.
    void ellipse(float cx, float cy, float rx, float ry, const Rgb& c) {
        if (rx <= 0.f || ry <= 0.f) return;
        // The box is one pixel larger than the shape to leave room for the soft edge; the loops
        // then cut it to the frame.
        const int x0 = int(std::floor(cx - rx - 1)), x1 = int(std::ceil(cx + rx + 1));
        const int y0 = int(std::floor(cy - ry - 1)), y1 = int(std::ceil(cy + ry + 1));
        const float scale = std::min(rx, ry);
        for (int y = std::max(y0, 0); y <= std::min(y1, f_.height - 1); ++y) {
            for (int x = std::max(x0, 0); x <= std::min(x1, f_.width - 1); ++x) {
                const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
                // Turns the relative distance into pixels by the shorter radius. That is exact for
                // a disc; at the far ends of a 56 x 16 ellipse the soft edge stretches over 3.5
                // pixels.
                const float d = (std::sqrt(dx * dx + dy * dy) - 1.f) * scale;
                // Coverage is one half on the outline, full from half a pixel inside and zero from
                // half a pixel outside.
                blend(x, y, c, 0.5f - d);
            }
        }
    }

    void disc(float cx, float cy, float r, const Rgb& c) { ellipse(cx, cy, r, r, c); }

    // The ring between radii r0 and r1 around (cx, cy), where keep(angle) holds; angle 0 points
    // right, growing clockwise on screen.
    template <class Keep>
    void ring(float cx, float cy, float r0, float r1, const Rgb& c, Keep keep) {
        const int x0 = int(std::floor(cx - r1 - 1)), x1 = int(std::ceil(cx + r1 + 1));
        const int y0 = int(std::floor(cy - r1 - 1)), y1 = int(std::ceil(cy + r1 + 1));
        for (int y = std::max(y0, 0); y <= std::min(y1, f_.height - 1); ++y) {
            for (int x = std::max(x0, 0); x <= std::min(x1, f_.width - 1); ++x) {
                const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
                const float d = std::sqrt(dx * dx + dy * dy);
                // The nearer of the two edges decides the coverage. With radii 34 and 41, a
                // distance of 34 gives 0.5 and the middle at 37.5 gives 4, which blend caps at 1.
                const float a = std::min(d - r0 + 0.5f, r1 - d + 0.5f);
                // atan2 gives -pi to pi, and y grows downwards, so positive angles lie in the
                // lower half. keep is asked only for covered pixels, and its cuts have no soft
                // edge.
                if (a > 0.f && keep(std::atan2(dy, dx))) blend(x, y, c, a);
            }
        }
    }

private:
    CameraFrame& f_;
};

// Three discs on a flat ellipse, with offsets and radii scaled together. At size 1 the cloud
// reaches from about x - 26 to x + 87, which the drift below relies on.
void cloud(Canvas& canvas, float x, float y, float size) {
    const Rgb white{255, 255, 255};
    canvas.disc(x, y, 26 * size, white);
    canvas.disc(x + 30 * size, y - 14 * size, 32 * size, white);
    canvas.disc(x + 62 * size, y, 24 * size, white);
    canvas.ellipse(x + 31 * size, y + 10 * size, 56 * size, 16 * size, white);
}

}  // namespace

void drawGeneratedScene(double seconds, CameraFrame* out) {
    out->width = kGeneratedWidth;
    out->height = kGeneratedHeight;
    // Filling with 255 sets the alpha of the whole frame, because the drawing below writes only
    // red, green and blue.
    out->rgba.assign(size_t(kGeneratedWidth) * kGeneratedHeight * 4, 255);
    // Negative times count as 0, and the time wraps after an hour to keep the float precise: 3725
    // s draws like 125 s.
    const float t = float(std::fmod(std::max(seconds, 0.0), 3600.0));
    Canvas canvas(out);

    // Sky: deep blue above, pale at the horizon; the hill's green below a gentle wave.
    const int W = kGeneratedWidth, H = kGeneratedHeight;
    // The crest depends on the column alone, so it is worked out once per column. It stays between
    // rows 313 and 377.
    float hills[kGeneratedWidth];
    for (int x = 0; x < W; ++x)
        hills[x] = 345.f + 22.f * std::sin(x / 85.f + 0.8f) + 10.f * std::sin(x / 37.f);
    for (int y = 0; y < H; ++y) {
        // The blend ends at row 340; halfway, at row 170, the sky is 157, 212, 255.
        const float k = std::min(float(y) / 340.f, 1.f);
        const Rgb sky{110 + 95 * k, 185 + 55 * k, 255};
        uint8_t* row = &out->rgba[size_t(y) * W * 4];
        for (int x = 0; x < W; ++x) {
            const float hill = hills[x];
            Rgb c = sky;
            if (y + 0.5f > hill) {
                // The green darkens over the first 140 rows below the crest and then stays the
                // same.
                const float depth = std::min((y - hill) / 140.f, 1.f);
                c = {104 - 30 * depth, 200 - 50 * depth, 90 - 30 * depth};
            }
            row[x * 4 + 0] = uint8_t(c.r);
            row[x * 4 + 1] = uint8_t(c.g);
            row[x * 4 + 2] = uint8_t(c.b);
        }
    }

    // The sun turns its twelve rays slowly.
    const Rgb sunColor{255, 214, 64};
    const float turn = t * 0.6f;
    canvas.ring(100.f, 92.f, 54.f, 74.f, Rgb{255, 190, 60}, [turn](float angle) {
        const float sector = 2.f * kPi / 12.f;
        // Folds the angle into one sector of 30 degrees, so a single test serves all twelve rays.
        // fmod keeps the sign of its first argument, hence the correction for negative results.
        float a = std::fmod(angle - turn, sector);
        if (a < 0.f) a += sector;
        // Keeps 18% of the sector on either side of its middle, which makes each ray 10.8 degrees
        // wide.
        return std::fabs(a - sector / 2.f) < sector * 0.18f;
    });
    canvas.disc(100.f, 92.f, 46.f, sunColor);

    // Clouds drift right at their own speeds and come back from the left.
    const float span = float(W) + 260.f;
    const float speeds[] = {14.f, 22.f, 9.f};
    const float starts[] = {180.f, 470.f, 700.f};
    const float heights[] = {70.f, 130.f, 40.f};
    const float sizes[] = {1.0f, 0.75f, 0.6f};
    for (int i = 0; i < 3; ++i) {
        // x runs from -160 to 740. At both ends even the largest cloud is outside the 640 columns,
        // so the jump back is not seen. The first cloud starts at 20 and wraps after about 51 s.
        const float x = std::fmod(starts[i] + speeds[i] * t, span) - 160.f;
        cloud(canvas, x, heights[i], sizes[i]);
    }

    // The face strolls left and right, bobs, and blinks every three seconds.
    const float cx = W / 2.f + 150.f * std::sin(t * 0.5f);
    const float cy = 300.f + 18.f * std::sin(t * 2.2f);
    const float r = 72.f;
    // The larger, darker disc goes first; the four pixels left uncovered by the next one form the
    // outline.
    canvas.disc(cx, cy, r + 4.f, Rgb{214, 150, 40});
    canvas.disc(cx, cy, r, Rgb{255, 208, 72});
    const float blinkPhase = std::fmod(t, 3.f);
    // For the last 0.15 s of each three seconds the eyes shrink to a thin line.
    const float eye = blinkPhase > 2.85f ? 1.5f : 10.f;
    canvas.ellipse(cx - 25.f, cy - 18.f, 8.f, eye, Rgb{50, 40, 40});
    canvas.ellipse(cx + 25.f, cy - 18.f, 8.f, eye, Rgb{50, 40, 40});
    canvas.ellipse(cx - 44.f, cy + 12.f, 12.f, 8.f, Rgb{255, 150, 140});
    canvas.ellipse(cx + 44.f, cy + 12.f, 12.f, 8.f, Rgb{255, 150, 140});
    // The smile: the lower part of a ring below the eyes.
    canvas.ring(cx, cy + 2.f, 34.f, 41.f, Rgb{150, 60, 40},
                [](float angle) { return angle > 0.35f && angle < kPi - 0.35f; });
}

CropRect previewCrop(int frameWidth, int frameHeight, int width, int height) {
    CropRect crop;
    // A size of zero or less gives an empty crop and avoids dividing by zero.
    if (frameWidth <= 0 || frameHeight <= 0 || width <= 0 || height <= 0) return crop;
    const float frameAspect = float(frameWidth) / float(frameHeight);
    const float aspect = float(width) / float(height);
    crop.width = float(frameWidth);
    crop.height = float(frameHeight);
    // A frame wider than the preview loses its sides, otherwise its top and bottom. From 640 x
    // 480, a 300 x 600 preview takes 240 x 480 at x 200, and a 1000 x 500 preview takes 640 x 320
    // at y 80.
    if (frameAspect > aspect) {
        crop.width = float(frameHeight) * aspect;
        crop.x = (float(frameWidth) - crop.width) / 2.f;
    } else {
        crop.height = float(frameWidth) / aspect;
        crop.y = (float(frameHeight) - crop.height) / 2.f;
    }
    return crop;
}

engine::Image previewPicture(const CameraFrame& frame, int width, int height, bool mirrored) {
    // The buffer must match the stated size exactly, as the sampling below indexes it without
    // further checks.
    if (frame.empty() || frame.width <= 0 || frame.height <= 0 ||
        frame.rgba.size() != size_t(frame.width) * size_t(frame.height) * 4) {
        return {};
    }
    if (width <= 0 || height <= 0 || width > engine::kMaxImageSide ||
        height > engine::kMaxImageSide) {
        ENGINE_LOGE("CameraProxy", "a preview picture of %dx%d is out of range", width, height);
        return {};
    }
    const CropRect crop = previewCrop(frame.width, frame.height, width, height);
    std::vector<uint8_t> px(size_t(width) * size_t(height) * 4);
    const float sx = crop.width / float(width), sy = crop.height / float(height);
    for (int y = 0; y < height; ++y) {
        // Maps pixel centre to pixel centre. At two frame rows per output row, row 0 lands on 0.5,
        // an even mix of rows 0 and 1. When enlarging, the first position would fall below 0, so
        // it is clamped.
        const float fy = std::clamp(crop.y + (y + 0.5f) * sy - 0.5f, 0.f, float(frame.height - 1));
        const int y0 = int(fy), y1 = std::min(y0 + 1, frame.height - 1);
        const float wy = fy - float(y0);
        for (int x = 0; x < width; ++x) {
            // Mirroring reads the same crop from its far end: at width 4, output column 0 samples
            // column 3.
            const int sxIndex = mirrored ? width - 1 - x : x;
            const float fx =
                std::clamp(crop.x + (sxIndex + 0.5f) * sx - 0.5f, 0.f, float(frame.width - 1));
            const int x0 = int(fx), x1 = std::min(x0 + 1, frame.width - 1);
            const float wx = fx - float(x0);
            // a and b are the upper left and right neighbours, c and d the lower ones. At the
            // frame's last row or column the pairs coincide.
            const uint8_t* a = &frame.rgba[(size_t(y0) * frame.width + x0) * 4];
            const uint8_t* b = &frame.rgba[(size_t(y0) * frame.width + x1) * 4];
            const uint8_t* c = &frame.rgba[(size_t(y1) * frame.width + x0) * 4];
            const uint8_t* d = &frame.rgba[(size_t(y1) * frame.width + x1) * 4];
            uint8_t* o = &px[(size_t(y) * width + x) * 4];
            for (int ch = 0; ch < 3; ++ch) {
                const float top = a[ch] + (b[ch] - a[ch]) * wx;
                const float bottom = c[ch] + (d[ch] - c[ch]) * wx;
                // A weighted mean of four bytes cannot leave 0 to 255, so no clamp is needed.
                o[ch] = uint8_t(std::lround(top + (bottom - top) * wy));
            }
            o[3] = 255;
        }
    }
    return engine::Image::fromPixels(width, height, std::move(px), false);
}

}  // namespace desktop_host
