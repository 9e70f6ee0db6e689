// Shelf packing: simple, deterministic and tight enough for icon sheets of a few dozen frames.
#include "tools/assets/SheetPacker.h"

#include "engine/base/Log.h"
#include "tools/common/MarkupEscape.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <set>

namespace assetgen {

namespace {

// Packs named pictures into one texture and describes the result as plist text. packSheet checks
// the frames, sorts indices by height and tries growing widths with placeShelves until the used
// height fits, then copies the pixels. Names and rectangles in PackedSheet are parallel lists in
// the caller's order, and sheetPlist depends on that pairing when it writes the entries. Sorting
// therefore moves indices and leaves the lists themselves alone.
constexpr const char* kTag = "assetgen";

// Shelf positions for the frames in `order` at a given width; the height used, or -1 when a
// frame is wider than the sheet.
int placeShelves(const std::vector<SheetFrame>& frames, const std::vector<size_t>& order, int width,
                 int padding, std::vector<engine::Rect>& rects) {
    // x and y are the next frame's corner and shelf is the tallest height on the current row. With
    // width 32 and padding 2, frames of 16x16, 14x10 and 10x8 land at (0,0), (18,0) and (0,18),
    // and the height used is 26.
    int x = 0, y = 0, shelf = 0;
    for (size_t i : order) {
        const int w = frames[i].picture.width(), h = frames[i].picture.height();
        if (w > width) return -1;
        // Padding is left out of the test, so a frame may end exactly at the right edge.
        if (x + w > width) {
            x = 0;
            y += shelf + padding;
            shelf = 0;
        }
        rects[i] = engine::Rect(float(x), float(y), float(w), float(h));
        x += w + padding;
        shelf = std::max(shelf, h);
    }
    return y + shelf;
}

// The fractions are cut off, which loses nothing for packed rectangles because they are built from
// integers.
std::string pair(float a, float b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "{%d,%d}", int(a), int(b));
    return buf;
}

}  // namespace

bool packSheet(const std::vector<SheetFrame>& frames, int maxSide, int padding, PackedSheet& out) {
    // Cleared first, so a failed call leaves an empty sheet and not the previous one.
    out = PackedSheet();
    if (frames.empty()) {
        ENGINE_LOGE(kTag, "a sheet needs at least one frame");
        return false;
    }
    maxSide = std::min(maxSide, engine::kMaxImageSide);  // what the engine will load
    std::set<std::string> names;
    int64_t area = 0;
    for (const SheetFrame& f : frames) {
        if (f.picture.empty()) {
            ENGINE_LOGE(kTag, "sheet frame \"%s\" has no picture", f.name.c_str());
            return false;
        }
        // Names become the keys of the plist's dictionary, where a repeated key could not stand
        // for two frames.
        if (!names.insert(f.name).second) {
            ENGINE_LOGE(kTag, "two sheet frames are named \"%s\"", f.name.c_str());
            return false;
        }
        area += int64_t(f.picture.width() + padding) * (f.picture.height() + padding);
    }
    std::vector<size_t> order(frames.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // The first frame on a shelf sets its height, so tallest first wastes little space below the
    // others. The stable sort keeps equal heights in the given order, which makes the layout
    // repeatable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return frames[a].picture.height() > frames[b].picture.height();
    });
    std::vector<engine::Rect> rects(frames.size());
    int width = 16;
    // The search begins where a square would cover the padded area: for 5000 pixels, 64 gives only
    // 4096, so it starts at 128.
    while (int64_t(width) * width < area && width < maxSide)
        width *= 2;
    for (; width <= maxSide; width *= 2) {
        const int used = placeShelves(frames, order, width, padding, rects);
        // A frame too wide or a stack too tall may still fit at double the width; every attempt
        // rewrites all the rectangles it goes on to use.
        if (used < 0 || used > maxSide) continue;
        int height = 16;
        while (height < used)
            height *= 2;
        // The buffer starts as zeros, so padding and unused space stay fully transparent.
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < frames.size(); ++i) {
            const engine::Image& p = frames[i].picture;
            const int x0 = int(rects[i].origin.x), y0 = int(rects[i].origin.y);
            for (int y = 0; y < p.height(); ++y) {
                std::copy_n(p.data().data() + size_t(y) * p.stride(), p.stride(),
                            pixels.data() + (size_t(y0 + y) * size_t(width) + size_t(x0)) * 4);
            }
        }
        out.texture = engine::Image::fromPixels(width, height, std::move(pixels));
        for (const SheetFrame& f : frames)
            out.names.push_back(f.name);
        out.rects = std::move(rects);
        return true;
    }
    ENGINE_LOGE(kTag, "%zu frames do not fit a %d x %d sheet", frames.size(), maxSide, maxSide);
    return false;
}

std::string sheetPlist(const PackedSheet& sheet, const std::string& textureFileName) {
    // Indices are sorted instead of names, so each name still finds its rectangle.
    std::vector<size_t> order(sheet.names.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return sheet.names[a] < sheet.names[b]; });
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n  <key>frames</key>\n  <dict>\n";
    for (size_t i : order) {
        const engine::Rect& r = sheet.rects[i];
        s += "    <key>" + tools::escapeMarkup(sheet.names[i]) + "</key>\n    <dict>\n";
        // The two pairs nest into one value, such as {{18,0},{14,10}}.
        s += "      <key>frame</key><string>{" + pair(r.origin.x, r.origin.y) + "," +
             pair(r.size.width, r.size.height) + "}</string>\n";
        s += "      <key>offset</key><string>{0,0}</string>\n";
        s += "      <key>rotated</key><false/>\n";
        // The whole picture was packed, so the source rectangle starts at zero and the source size
        // repeats the frame's size.
        s += "      <key>sourceColorRect</key><string>{{0,0}," + pair(r.size.width, r.size.height) +
             "}</string>\n";
        s += "      <key>sourceSize</key><string>" + pair(r.size.width, r.size.height) +
             "</string>\n    </dict>\n";
    }
    s += "  </dict>\n  <key>metadata</key>\n  <dict>\n";
    s += "    <key>format</key><integer>2</integer>\n";
    s += "    <key>size</key><string>" +
         pair(float(sheet.texture.width()), float(sheet.texture.height())) + "</string>\n";
    s += "    <key>textureFileName</key><string>" + tools::escapeMarkup(textureFileName) +
         "</string>\n";
    s += "  </dict>\n</dict>\n</plist>\n";
    return s;
}

}  // namespace assetgen
