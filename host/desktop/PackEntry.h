// Where a stored entry of a song pack sits inside the pack's file, so the player can read the
// video in place instead of extracting it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace desktop_host {

struct PackEntry {
    // Offset of the entry's first byte in the pack file, and its length.
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Finds `name` in the zip archive at `packPath`; it must be stored without compression so its
// bytes are contiguous. False (error says why) for a missing, compressed or cut-off entry.
bool findPackEntry(const std::string& packPath, const std::string& name, PackEntry* entry,
                   std::string* error);

// The bytes of a stored entry; false as findPackEntry.
bool readPackEntry(const std::string& packPath, const std::string& name,
                   std::vector<uint8_t>* bytes, std::string* error);

}  // namespace desktop_host
