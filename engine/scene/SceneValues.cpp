// Conversions from scene-file JSON values to engine values. Every accessor of Json::Value used
// here is guarded by a type test first, since jsoncpp throws on a mismatch.
#include "engine/scene/SceneValues.h"

#include "engine/renderer/GL.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace engine::scenevalue {

namespace {

// Turns JSON values into floats, ints, lengths, points, colours, blend factors and rectangles, and
// words the reason when one is refused. The scalar conversions test type first, then range, and
// the compound ones build on them element by element. Compound values are collected in locals and
// assigned to `out` last, so a failure halfway leaves the caller's default whole. Reasons travel
// upward through `why`: a scalar describes its value, and the array helpers put the element's
// index in front. Calls share no state, and a bool does not count as a number anywhere here.
bool isNumber(const Json::Value& v) {
    return v.isNumeric() && !v.isBool();
}

// Records why a value was refused (when the caller asked) and answers false.
bool refuse(std::string* why, const Json::Value& value, const char* problem) {
    // The text is built only when the caller asked for a reason, so a refusal without `why` skips
    // describe().
    if (why) *why = describe(value) + " " + problem;
    return false;
}

// Puts "element i: " before an element's reason.
bool refuseElement(std::string* why, unsigned index, const std::string& reason) {
    // The index counts from 0, as in the file's array: the y of a point is "element 1".
    if (why) *why = "element " + std::to_string(index) + ": " + reason;
    return false;
}

// Whether `value` is an array of `count`; else the reason (an array of another length only).
bool arrayOf(const Json::Value& value, unsigned count, std::string* why) {
    // Another type fails without a reason; an empty `why` is how callers tell a wrong type from
    // wrong content.
    if (!value.isArray()) return false;
    if (value.size() == count) return true;
    // For a pair, [1, 2, 3] gives "[1, 2, 3] has 3 elements, not 2", and [1] gives "[1] has 1
    // element, not 2".
    if (why) {
        *why = describe(value) + " has " + std::to_string(value.size()) + " element" +
               (value.size() == 1 ? "" : "s") + ", not " + std::to_string(count);
    }
    return false;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // No digit has this value, so parseHexColor can test for a negative result.
    return -1;
}

// "#rrggbb" or "#rrggbbaa" into up to four bytes; answers how many were read (0 on a bad text).
int parseHexColor(const Json::Value& value, uint8_t bytes[4]) {
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!value.getString(&begin, &end)) return 0;
    const size_t size = size_t(end - begin);
    // Only the lengths 7 and 9 pass, which keeps the pair count below at 3 or 4 and within
    // `bytes`.
    if ((size != 7 && size != 9) || begin[0] != '#') return 0;
    int count = static_cast<int>(size - 1) / 2;
    // Pair i sits at positions 1 + 2i and 2 + 2i, after the "#". "#ff8000" gives 15 * 16 + 15 =
    // 255, then 8 * 16 + 0 = 128, then 0. A bad digit in a later pair leaves the earlier bytes
    // written, so callers pass a scratch array and look at the count first.
    for (int i = 0; i < count; ++i) {
        int hi = hexDigit(begin[1 + 2 * i]);
        int lo = hexDigit(begin[2 + 2 * i]);
        if (hi < 0 || lo < 0) return 0;
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return count;
}

// The blend factors GL ES 2 takes; anything else would fail in glBlendFunc and leave the
// blending of whatever drew before.
bool isBlendFactor(int f, bool source) {
    switch (f) {
        case GL_ZERO:
        case GL_ONE:
        case GL_SRC_COLOR:
        case GL_ONE_MINUS_SRC_COLOR:
        case GL_SRC_ALPHA:
        case GL_ONE_MINUS_SRC_ALPHA:
        case GL_DST_ALPHA:
        case GL_ONE_MINUS_DST_ALPHA:
        case GL_DST_COLOR:
        case GL_ONE_MINUS_DST_COLOR:
        case GL_CONSTANT_COLOR:
        case GL_ONE_MINUS_CONSTANT_COLOR:
        case GL_CONSTANT_ALPHA:
        case GL_ONE_MINUS_CONSTANT_ALPHA:
            return true;
        // GL ES 2 takes this factor for the source only, so [src, dst] is refused when it stands
        // second.
        case GL_SRC_ALPHA_SATURATE:
            return source;
        default:
            return false;
    }
}

// The elements of an array through its iterator: indexing looks each one up in a map.
template <size_t N>
void elementsOf(const Json::Value& array, const Json::Value* (&out)[N]) {
    // The array must hold at least N elements, which callers establish with arrayOf; a shorter one
    // would run the iterator past its end. The pointers refer into `array` and are good only while
    // it lives unchanged.
    auto it = array.begin();
    for (size_t i = 0; i < N; ++i, ++it)
        out[i] = &*it;
}

// May fill part of `bytes` before failing, so both colour conversions hand it a local buffer. An
// element of the wrong type gets a reason too: the array itself had the right shape, so its
// content is what is wrong.
bool bytesOf(const Json::Value& value, uint8_t* bytes, unsigned count, std::string* why) {
    if (!arrayOf(value, count, why)) return false;
    unsigned i = 0;
    for (auto it = value.begin(); i < count; ++it, ++i) {
        const Json::Value& element = *it;
        if (!toByte(element, bytes[i])) {
            return refuseElement(why, i, describe(element) + " is not an integer 0..255");
        }
    }
    return true;
}

// An element's reason, also when the element is of the wrong type.
bool floatElement(const Json::Value& element, unsigned index, float& out, std::string* why) {
    std::string reason;
    // An empty reason after a failure means the element was no number at all, and the text is
    // supplied here: ["a", 1] reports element 0 as "a" is not a number.
    if (toFloat(element, out, why ? &reason : nullptr)) return true;
    if (!why) return false;
    return refuseElement(why, index,
                         reason.empty() ? describe(element) + " is not a number" : reason);
}

// Like floatElement, but also takes percentages of `reference`, the parent's width or height for
// that axis.
bool lengthElement(const Json::Value& element, unsigned index, float reference, float& out,
                   std::string* why) {
    std::string reason;
    if (toLength(element, reference, out, why ? &reason : nullptr)) return true;
    if (!why) return false;
    return refuseElement(
        why, index,
        reason.empty() ? describe(element) + " is neither a number nor an \"n%\" text" : reason);
}

}  // namespace

