// Internal seam between Image and its PNG and JPEG codecs: the codecs fill an Image through
// ImageAccess, and the shared premultiply and size checks live here once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/image/Image.h"

namespace engine {

constexpr const char* kImageTag = "image";

struct ImageAccess {
    static void assign(Image& img, int w, int h, bool hasAlpha, std::vector<uint8_t>&& px) {
        img.width_ = w;
        img.height_ = h;
        img.hasAlpha_ = hasAlpha;
        img.pixels_ = std::move(px);
    }
};

// True when the header's size is within the caps; logs the reason otherwise.
bool checkImageSize(const char* format, uint64_t w, uint64_t h);

// In place, RGBA8: colour = colour * alpha / 255, rounded.
void premultiplyRgba(uint8_t* px, size_t pixelCount);

bool decodePng(const uint8_t* data, size_t size, Image& out);
bool encodePngImpl(const Image& img, std::vector<uint8_t>& out);
bool decodeJpeg(const uint8_t* data, size_t size, Image& out);
bool encodeJpegImpl(const Image& img, std::vector<uint8_t>& out, int quality);

}  // namespace engine
