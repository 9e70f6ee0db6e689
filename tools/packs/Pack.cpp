// Song packs: stored zip archives the host's video player reads in place, and the MD5 digest
// the catalogue gives for each, in the text form the host's calcMD5 answers.
#include "tools/packs/Pack.h"

#include "engine/base/Log.h"

#include <openssl/evp.h>
#include <zip.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

namespace packgen {

namespace {

constexpr const char* kTag = "packgen";

// 2020-01-01 00:00 in whatever zone libzip converts with: the DOS time fields hold local time,
// so the program runs in UTC (main sets TZ) and every build writes the same fields.
constexpr time_t kEntryTime = 1577836800;

}  // namespace

// The archive is built under the .part name and renamed at the end, so path holds either the
// previous file or a complete new one.
bool writePack(const std::string& path,
               const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string part = path + ".part";
    std::remove(part.c_str());
    int error = 0;
    zip_t* archive = zip_open(part.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        ENGINE_LOGE(kTag, "cannot create %s (libzip error %d)", part.c_str(), error);
        return false;
    }
    bool ok = true;
    for (const auto& [name, file] : entries) {
        // Offset 0 and length -1 mean the whole file. libzip reads the data only in zip_close, so
        // the files must stay in place and unchanged until then.
        zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
        const zip_int64_t index =
            source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // zip_file_add takes ownership of the source only when it succeeds; after a failure it
            // must be freed here.
            if (source) zip_source_free(source);
            ENGINE_LOGE(kTag, "cannot add %s: %s", file.c_str(), zip_strerror(archive));
            ok = false;
            break;
        }
        const auto i = zip_uint64_t(index);
        // The upper 16 bits of the attributes are the Unix mode, here a regular file with
        // rw-r--r--. Setting the mode and time explicitly keeps the source files' own values out
        // of the archive.
        if (zip_set_file_compression(archive, i, ZIP_CM_STORE, 0) != 0 ||
            zip_file_set_mtime(archive, i, kEntryTime, 0) != 0 ||
            zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0) {
            ENGINE_LOGE(kTag, "cannot set up %s: %s", name.c_str(), zip_strerror(archive));
            ok = false;
            break;
        }
    }
    if (!ok) {
        zip_discard(archive);
        std::remove(part.c_str());
        return false;
    }
    // Here the archive is really written. A failed zip_close leaves the handle open, so it still
    // has to be discarded.
    if (zip_close(archive) != 0) {
        ENGINE_LOGE(kTag, "cannot write %s: %s", part.c_str(), zip_strerror(archive));
        zip_discard(archive);
        std::remove(part.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    if (ec) {
        ENGINE_LOGE(kTag, "cannot move %s into place: %s", path.c_str(), ec.message().c_str());
        std::remove(part.c_str());
        return false;
    }
    return true;
}

std::string md5OfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ENGINE_LOGE(kTag, "cannot read %s", path.c_str());
        return "";
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return "";
    char buffer[1 << 16];
    // The last block is usually short: read() then sets the end-of-file state but gcount() still
    // tells how many bytes arrived, so they are hashed before the loop ends.
    while (in) {
        in.read(buffer, sizeof buffer);
        if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), buffer, size_t(in.gcount())) != 1) {
            return "";
        }
    }
    if (in.bad()) {
        ENGINE_LOGE(kTag, "cannot read %s", path.c_str());
        return "";
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return "";
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    // Each byte gives two digits, high half first: 0xa7 becomes "a7", and MD5's 16 bytes become 32
    // characters.
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

}  // namespace packgen
