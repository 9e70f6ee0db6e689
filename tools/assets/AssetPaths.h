// Names of generated files come from recipe files: they are checked to stay inside the asset
// root before anything is written, and files are written to a temporary name first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// A relative name with "/" separators and no empty, "." or ".." component, no backslash and
// no control character: joined to the root it cannot leave the root.
bool isSafeAssetName(const std::string& name);

// root + "/" + name with the name's folders created; empty (and a log line) when the name is
// not safe or a folder cannot be made.
std::string prepareOutput(const std::string& root, const std::string& name);

// Writes the bytes to root/name atomically; false (logged) on a bad name or a failed write.
bool writeAsset(const std::string& root, const std::string& name, const std::vector<uint8_t>& data);
bool writeAsset(const std::string& root, const std::string& name, const std::string& text);

// Where a picture drawn for a scale folder goes: "res-ipadhd" + "main/a.png" is
// "res-ipadhd/main/a.png", but a picture of one device language ("res-ko/kidslock/a.png") goes to
// that language's folder of the scale, "res-ko-ipadhd/kidslock/a.png", the folder the engine
// searches; an empty folder leaves the name as it is.
std::string scaledAssetName(const std::string& folder, const std::string& name);

// The name with its extension (after the last dot of the last component) replaced by `ext`
// (".png"), or with `ext` added when it has none.
std::string withExtension(const std::string& name, const std::string& ext);

// "sound/main/main_bgm.mp3" → "sound/main/main_bgm.ogg": the app asks for the named sound and
// takes an Ogg Vorbis file of the same stem in its place.
inline std::string oggNameFor(const std::string& name) {
    return withExtension(name, ".ogg");
}

}  // namespace assetgen
