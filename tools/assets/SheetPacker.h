// Our own sprite-sheet packer: frames placed on shelves in one texture, and the plist (format
// 2) that the engine's sprite-frame cache reads.
#pragma once

#include <string>
#include <vector>

#include "engine/image/Image.h"
#include "engine/math/Geometry.h"

namespace assetgen {

struct SheetFrame {
    std::string name;
    engine::Image picture;
};

struct PackedSheet {
    engine::Image texture;
    std::vector<std::string> names;   // in the order given
    std::vector<engine::Rect> rects;  // in the texture, pixels, top-left origin
};

// Packs the frames (tallest first, `padding` pixels apart) into the smallest power-of-two
// width that keeps the sheet roughly square, at most maxSide (and the engine's image cap) a
// side. False (logged) when they do not fit, a frame is empty or two frames share a name.
bool packSheet(const std::vector<SheetFrame>& frames, int maxSide, int padding, PackedSheet& out);

// The plist text: frames untrimmed and unrotated, in name order so the file is stable.
std::string sheetPlist(const PackedSheet& sheet, const std::string& textureFileName);

}  // namespace assetgen
