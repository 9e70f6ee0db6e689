// Sprite-sheet property lists (the XML plist that texture packers write for mobile engines),
// parsed into plain data; the renderer turns the frames into sprite frames of one texture.
#pragma once

#include <string>
#include <vector>

#include "engine/math/Geometry.h"

namespace engine {

struct SpriteFrameData {
    std::string name;
    Rect rect;             // in the texture, pixels, origin top-left; unrotated size
    bool rotated = false;  // stored turned 90° clockwise in the texture
    Vec2 offset;           // of the trimmed rect's centre from the source's centre, y up
    Size sourceSize;       // the untrimmed size
    // Further names of this frame: packers store identical pictures once and list the other
    // names here (format 3's "aliases").
    std::vector<std::string> aliases;
};

struct SpriteSheetData {
    // As written in the metadata ("textureFileName", else "realTextureFileName"), relative to
    // the plist's folder; empty when the sheet does not name one.
    std::string textureFile;
    int format = 0;
    std::vector<SpriteFrameData> frames;  // in file order
};

// Parses the XML text. False (out emptied, one "spritesheet:" log line) when it is not a
// well-formed plist dict with a "frames" dict, or the format is not 0..3. A frame whose values
// cannot be read is skipped with a log line naming it; so is an alias that is not a name.
bool parseSpriteSheet(const std::string& xml, SpriteSheetData& out);

// Reads the file at the given path. When the sheet names no texture, textureFile becomes the
// plist's own name with the extension ".png", the packers' convention.
bool parseSpriteSheetFile(const std::string& path, SpriteSheetData& out);

// The texture's path: textureFile joined to the plist's folder (absolute names pass through).
std::string spriteSheetTexturePath(const std::string& plistPath, const std::string& textureFile);

}  // namespace engine
