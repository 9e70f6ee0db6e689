// Whole-file reads and crash-safe writes. Every file the engine and the app read (pictures,
// sheets, fonts, sounds, scene files, string tables, documents) goes through readWholeFile, so a
// name that points at a device, a folder or a huge file is refused in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Caps by kind of file: far above anything real of that kind, low enough that a wrong name
// cannot make the app swallow a disk image.
constexpr size_t kMaxPictureFileBytes = size_t(64) << 20;
constexpr size_t kMaxFontFileBytes = size_t(64) << 20;  // CJK collections are about 20-30 MB
constexpr size_t kMaxSoundFileBytes = size_t(64) << 20;
constexpr size_t kMaxSceneFileBytes = size_t(8) << 20;
constexpr size_t kMaxSheetFileBytes = size_t(8) << 20;
constexpr size_t kMaxTextFileBytes = size_t(16) << 20;  // string tables, JSON documents
// What a caller that names no kind gets.
constexpr size_t kMaxReadFileBytes = size_t(64) << 20;

// The whole file, if it is a regular file of at most maxBytes; false (out emptied, one log line
// under tag) when it is missing, not a regular file (a device, a pipe, a folder), larger than
// the cap, or cannot be read. An empty file is read as empty.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, const char* tag,
                   size_t maxBytes = kMaxReadFileBytes);

// Writes to a temporary file in the same folder, syncs it and renames it over path, so a crash
// never leaves a half-written file and a failed write leaves an existing file untouched (the
// temporary file is removed).
bool writeFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                         const char* tag);

}  // namespace engine
