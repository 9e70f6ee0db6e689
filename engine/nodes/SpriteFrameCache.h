// The sprite-frame cache: frames by name, added a sheet at a time, removed by sheet, all at
// once, or when nothing but the cache uses them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/image/SpriteSheetData.h"
#include "engine/nodes/SpriteFrame.h"

namespace engine {

class SpriteFrameCache {
public:
    // One cache for the process, created on first use and never destroyed.
    static SpriteFrameCache* getInstance();

    // Reads a sheet's plist (a resource name or path) and its texture (the one it names, or the
    // plist's name with ".png"); false with a log line when either cannot be loaded.
    bool addSpriteFramesWithFile(const std::string& plist);
    // The same with the texture given.
    bool addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    // Frames of parsed sheet data over a texture, remembered under `sheetKey` for removal; a
    // frame's aliases become further names of the same frame. A name already cached is
    // replaced.
    void addSpriteFrames(const SpriteSheetData& sheet, Texture2D* texture,
                         const std::string& sheetKey);
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);

    SpriteFrame* getSpriteFrameByName(const std::string& name) const;

    // The frames a sheet added (the plist as given to add).
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFrames();
    // Frames nothing but the cache holds; answers how many names went.
    size_t removeUnusedSpriteFrames();
    size_t count() const { return frames_.size(); }

private:
    SpriteFrameCache() = default;
    std::string sheetKey(const std::string& plist) const;

    std::map<std::string, RefPtr<SpriteFrame>> frames_;
    std::map<std::string, std::vector<std::string>> sheets_;  // sheet key → frame names
};

}  // namespace engine
