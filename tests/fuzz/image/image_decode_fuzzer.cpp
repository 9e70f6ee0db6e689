// libFuzzer target for Image::decode: any bytes must either fail cleanly or give a well-formed
// premultiplied picture within the size caps, which then encodes again.
#include "engine/base/Log.h"
#include "engine/image/Image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogLevel(engine::LogLevel::Silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Image img;
    if (!engine::Image::decode(data, size, img)) {
        if (!img.empty()) std::abort();
        return 0;
    }
    if (img.width() <= 0 || img.height() <= 0 || img.width() > engine::kMaxImageSide ||
        img.height() > engine::kMaxImageSide ||
        img.data().size() != size_t(img.width()) * size_t(img.height()) * 4) {
        std::abort();
    }
    const std::vector<uint8_t>& px = img.data();
    for (size_t i = 0; i < px.size(); i += 4) {
        if (px[i] > px[i + 3] || px[i + 1] > px[i + 3] || px[i + 2] > px[i + 3]) std::abort();
        if (!img.hasAlpha() && px[i + 3] != 255) std::abort();
    }
    // Small results go through the encoders too; large ones would only slow the search.
    if (size_t(img.width()) * size_t(img.height()) <= 64 * 64) {
        std::vector<uint8_t> out;
        if (!img.encodePng(out) || !img.encodeJpeg(out, 75)) std::abort();
    }
    return 0;
}
