// MD5 of files and texts through OpenSSL's EVP interface. Files are read with read(2) in 1 MiB
// blocks into one buffer reused across calls on the thread, which keeps pace with md5sum.
#include "host/desktop/Md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/Log.h"

namespace desktop_host {

namespace {

constexpr size_t kBlock = 1 << 20;

// Writes the high half of each byte first and keeps leading zeros: byte 0x0a becomes "0a", and the
// 16 bytes of an MD5 become 32 characters.
std::string hex(const unsigned char* digest, unsigned int length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 0xf];
    }
    return out;
}

// Lets unique_ptr free the OpenSSL context on every return path of fileMd5; the file descriptor
// has no such owner and is closed by hand.
struct ContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

std::string fileMd5(const std::string& path) {
    // c_str() ends at the first zero byte, so a path with one inside would open a different,
    // shorter path.
    if (path.empty() || path.find('\0') != std::string::npos) return std::string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ENGINE_LOGD("MoxGamePatcher", "calcMD5: %s cannot be opened: %s", path.c_str(),
                    std::strerror(errno));
        return std::string();
    }
    struct stat st {};
    // Opening a directory read-only can succeed, so the type is checked as well. fstat asks about
    // the open descriptor, which is the same file that is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        ENGINE_LOGD("MoxGamePatcher", "calcMD5: %s is not a file", path.c_str());
        return std::string();
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
        ::close(fd);
        ENGINE_LOGE("MoxGamePatcher", "calcMD5: the digest cannot be set up");
        return std::string();
    }
    // Allocated on a thread's first call and kept until the thread ends. No two threads share it,
    // so it needs no lock.
    thread_local std::vector<unsigned char> buffer(kBlock);
    // A read may return fewer bytes than asked, and only n of them are hashed. Zero means the end,
    // and a read interrupted by a signal is repeated. An empty file leaves at once and still gets
    // the MD5 of no bytes.
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ENGINE_LOGE("MoxGamePatcher", "calcMD5: reading %s failed: %s", path.c_str(),
                        std::strerror(errno));
            ::close(fd);
            return std::string();
        }
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::string();
    return hex(digest, length);
}

// The length is passed along, so zero bytes in the text are hashed too. An empty text gives a full
// digest; an empty result means that OpenSSL failed.
std::string textMd5(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return std::string();
    return hex(digest, length);
}

}  // namespace desktop_host
