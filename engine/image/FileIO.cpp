// Whole-file reads and crash-safe writes for the image, font and sprite-sheet code.
// A write goes to a temporary file beside the target and is renamed into place.
#include "engine/image/FileIO.h"

#include "engine/base/Log.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace engine {

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, const char* tag) {
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ENGINE_LOGW(tag, "cannot open \"%s\": %s", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = true;
    uint8_t chunk[65536];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof(chunk), f);
        if (out.size() + n > kMaxReadFileBytes) {
            std::fclose(f);
            out.clear();
            ENGINE_LOGW(tag, "\"%s\" is larger than %zu MB; not read", path.c_str(),
                        kMaxReadFileBytes >> 20);
            return false;
        }
        out.insert(out.end(), chunk, chunk + n);
        if (n < sizeof(chunk)) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    if (!ok) {
        ENGINE_LOGW(tag, "read error on \"%s\"", path.c_str());
        out.clear();
    }
    return ok;
}

bool writeFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                         const char* tag) {
    static std::atomic<unsigned> counter{0};
    // Same folder as the target, so the rename cannot cross file systems.
    const std::string tmp =
        path + ".tmp" + std::to_string(long(getpid())) + "_" + std::to_string(counter++);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        ENGINE_LOGW(tag, "cannot write \"%s\": %s", path.c_str(), std::strerror(errno));
        return false;
    }
    size_t done = 0;
    int error = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        done += size_t(n);
    }
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && std::rename(tmp.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(tmp.c_str());
        ENGINE_LOGW(tag, "cannot write \"%s\": %s", path.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

}  // namespace engine
