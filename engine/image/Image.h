// Decoded pictures on the CPU: PNG and JPEG decoding from memory or files, encoding back to
// memory or files, always as RGBA8 rows from the top with premultiplied alpha.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/math/Geometry.h"

namespace engine {

// Caps checked against a file's header before any pixel memory is allocated, so a hostile or
// broken file cannot make the decoder ask for gigabytes.
constexpr int kMaxImageSide = 8192;
constexpr int64_t kMaxImagePixels = int64_t(8192) * 8192;

enum class ImageFormat { Unknown, Png, Jpeg };

// A value type: copies copy the pixels, moves are cheap. An empty image has no pixels and
// zero size; every failed decode leaves the output empty.
class Image {
public:
    Image() = default;

    // Format detected from the first bytes (PNG signature or JPEG start-of-image marker).
    static ImageFormat detectFormat(const uint8_t* data, size_t size);
    // Decodes a PNG or JPEG; false (out emptied, one "image:" log line) when the bytes are not
    // a picture we read, are corrupt or truncated, or exceed the size caps.
    static bool decode(const uint8_t* data, size_t size, Image& out);
    // Reads and decodes a file by its path as given (callers resolve resource names first).
    bool loadFile(const std::string& path);

    // Wraps premultiplied RGBA8 pixels, rows from the top. An empty image (and a log line)
    // when the size is out of range or the buffer does not hold exactly w*h*4 bytes.
    static Image fromPixels(int w, int h, std::vector<uint8_t> premultipliedRgba,
                            bool hasAlpha = true);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return pixels_.empty(); }
    // Whether the source had an alpha channel (or PNG transparency); JPEGs never do.
    bool hasAlpha() const { return hasAlpha_; }
    const std::vector<uint8_t>& data() const { return pixels_; }
    uint8_t* mutableData() { return pixels_.data(); }
    size_t stride() const { return size_t(width_) * 4; }
    // One pixel (premultiplied); transparent black outside the image.
    Color4B pixel(int x, int y) const;

    // Turns the rows upside down (GL read-backs come bottom row first).
    void flipVertical();

    // PNG stores straight alpha, so the pixels are unpremultiplied on the way out; an image
    // without alpha is written as RGB.
    bool encodePng(std::vector<uint8_t>& out) const;
    // JPEG has no alpha: the premultiplied colour is the picture composited over black, so
    // alpha is simply dropped. Quality is clamped to 1..100.
    bool encodeJpeg(std::vector<uint8_t>& out, int quality = 90) const;

    // Files are written to a temporary name in the same folder and renamed into place, so a
    // crash never leaves half a picture and a failed write leaves an existing file untouched.
    bool savePng(const std::string& path) const;
    bool saveJpeg(const std::string& path, int quality = 90) const;
    // By extension, case-insensitive: ".png" PNG, ".jpg"/".jpeg" JPEG; others fail.
    bool saveToFile(const std::string& path) const;

private:
    friend struct ImageAccess;

    int width_ = 0;
    int height_ = 0;
    bool hasAlpha_ = false;
    std::vector<uint8_t> pixels_;
};

// Told the path of every picture saved (savePng, saveJpeg, saveToFile) once it is in place, on the
// thread that saved it: tools list what a run wrote with it. None clears it.
using ImageWriteObserver = std::function<void(const std::string& path)>;
void setImageWriteObserver(ImageWriteObserver observer);

}  // namespace engine