bool toFloat(const Json::Value& value, float& out, std::string* why) {
    if (!isNumber(value)) return false;
    double d = value.asDouble();
    // The range is tested in double before narrowing, since converting a double beyond float's
    // range is undefined. 1e39 is refused, as the largest float is about 3.4e38.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
        return refuse(why, value, "is beyond the range of a float");
    }
    out = static_cast<float>(d);
    return true;
}

bool toInt(const Json::Value& value, int& out, std::string* why) {
    if (!isNumber(value)) return false;
    if (value.isInt()) {
        out = value.asInt();
        return true;
    }
    // Big unsigned and 64-bit values are not ints; doubles count only when whole.
    if (value.isIntegral()) return refuse(why, value, "is beyond the range of an int");
    // What arrives here is a fraction such as 2.5, refused as not whole, or a magnitude beyond
    // 64-bit integers such as 1e30, which is whole and falls to the range test below.
    double d = value.asDouble();
    if (!std::isfinite(d) || d != std::floor(d)) return refuse(why, value, "is not whole");
    // Both int limits are exact in a double, so the comparison has no rounding at the edges, and
    // the cast after it is defined.
    if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) {
        return refuse(why, value, "is beyond the range of an int");
    }
    out = static_cast<int>(d);
    return true;
}

// Only JSON true and false count; 0 and 1 are refused. There is no `why`, since a bool cannot have
// wrong content.
bool toBool(const Json::Value& value, bool& out) {
    if (!value.isBool()) return false;
    out = value.asBool();
    return true;
}

bool toString(const Json::Value& value, std::string& out) {
    if (!value.isString()) return false;
    out = value.asString();
    return true;
}

bool toByte(const Json::Value& value, uint8_t& out, std::string* why) {
    int i = 0;
    if (!isNumber(value)) return false;
    // toInt runs without `why` because one wording covers all its failures: 300, -1 and 2.5 are
    // each reported as not within 0..255.
    if (!toInt(value, i) || i < 0 || i > 255) return refuse(why, value, "is not within 0..255");
    out = static_cast<uint8_t>(i);
    return true;
}

