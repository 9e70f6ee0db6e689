// Checked number parsing over std::from_chars: no locale, no leading spaces or "+", and an
// out-of-range value is an error instead of a wrapped or clamped one.
#include "engine/base/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace engine {

// Turns text into range-checked numbers and reports failure through the return value, leaving the
// outputs untouched. The int and size parsers both rest on this long long version, which accepts a
// value only if parsing consumed the whole text.
bool parseInteger(std::string_view text, long long min, long long max, long long& out) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || result.ec != std::errc() || result.ptr != end) return false;
    if (value < min || value > max) return false;
    out = value;
    return true;
}

bool parseInteger(std::string_view text, int min, int max, int& out) {
    long long value = 0;
    if (!parseInteger(text, static_cast<long long>(min), static_cast<long long>(max), value)) {
        return false;
    }
    // The range check against int limits has already passed, so this cast cannot lose digits.
    out = static_cast<int>(value);
    return true;
}

bool parseNumber(std::string_view text, double min, double max, double& out) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (text.empty() || result.ec != std::errc() || result.ptr != end) return false;
    // from_chars accepts "inf" and "nan", and NaN would slip through both range comparisons
    // because they are false for it.
    if (!std::isfinite(value) || value < min || value > max) return false;
    out = value;
    return true;
}

bool parseSizeText(std::string_view text, int maxSide, int& width, int& height) {
    // Splits at the first x only: "640x480x2" leaves "480x2" as the height, which is refused.
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    int w = 0;
    int h = 0;
    if (!parseInteger(text.substr(0, x), 1, maxSide, w) ||
        !parseInteger(text.substr(x + 1), 1, maxSide, h)) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

}  // namespace engine
