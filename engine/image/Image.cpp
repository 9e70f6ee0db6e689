// Image: format detection, the pixel helpers, and saving through an atomic file write.
// The codecs themselves live in ImagePng.cpp and ImageJpeg.cpp.
#include "engine/image/Image.h"

#include "engine/base/Log.h"
#include "engine/image/FileIO.h"
#include "engine/image/ImageCodecs.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace engine {

namespace {

// Routes picture bytes to the matching codec and pictures back out to files. On the way in,
// loadFile reads the bytes and hands them to decode, which picks a decoder by the leading bytes;
// fromPixels takes ready pixels instead, under the same size check that decodeJpeg uses. On the
// way out, saveToFile chooses by extension, savePng and saveJpeg encode into memory, and only a
// finished encoding is passed on to be written. A successful save then goes through toldWritten to
// one process-wide observer, kept under a mutex because pictures may be saved on several threads.
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The dot is kept in the result: "shots/Pic.PNG" gives ".png". A dot before the last slash belongs
// to a folder, so "v1.2/pic" gives an empty string.
std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return ext;
}

}  // namespace

bool checkImageSize(const char* format, uint64_t w, uint64_t h) {
    if (w == 0 || h == 0) {
        ENGINE_LOGW(kImageTag, "%s has an empty size (%llu x %llu)", format, (unsigned long long)w,
                    (unsigned long long)h);
        return false;
    }
    // The sides are tested first, so the product is only formed from values up to 8192 and cannot
    // wrap around. A side of exactly 8192 passes.
    if (w > uint64_t(kMaxImageSide) || h > uint64_t(kMaxImageSide) ||
        w * h > uint64_t(kMaxImagePixels)) {
        ENGINE_LOGW(kImageTag, "%s too large (%llu x %llu, limit %d per side)", format,
                    (unsigned long long)w, (unsigned long long)h, kMaxImageSide);
        return false;
    }
    return true;
}

namespace {

// (v*a + 127) / 255 without a division: exact for all 8-bit inputs.
inline uint8_t premultiplied(unsigned v, unsigned a) {
    // For v = 200 and a = 128, t is 25728, t >> 8 is 100, and 25828 >> 8 gives 100, the rounded
    // value of 100.39.
    const unsigned t = v * a + 128;
    return uint8_t((t + (t >> 8)) >> 8);
}

}  // namespace

void premultiplyRgba(uint8_t* px, size_t pixelCount) {
    size_t i = 0;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Four pixels at a time in 16-bit lanes (red with blue, green with alpha) and the same
    // rounding as one at a time; no lane overflows (at most 65407).
    typedef uint32_t Pixels __attribute__((vector_size(16)));
    typedef uint16_t Lanes __attribute__((vector_size(16)));
    for (; i + 4 <= pixelCount; i += 4, px += 16) {
        Pixels p;
        // Copied through memcpy because px need not be aligned to 16 bytes.
        std::memcpy(&p, px, sizeof p);
        const Pixels alpha = p >> 24;
        // Puts alpha in both halves of each pixel, 0x80 becoming 0x00800080, so one multiply
        // scales two channels.
        const Lanes a = (Lanes)(alpha | (alpha << 16));
        Lanes rb = (Lanes)(p & 0x00FF00FFu) * a + 128;
        rb = (rb + (rb >> 8)) >> 8;
        Lanes ga = (Lanes)((p >> 8) & 0x00FF00FFu) * a + 128;
        ga = (ga + (ga >> 8)) >> 8;
        // The upper lane of ga holds alpha multiplied by itself, so it is masked off and the
        // untouched alpha is taken from p.
        const Pixels out =
            ((Pixels)rb & 0x00FF00FFu) | (((Pixels)ga & 0x000000FFu) << 8) | (p & 0xFF000000u);
        std::memcpy(px, &out, sizeof out);
    }
#endif
    // Carries on from where the vector loop stopped, for the last zero to three pixels, or handles
    // them all where that loop is not compiled in.
    for (; i < pixelCount; ++i, px += 4) {
        const unsigned a = px[3];
        // Opaque pixels would come out unchanged, so they are skipped.
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c)
            px[c] = premultiplied(px[c], a);
    }
}

ImageFormat Image::detectFormat(const uint8_t* data, size_t size) {
    if (!data) return ImageFormat::Unknown;
    if (size >= sizeof(kPngSignature) && std::memcmp(data, kPngSignature, 8) == 0) {
        return ImageFormat::Png;
    }
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        return ImageFormat::Jpeg;
    }
    return ImageFormat::Unknown;
}

bool Image::decode(const uint8_t* data, size_t size, Image& out) {
    // Emptied before anything can fail. This releases the old pixels, so data must not point into
    // them.
    out = Image();
    switch (detectFormat(data, size)) {
        case ImageFormat::Png:
            return decodePng(data, size, out);
        case ImageFormat::Jpeg:
            return decodeJpeg(data, size, out);
        case ImageFormat::Unknown:
            break;
    }
    ENGINE_LOGW(kImageTag, "unknown format (%zu bytes, neither PNG nor JPEG)", size);
    return false;
}