// A plain number ignores `reference`. A text must be a number followed by "%" as its last
// character, so "50%" of 200 gives 100, while "50" is refused.
bool toLength(const Json::Value& value, float reference, float& out, std::string* why) {
    if (isNumber(value)) return toFloat(value, out, why);
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!value.getString(&begin, &end)) return false;
    // The number before "%", parsed in place: no copy of the text for the common case.
    const size_t size = size_t(end - begin);
    // Two characters are the least that can hold a digit and the sign, so "%" alone is refused
    // here; it also keeps end[-1] from being read on an empty text.
    if (size < 2 || end[-1] != '%') {
        return refuse(why, value, "is neither a number nor an \"n%\" text");
    }
    char buffer[64];
    std::string longText;
    const char* number = buffer;
    // strtod needs a terminated text, so the "%" is replaced by a zero byte. A text of 64
    // characters just fits: 63 copied plus the terminator. Longer ones go through a string, which
    // must outlive the parse.
    if (size <= sizeof(buffer)) {
        std::memcpy(buffer, begin, size - 1);
        buffer[size - 1] = '\0';
    } else {
        longText.assign(begin, size - 1);
        number = longText.c_str();
    }
    char* stop = nullptr;
    double percent = std::strtod(number, &stop);
    // The first test catches a text with no number, such as "abc%"; the second catches leftovers,
    // such as "10x%".
    if (stop == number || *stop != '\0') {
        return refuse(why, value, "is neither a number nor an \"n%\" text");
    }
    // In double, so "10%" of 400 is exactly 40.
    double result = percent * static_cast<double>(reference) / 100.0;
    // A finite percentage can still overflow: "1e308%" of 400 becomes infinite in the
    // multiplication and is refused here instead of reaching the cast.
    if (!std::isfinite(percent) || !std::isfinite(result) ||
        std::fabs(result) > std::numeric_limits<float>::max()) {
        return refuse(why, value, "is beyond the range of a float");
    }
    out = static_cast<float>(result);
    return true;
}

// Each axis has its own reference: ["50%", 10] in a 200 by 100 parent gives (100, 10).
bool toPoint(const Json::Value& value, const Size& parent, Vec2& out, std::string* why) {
    if (!arrayOf(value, 2, why)) return false;
    const Json::Value* e[2];
    elementsOf(value, e);
    Vec2 p;
    if (!lengthElement(*e[0], 0, parent.width, p.x, why) ||
        !lengthElement(*e[1], 1, parent.height, p.y, why)) {
        return false;
    }
    out = p;
    return true;
}

bool toSize(const Json::Value& value, const Size& parent, Size& out, std::string* why) {
    if (!arrayOf(value, 2, why)) return false;
    const Json::Value* e[2];
    elementsOf(value, e);
    Size s;
    if (!lengthElement(*e[0], 0, parent.width, s.width, why) ||
        !lengthElement(*e[1], 1, parent.height, s.height, why)) {
        return false;
    }
    // The sign is tested on the computed length, so "-10%" of 200, which is -20, is refused as
    // well; the reason quotes the text as written.
    if (s.width < 0.f) return refuseElement(why, 0, describe(*e[0]) + " is negative");
    if (s.height < 0.f) return refuseElement(why, 1, describe(*e[1]) + " is negative");
    out = s;
    return true;
}

bool toVec2(const Json::Value& value, Vec2& out, std::string* why) {
    if (!arrayOf(value, 2, why)) return false;
    const Json::Value* e[2];
    elementsOf(value, e);
    Vec2 p;
    if (!floatElement(*e[0], 0, p.x, why) || !floatElement(*e[1], 1, p.y, why)) return false;
    out = p;
    return true;
}

bool toScale(const Json::Value& value, Vec2& out, std::string* why) {
    // A single number is copied to both axes, so 2 gives (2, 2); anything else must be a pair, and
    // a text or object fails in toVec2 without a reason.
    if (isNumber(value)) {
        float s = 0.f;
        if (!toFloat(value, s, why)) return false;
        out = Vec2(s, s);
        return true;
    }
    return toVec2(value, out, why);
}

bool toColor3(const Json::Value& value, Color3B& out, std::string* why) {
    uint8_t bytes[4] = {0, 0, 0, 255};
    if (value.isString()) {
        // The count must match exactly: "#ff800080" yields 4 and is refused here, so an alpha is
        // never dropped silently.
        if (parseHexColor(value, bytes) != 3) return refuse(why, value, "is not \"#rrggbb\"");
    } else if (!bytesOf(value, bytes, 3, why)) {
        return false;
    }
    out = Color3B(bytes[0], bytes[1], bytes[2]);
    return true;
}

