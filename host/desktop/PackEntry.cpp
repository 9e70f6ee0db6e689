// Reads a pack's zip directory by hand: the entries are stored, so the local header gives the
// byte range the decoder reads, and nothing is unpacked to disk.
#include "host/desktop/PackEntry.h"

#include <cstdio>
#include <memory>

namespace desktop_host {

namespace {

// unique_ptr does not call its deleter for null, so a failed fopen needs no check here.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Put together byte by byte, so neither the machine's byte order nor alignment matters: 34 12
// reads as 0x1234.
uint32_t le16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t le32(const uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}

// A short read counts as failure, so callers go on only with a completely filled buffer.
bool readAt(FILE* f, uint64_t offset, void* out, size_t size) {
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, size, f) == size;
}

// Its result is constantly false, so a caller can record the reason and return in one statement.
// The error pointer may be null.
bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

// Finds the end record, walks the central directory to the name, then asks the local header where
// the data starts. *entry is written only on success.
bool findPackEntry(const std::string& packPath, const std::string& name, PackEntry* entry,
                   std::string* error) {
    File f(std::fopen(packPath.c_str(), "rb"));
    if (!f) return fail(error, "cannot open " + packPath);
    if (fseeko(f.get(), 0, SEEK_END) != 0) return fail(error, "cannot size " + packPath);
    const uint64_t fileSize = static_cast<uint64_t>(ftello(f.get()));

    // The end record is the last 22 bytes plus a comment of at most 64 KiB.
    const uint64_t tail = std::min<uint64_t>(fileSize, 22 + 65535);
    std::vector<uint8_t> end(static_cast<size_t>(tail));
    // The length test comes first: the search below subtracts 22 from the buffer size, which would
    // wrap around for a shorter file.
    if (tail < 22 || !readAt(f.get(), fileSize - tail, end.data(), end.size()))
        return fail(error, "not a zip archive (too short)");
    // One past the last possible start, because the loop lowers it before use: a 22-byte buffer
    // starts with 1 and tests offset 0. Going backwards finds the record nearest the end of the
    // file.
    size_t at = end.size() - 22 + 1;
    bool found = false;
    while (at-- > 0) {
        if (le32(&end[at]) == 0x06054b50u) {
            found = true;
            break;
        }
    }
    if (!found) return fail(error, "not a zip archive (no directory end)");
    const uint32_t count = le16(&end[at + 10]);
    const uint64_t dirSize = le32(&end[at + 12]);
    const uint64_t dirOffset = le32(&end[at + 16]);
    // Both values come from 32-bit fields and are added in 64 bits, so the sum cannot wrap. The
    // check also limits the allocation below to the size of the file.
    if (dirOffset + dirSize > fileSize) return fail(error, "zip directory past the end of file");
    std::vector<uint8_t> dir(static_cast<size_t>(dirSize));
    if (!readAt(f.get(), dirOffset, dir.data(), dir.size()))
        return fail(error, "cannot read the zip directory");

    size_t p = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (p + 46 > dir.size() || le32(&dir[p]) != 0x02014b50u)
            return fail(error, "broken zip directory");
        const uint32_t method = le16(&dir[p + 10]);
        const uint64_t compressed = le32(&dir[p + 20]);
        const uint64_t size = le32(&dir[p + 24]);
        const size_t nameLen = le16(&dir[p + 28]);
        const size_t extraLen = le16(&dir[p + 30]);
        const size_t commentLen = le16(&dir[p + 32]);
        const uint64_t local = le32(&dir[p + 42]);
        if (p + 46 + nameLen > dir.size()) return fail(error, "broken zip directory");
        const std::string entryName(reinterpret_cast<const char*>(&dir[p + 46]), nameLen);
        // Moved on before the name is compared, so continue lands on the next record. Lengths that
        // lead past the directory are caught by the check at the top of the next round.
        p += 46 + nameLen + extraLen + commentLen;
        if (entryName != name) continue;
        // Method 0 means stored. Only then are the bytes in the pack the entry's own bytes, which
        // a plain offset and size can describe.
        if (method != 0 || compressed != size)
            return fail(error, "entry " + name + " is compressed; packs store their entries");
        uint8_t header[30];
        if (!readAt(f.get(), local, header, sizeof header) || le32(header) != 0x04034b50u)
            return fail(error, "broken local header of " + name);
        // The local header's own name and extra lengths are used, since its extra field may differ
        // in length from the directory's. A header at 1000 with a 12-byte name and 4 extra bytes
        // puts the data at 1046.
        const uint64_t data = local + 30 + le16(header + 26) + le16(header + 28);
        if (data + size > fileSize) return fail(error, "entry " + name + " is cut off");
        entry->offset = data;
        entry->size = size;
        return true;
    }
    return fail(error, "no entry " + name + " in " + packPath);
}

// If the entry is not found, *bytes stays as it was; if reading fails after that, it is left
// empty.
bool readPackEntry(const std::string& packPath, const std::string& name,
                   std::vector<uint8_t>* bytes, std::string* error) {
    PackEntry entry;
    if (!findPackEntry(packPath, name, &entry, error)) return false;
    File f(std::fopen(packPath.c_str(), "rb"));
    bytes->assign(static_cast<size_t>(entry.size), 0);
    if (!f || !readAt(f.get(), entry.offset, bytes->data(), bytes->size())) {
        bytes->clear();
        return fail(error, "cannot read " + name);
    }
    return true;
}

}  // namespace desktop_host