bool Image::loadFile(const std::string& path) {
    *this = Image();
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes, kImageTag, kMaxPictureFileBytes)) return false;
    if (!decode(bytes.data(), bytes.size(), *this)) {
        // decode does not know the path, so it is logged here in addition to the decoder's own
        // line.
        ENGINE_LOGW(kImageTag, "cannot decode \"%s\"", path.c_str());
        return false;
    }
    return true;
}

Image Image::fromPixels(int w, int h, std::vector<uint8_t> premultipliedRgba, bool hasAlpha) {
    Image img;
    // Signs are tested before the casts, since a negative int would turn into a huge unsigned
    // value. checkImageSize is then skipped, hence the separate log line below.
    if (w <= 0 || h <= 0 || !checkImageSize("pixel buffer", uint64_t(w), uint64_t(h))) {
        if (w <= 0 || h <= 0) ENGINE_LOGW(kImageTag, "pixel buffer of size %d x %d", w, h);
        return img;
    }
    if (premultipliedRgba.size() != size_t(w) * size_t(h) * 4) {
        ENGINE_LOGW(kImageTag, "pixel buffer holds %zu bytes, %d x %d RGBA needs %zu",
                    premultipliedRgba.size(), w, h, size_t(w) * size_t(h) * 4);
        return img;
    }
    // The buffer is moved in, not copied; whether its colours really are premultiplied is not
    // checked.
    ImageAccess::assign(img, w, h, hasAlpha, std::move(premultipliedRgba));
    return img;
}

Color4B Image::pixel(int x, int y) const {
    // This also covers an empty image, whose width and height are 0.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color4B(0, 0, 0, 0);
    const uint8_t* p = pixels_.data() + (size_t(y) * size_t(width_) + size_t(x)) * 4;
    return Color4B(p[0], p[1], p[2], p[3]);
}

void Image::flipVertical() {
    const size_t rowBytes = stride();
    std::vector<uint8_t> tmp(rowBytes);
    // With 5 rows, 0 swaps with 4 and 1 with 3, while row 2 stays. With no rows, bottom starts at
    // -1 and the loop never runs.
    for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = pixels_.data() + size_t(top) * rowBytes;
        uint8_t* b = pixels_.data() + size_t(bottom) * rowBytes;
        std::memcpy(tmp.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, tmp.data(), rowBytes);
    }
}

bool Image::encodePng(std::vector<uint8_t>& out) const {
    out.clear();
    if (empty()) {
        ENGINE_LOGW(kImageTag, "nothing to encode as PNG (empty image)");
        return false;
    }
    return encodePngImpl(*this, out);
}

bool Image::encodeJpeg(std::vector<uint8_t>& out, int quality) const {
    out.clear();
    if (empty()) {
        ENGINE_LOGW(kImageTag, "nothing to encode as JPEG (empty image)");
        return false;
    }
    return encodeJpegImpl(*this, out, quality);
}

namespace {

std::mutex g_writeObserverMutex;
std::shared_ptr<const ImageWriteObserver> g_writeObserver;

// Called outside the lock, so the observer may save pictures itself.
bool toldWritten(bool written, const std::string& path) {
    std::shared_ptr<const ImageWriteObserver> observer;
    if (written) {
        std::lock_guard<std::mutex> lock(g_writeObserverMutex);
        // The copied pointer keeps the observer alive through the call even if another thread
        // replaces it meanwhile; the old one may therefore still be called once after being
        // replaced.
        observer = g_writeObserver;
    }
    if (observer && *observer) (*observer)(path);
    return written;
}

}  // namespace

void setImageWriteObserver(ImageWriteObserver observer) {
    std::lock_guard<std::mutex> lock(g_writeObserverMutex);
    if (observer) {
        g_writeObserver = std::make_shared<const ImageWriteObserver>(std::move(observer));
    } else {
        // An empty function is stored as no observer at all.
        g_writeObserver.reset();
    }
}

bool Image::savePng(const std::string& path) const {
    std::vector<uint8_t> bytes;
    // Encoding finishes in memory first, so a failure here returns before the file at path is
    // touched.
    if (!encodePng(bytes)) {
        ENGINE_LOGW(kImageTag, "not saved: \"%s\"", path.c_str());
        return false;
    }
    return toldWritten(writeFileAtomically(path, bytes.data(), bytes.size(), kImageTag), path);
}

bool Image::saveJpeg(const std::string& path, int quality) const {
    std::vector<uint8_t> bytes;
    if (!encodeJpeg(bytes, quality)) {
        ENGINE_LOGW(kImageTag, "not saved: \"%s\"", path.c_str());
        return false;
    }
    return toldWritten(writeFileAtomically(path, bytes.data(), bytes.size(), kImageTag), path);
}

bool Image::saveToFile(const std::string& path) const {
    const std::string ext = lowerExtension(path);
    if (ext == ".png") return savePng(path);
    // Uses the default quality of 90; call saveJpeg directly to choose another.
    if (ext == ".jpg" || ext == ".jpeg") return saveJpeg(path);
    ENGINE_LOGW(kImageTag, "cannot save \"%s\": unknown extension (use .png, .jpg or .jpeg)",
                path.c_str());
    return false;
}

}  // namespace engine