bool toColor4(const Json::Value& value, Color4B& out, std::string* why) {
    uint8_t bytes[4] = {0, 0, 0, 255};
    if (value.isString()) {
        // The alpha must be spelled out; "#ff8000" yields 3 and is refused rather than taken as
        // opaque.
        if (parseHexColor(value, bytes) != 4) return refuse(why, value, "is not \"#rrggbbaa\"");
    } else if (!bytesOf(value, bytes, 4, why)) {
        return false;
    }
    out = Color4B(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

bool toBlend(const Json::Value& value, BlendFunc& out, std::string* why) {
    if (value.isString()) {
        // Names are matched exactly, including case.
        const std::string name = value.asString();
        if (name == "premultiplied") {
            out = BlendFunc::premultiplied();
        } else if (name == "alpha") {
            out = BlendFunc::alphaNonPremultiplied();
        } else if (name == "additive") {
            out = BlendFunc::additive();
        } else if (name == "disabled") {
            out = BlendFunc::disabled();
        } else {
            return refuse(why, value, "is no blend name");
        }
        return true;
    }
    if (!arrayOf(value, 2, why)) return false;
    const Json::Value* e[2];
    elementsOf(value, e);
    int factors[2] = {0, 0};
    for (unsigned i = 0; i < 2; ++i) {
        const Json::Value& element = *e[i];
        // The position decides which factors are valid: element 0 is the source, element 1 the
        // destination. toInt comes first, so isBlendFactor sees only a converted value.
        if (!toInt(element, factors[i]) || !isBlendFactor(factors[i], i == 0)) {
            return refuseElement(
                why, i,
                describe(element) + (i == 0 ? " is no GL ES 2 source factor"
                                            : " is no GL ES 2 destination factor"));
        }
    }
    out = BlendFunc{static_cast<uint32_t>(factors[0]), static_cast<uint32_t>(factors[1])};
    return true;
}

// Takes plain numbers only; a percentage text is refused because there is no parent size to
// measure it against.
bool toRect(const Json::Value& value, Rect& out, std::string* why) {
    if (!arrayOf(value, 4, why)) return false;
    const Json::Value* e[4];
    elementsOf(value, e);
    float f[4];
    for (unsigned i = 0; i < 4; ++i) {
        if (!floatElement(*e[i], i, f[i], why)) return false;
    }
    out = Rect(f[0], f[1], f[2], f[3]);
    return true;
}

const char* typeName(const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue:
            return "null";
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
            return "a number";
        case Json::stringValue:
            return "a text";
        case Json::booleanValue:
            return "a bool";
        case Json::arrayValue:
            return "an array";
        case Json::objectValue:
            return "an object";
    }
    // Reached only if type() gives a value outside the cases above.
    return "a value";
}

std::string describe(const Json::Value& value) {
    constexpr size_t kLongest = 40;
    std::string text;
    switch (value.type()) {
        case Json::nullValue:
            text = "null";
            break;
        case Json::booleanValue:
            text = value.asBool() ? "true" : "false";
            break;
        case Json::intValue:
            text = std::to_string(value.asLargestInt());
            break;
        case Json::uintValue:
            text = std::to_string(value.asLargestUInt());
            break;
        case Json::realValue: {
            char buffer[32];
            // Nine significant digits tell any two floats apart, and the longest such text fits
            // the buffer.
            std::snprintf(buffer, sizeof(buffer), "%.9g", value.asDouble());
            text = buffer;
            break;
        }
        case Json::stringValue:
            text = "\"" + value.asString() + "\"";
            break;
        case Json::arrayValue: {
            text = "[";
            // Stops adding once the text is past the limit, so a huge array costs little: an array
            // of zeros stops after 14 elements, at 41 characters. Each nested element is already
            // cut to 40 by its own call.
            for (Json::ArrayIndex i = 0; i < value.size() && text.size() <= kLongest; ++i) {
                if (i) text += ", ";
                text += describe(value[i]);
            }
            text += "]";
            break;
        }
        case Json::objectValue:
            text = "an object";
            break;
    }
    // 37 characters plus the three dots make exactly 40, so the result never exceeds kLongest.
    if (text.size() > kLongest) text = text.substr(0, kLongest - 3) + "...";
    return text;
}

}  // namespace engine::scenevalue
