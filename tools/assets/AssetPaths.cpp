// Asset-name checks and crash-safe writes below the asset root.
#include "tools/assets/AssetPaths.h"

#include "engine/base/Log.h"
#include "engine/image/FileIO.h"

#include <filesystem>

namespace assetgen {

namespace {
constexpr const char* kTag = "assetgen";
}

// Accepts a relative name of at most 512 bytes whose parts, split at '/', are all non-empty and
// neither "." nor "..". For example "a//b" fails at its empty middle part.
bool isSafeAssetName(const std::string& name) {
    // A leading slash matters most: joining an absolute path with std::filesystem's operator/
    // would drop the root entirely.
    if (name.empty() || name.size() > 512 || name.front() == '/' || name.back() == '/') {
        return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and count as control
        // characters.
        for (unsigned char c : part) {
            if (c < 0x20 || c == 0x7f || c == '\\') return false;
        }
        start = end + 1;
    }
    return true;
}

// Returns the full path with its parent folders made, or an empty string after logging why; both
// writeAsset overloads take empty as failure.
std::string prepareOutput(const std::string& root, const std::string& name) {
    if (!isSafeAssetName(name)) {
        ENGINE_LOGE(kTag, "refusing asset name \"%s\": it must stay inside the asset root",
                    name.c_str());
        return std::string();
    }
    const std::filesystem::path path = std::filesystem::path(root) / name;
    // With an error code the call reports failure here instead of throwing, and folders that
    // already exist are no error.
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        ENGINE_LOGE(kTag, "cannot make the folder of %s: %s", name.c_str(), ec.message().c_str());
        return std::string();
    }
    return path.string();
}

bool writeAsset(const std::string& root, const std::string& name,
                const std::vector<uint8_t>& data) {
    const std::string path = prepareOutput(root, name);
    return !path.empty() && engine::writeFileAtomically(path, data.data(), data.size(), kTag);
}

bool writeAsset(const std::string& root, const std::string& name, const std::string& text) {
    const std::string path = prepareOutput(root, name);
    return !path.empty() &&
           engine::writeFileAtomically(path, reinterpret_cast<const uint8_t*>(text.data()),
                                       text.size(), kTag);
}

// The new extension must bring its own dot. A dot inside a folder name does not count: "a.b/c"
// with ".png" gives "a.b/c.png".
std::string withExtension(const std::string& name, const std::string& ext) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return name + ext;
    }
    return name.substr(0, dot) + ext;
}

// Merges the two prefixes when both are "res-" folders: "res-ipadhd" with "res-ko/tile.png" gives
// "res-ko-ipadhd/tile.png", but with "tile.png" gives "res-ipadhd/tile.png". An empty folder
// leaves the name unchanged.
std::string scaledAssetName(const std::string& folder, const std::string& name) {
    std::string base = folder;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    if (base.empty()) return name;
    const size_t slash = name.find('/');
    const bool languageFolder = name.rfind("res-", 0) == 0 && slash != std::string::npos;
    if (languageFolder && base.rfind("res-", 0) == 0) {
        return name.substr(0, slash) + "-" + base.substr(4) + name.substr(slash);
    }
    return base + "/" + name;
}

}  // namespace assetgen
