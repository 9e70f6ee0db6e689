// Content address checks: a decoded look at the url, so encodings cannot hide a step upwards.
#include "Classes/content/ContentUrl.h"

#include <cstdint>
#include <vector>

namespace content {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX once; a stray '%' stays as it is.
std::string percentDecoded(const std::string& url) {
    std::string out;
    out.reserve(url.size());
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size()) {
            const int hi = hexValue(url[i + 1]);
            const int lo = hexValue(url[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(url[i]);
    }
    return out;
}

bool hasUnsafeCharacter(const std::string& text) {
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '\\') return true;
    }
    return false;
}

bool hasDotSegment(const std::string& text) {
    // The part before "?" or "#" is the path; a query may legitimately hold dots and slashes.
    const std::string path = text.substr(0, text.find_first_of("?#"));
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") return true;
        start = end + 1;
    }
    return false;
}

// Well-formed UTF-8 only: the host's text conversion and the patch list's writer would both
// replace broken sequences, and the host would then fetch or name another url than ours.
bool isValidUtf8(const std::string& text) {
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + length > n) return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace

bool isSafeContentUrl(const std::string& url) {
    if (url.empty() || !isValidUtf8(url)) return false;
    if (hasUnsafeCharacter(url) || hasDotSegment(url)) return false;
    // Twice decoded too: a host that decodes again must not find a step upwards either.
    const std::string once = percentDecoded(url);
    const std::string twice = percentDecoded(once);
    for (const std::string* decoded : {&once, &twice}) {
        if (hasUnsafeCharacter(*decoded) || hasDotSegment(*decoded)) return false;
    }
    return true;
}

}  // namespace content
