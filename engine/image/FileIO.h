// Whole-file reads and crash-safe writes shared by the image, font and sprite-sheet code.
// Paths are used as given; resource names are resolved by the callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Larger files are refused rather than read: no picture, font or sheet is anywhere near it.
constexpr size_t kMaxReadFileBytes = size_t(512) << 20;

// The whole file; false (out emptied, one log line under tag) when it cannot be read.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, const char* tag);

// Writes to a temporary file in the same folder, syncs it and renames it over path, so a crash
// never leaves a half-written file and a failed write leaves an existing file untouched (the
// temporary file is removed).
bool writeFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                         const char* tag);

}  // namespace engine
