// Whole-file reads of regular files under a cap, and crash-safe writes: a write goes to a
// temporary file beside the target and is renamed into place.
#include "engine/image/FileIO.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, const char* tag,
                   size_t maxBytes) {
    out.clear();
    // Non-blocking, so opening a pipe with no writer cannot hang; the type is checked on the
    // opened descriptor, so the file cannot be swapped between the check and the read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        ENGINE_LOGW(tag, "cannot open \"%s\": %s", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        ENGINE_LOGW(tag, "\"%s\" is not a regular file; not read", path.c_str());
        return false;
    }
    if (info.st_size < 0 || uint64_t(info.st_size) > maxBytes) {
        ::close(fd);
        ENGINE_LOGW(tag, "\"%s\" holds %lld bytes, more than the %zu allowed; not read",
                    path.c_str(), static_cast<long long>(info.st_size), maxBytes);
        return false;
    }
    out.resize(size_t(info.st_size));
    size_t done = 0;
    int error = 0;
    // Up to the size seen, then one byte more: a file that grew past the cap is refused too.
    for (;;) {
        if (done == out.size()) {
            if (out.size() >= maxBytes) {
                uint8_t extra;
                ssize_t n;
                do {
                    n = ::read(fd, &extra, 1);
                } while (n < 0 && errno == EINTR);
                if (n > 0) {
                    ::close(fd);
                    out.clear();
                    ENGINE_LOGW(tag, "\"%s\" grew past the %zu bytes allowed; not read",
                                path.c_str(), maxBytes);
                    return false;
                }
                if (n < 0) error = errno;
                break;
            }
            out.resize(std::min(maxBytes, std::max(out.size() * 2, out.size() + 4096)));
        }
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    ::close(fd);
    if (error) {
        out.clear();
        ENGINE_LOGW(tag, "read error on \"%s\": %s", path.c_str(), std::strerror(error));
        return false;
    }
    out.resize(done);
    return true;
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
