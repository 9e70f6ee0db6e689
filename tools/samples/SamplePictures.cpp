// The generated sample pictures: shapes sampled 4 × 4 times per pixel so their edges are smooth
// at any scale the screens draw them.
#include "tools/samples/SamplePictures.h"

#include "engine/base/Log.h"
#include "engine/renderer/TextureCache.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace sample_pictures {
namespace {

// Makes a disc, a ring and a star in memory and puts them into the texture cache under fixed keys.
// Each shape is only a yes-or-no test for a point in the unit square; coverageImage runs that test
// at the sample points of each pixel and turns the share that passes into white of that strength.
// addToTextureCache ties this together and has to run before anything asks the cache for these
// keys.
constexpr int kSubSamples = 4;
constexpr float kPi = 3.14159265f;

// White of the coverage of `inside` (a test in units of the square, 0..1 both ways, y down).
engine::Image coverageImage(int size, const std::function<bool(float, float)>& inside) {
    // This also keeps a negative size from turning into a huge allocation and zero from dividing
    // the step below.
    if (size <= 0) return engine::Image();
    std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
    const float step = 1.f / float(size * kSubSamples);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSubSamples; ++sy) {
                for (int sx = 0; sx < kSubSamples; ++sx) {
                    // The half moves each sample to the middle of its sub-cell. At size 2 the step
                    // is 1/8, so the first sample of pixel 1 lies at 4.5 / 8 = 0.5625.
                    const float u = (float(x * kSubSamples + sx) + 0.5f) * step;
                    const float v = (float(y * kSubSamples + sy) + 0.5f) * step;
                    if (inside(u, v)) ++hits;
                }
            }
            // Multiplying before dividing keeps the integer result fine: 8 hits of 16 give 127 and
            // 16 give 255.
            const auto a = uint8_t(hits * 255 / (kSubSamples * kSubSamples));
            uint8_t* p = &pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
            p[0] = p[1] = p[2] = p[3] = a;  // premultiplied white
        }
    }
    return engine::Image::fromPixels(size, size, std::move(pixels));
}

// Whether (u, v) lies inside the polygon (even-odd rule).
bool insidePolygon(const std::vector<std::pair<float, float>>& points, float u, float v) {
    bool inside = false;
    // j trails i by one and starts at the last point, which closes the outline. With no points the
    // loop never runs.
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const auto& a = points[i];
        const auto& b = points[j];
        // Only edges with one end above v and the other not are counted. A corner shared by two
        // edges is therefore not counted twice by mistake, and a level edge never reaches the
        // division by its zero height.
        if ((a.second > v) != (b.second > v) &&
            u < (b.first - a.first) * (v - a.second) / (b.second - a.second) + a.first) {
            inside = !inside;
        }
    }
    return inside;
}

}  // namespace

engine::Image roundImage(int size) {
    return coverageImage(size, [](float u, float v) {
        const float dx = u - 0.5f;
        const float dy = v - 0.5f;
        return dx * dx + dy * dy <= 0.25f;
    });
}

engine::Image ringImage(int size) {
    // kRingInner is the hole's radius as a share of the outer radius; squared distances are
    // compared, which needs no root.
    constexpr float inner = 0.5f * kRingInner;
    return coverageImage(size, [](float u, float v) {
        const float dx = u - 0.5f;
        const float dy = v - 0.5f;
        const float d2 = dx * dx + dy * dy;
        return d2 <= 0.25f && d2 >= inner * inner;
    });
}

engine::Image starImage(int size) {
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 10; ++i) {
        // Tips and notches alternate every 36 degrees.
        const float radius = (i % 2 == 0) ? 0.5f : 0.21f;
        const float angle = -kPi / 2.f + float(i) * kPi / 5.f;  // the first point straight up
        // The centre sits slightly low because a five-pointed star reaches further up than down:
        // the top tip lands at 0.03 and the lowest ones at about 0.93.
        points.emplace_back(0.5f + radius * std::cos(angle), 0.53f + radius * std::sin(angle));
    }
    return coverageImage(size, [&points](float u, float v) { return insidePolygon(points, u, v); });
}

bool addToTextureCache() {
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    bool ok = true;
    // addImage stands left of the && so that it still runs after an earlier picture failed.
    // Pictures already cached are skipped, so repeated calls are cheap.
    if (!cache->getTextureForKey(kRound)) ok = cache->addImage(roundImage(), kRound) && ok;
    if (!cache->getTextureForKey(kStar)) ok = cache->addImage(starImage(), kStar) && ok;
    if (!cache->getTextureForKey(kRing)) ok = cache->addImage(ringImage(), kRing) && ok;
    if (!ok) ENGINE_LOGE("samples", "the generated sample pictures could not be made");
    return ok;
}

}  // namespace sample_pictures
