// Adding and removing sprite frames by sheet.
#include "engine/nodes/SpriteFrameCache.h"

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/TextureCache.h"

#include <set>

namespace engine {

// Keeps sprite frames by name and, for each sheet key, the list of names that sheet registered.
// Loading a file resolves its path, parses it, fetches a texture if none was given and passes the
// lot to addSpriteFrames with the resolved path as key. Removing a sheet walks its list, while
// removing single names or unused frames leaves the lists alone. The next load of that sheet
// compares list and frames, and reads the file again if a name is gone.
SpriteFrameCache* SpriteFrameCache::getInstance() {
    static SpriteFrameCache* instance = new SpriteFrameCache();
    return instance;
}

std::string SpriteFrameCache::sheetKey(const std::string& plist) const {
    const std::string full = FileUtils::getInstance()->fullPathForFilename(plist);
    return full.empty() ? plist : full;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    return addSpriteFramesWithFile(plist, nullptr);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture) {
    const std::string full = FileUtils::getInstance()->fullPathForFilename(plist);
    if (full.empty()) {
        ENGINE_LOGE("spriteframe", "no sheet %s", plist.c_str());
        return false;
    }
    // A sheet whose names are all still cached is not read again, and a texture passed in is not
    // applied to it.
    auto loaded = sheets_.find(full);
    if (loaded != sheets_.end()) {
        bool complete = true;
        for (const std::string& name : loaded->second)
            complete = complete && frames_.count(name);
        // Purged frames come back by reading the sheet again.
        if (complete) return true;
        // The old list must go before the reread, because addSpriteFrames appends to the list it
        // finds and the names would double.
        sheets_.erase(loaded);
    }
    SpriteSheetData sheet;
    if (!parseSpriteSheetFile(full, sheet)) return false;
    if (!texture) {
        const std::string texturePath = spriteSheetTexturePath(full, sheet.textureFile);
        texture = TextureCache::getInstance()->addImage(texturePath);
        if (!texture) {
            ENGINE_LOGE("spriteframe", "sheet %s: no texture %s", plist.c_str(),
                        texturePath.c_str());
            return false;
        }
    }
    addSpriteFrames(sheet, texture, full);
    return true;
}

void SpriteFrameCache::addSpriteFrames(const SpriteSheetData& sheet, Texture2D* texture,
                                       const std::string& key) {
    if (!texture) {
        ENGINE_LOGE("spriteframe", "sheet %s without a texture", key.c_str());
        return;
    }
    std::vector<std::string>& names = sheets_[key];
    // The sheet's own names are gathered first so that an alias is checked against the whole
    // sheet. Otherwise a frame "a" with alias "b" could replace a frame "b" stored earlier.
    std::set<std::string> own;
    for (const SpriteFrameData& data : sheet.frames)
        own.insert(data.name);
    for (const SpriteFrameData& data : sheet.frames) {
        SpriteFrame* frame = SpriteFrame::createWithData(texture, data);
        // A frame that could not be made is not listed either; a listed name without a frame would
        // make each later load read the sheet again.
        if (!frame) continue;
        frames_[data.name] = frame;
        names.push_back(data.name);
        for (const std::string& alias : data.aliases) {
            // A frame of the sheet keeps its own name; an alias never hides it.
            if (own.count(alias)) {
                ENGINE_LOGW("spriteframe", "sheet %s: alias %s of %s names another frame; ignored",
                            key.c_str(), alias.c_str(), data.name.c_str());
                continue;
            }
            frames_[alias] = frame;
            names.push_back(alias);
        }
    }
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame || name.empty()) return;
    frames_[name] = frame;
}

// The pointer comes back without a reference of its own, so a caller that keeps it beyond a
// removal must retain it.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second.get();
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    // The text is tried as given first, since addSpriteFrames accepts keys that are not paths, and
    // only then as a resolved path.
    auto it = sheets_.find(plist);
    if (it == sheets_.end()) it = sheets_.find(sheetKey(plist));
    if (it == sheets_.end()) return;
    for (const std::string& name : it->second)
        frames_.erase(name);
    sheets_.erase(it);
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    frames_.erase(name);
}

void SpriteFrameCache::removeSpriteFrames() {
    frames_.clear();
    sheets_.clear();
}

size_t SpriteFrameCache::removeUnusedSpriteFrames() {
    // A frame with aliases is held once per name; it is unused when the cache holds all of it.
    std::map<const SpriteFrame*, unsigned> held;
    for (const auto& entry : frames_)
        ++held[entry.second.get()];
    size_t removed = 0;
    for (auto it = frames_.begin(); it != frames_.end();) {
        unsigned& names = held[it->second.get()];
        // A frame with two names and no other holder has count 2 and 2 names, then 1 and 1, so
        // both entries go. One outside holder makes it 3 against 2, and both stay.
        if (it->second->referenceCount() == names) {
            --names;  // the next name of the frame sees one reference fewer
            it = frames_.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    if (removed) ENGINE_LOGD("spriteframe", "removed %zu unused frame(s)", removed);
    return removed;
}

}  // namespace engine
