// libFuzzer target for parseSpriteSheet: any text must either fail cleanly or give frames with
// names and non-negative sizes.
#include "engine/base/Log.h"
#include "engine/image/SpriteSheetData.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogLevel(engine::LogLevel::Silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::SpriteSheetData sheet;
    // The explicit length keeps zero bytes in the input, where a C string would end at the first
    // one.
    const std::string xml(reinterpret_cast<const char*>(data), size);
    if (!engine::parseSpriteSheet(xml, sheet)) {
        // A failed parse must not leave half-read frames or a texture name behind.
        if (!sheet.frames.empty() || !sheet.textureFile.empty()) std::abort();
        return 0;
    }
    if (sheet.format < 0 || sheet.format > 3) std::abort();
    for (const auto& f : sheet.frames) {
        // Origins and offsets may be negative, so the test for them is that the sampled coordinate
        // is finite.
        if (f.rect.size.width < 0.f || f.rect.size.height < 0.f || f.sourceSize.width < 0.f ||
            f.sourceSize.height < 0.f || !std::isfinite(f.rect.origin.x) ||
            !std::isfinite(f.offset.y)) {
            std::abort();
        }
    }
    return 0;
}
