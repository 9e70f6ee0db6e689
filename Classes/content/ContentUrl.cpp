// Content address checks: a decoded look at the url, so encodings cannot hide a step upwards.
#include "Classes/content/ContentUrl.h"

#include <cctype>
#include <vector>

#include "Classes/framework/strutil.h"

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

}  // namespace

bool isSafeContentUrl(const std::string& url) {
    if (url.empty()) return false;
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
