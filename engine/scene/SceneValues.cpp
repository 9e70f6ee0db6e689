// Conversions from scene-file JSON values to engine values. Every accessor of Json::Value used
// here is guarded by a type test first, since jsoncpp throws on a mismatch.
#include "engine/scene/SceneValues.h"

#include "engine/renderer/GL.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace engine::scenevalue {

namespace {

bool isNumber(const Json::Value& v) {
    return v.isNumeric() && !v.isBool();
}

bool pairOf(const Json::Value& value, const Json::Value*& first, const Json::Value*& second) {
    if (!value.isArray() || value.size() != 2) return false;
    first = &value[0u];
    second = &value[1u];
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#rrggbb" or "#rrggbbaa" into up to four bytes; answers how many were read (0 on a bad text).
int parseHexColor(const std::string& text, uint8_t bytes[4]) {
    if (text.size() != 7 && text.size() != 9) return 0;
    if (text[0] != '#') return 0;
    int count = static_cast<int>(text.size() - 1) / 2;
    for (int i = 0; i < count; ++i) {
        int hi = hexDigit(text[1 + 2 * i]);
        int lo = hexDigit(text[2 + 2 * i]);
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
        case GL_SRC_ALPHA_SATURATE:
            return source;
        default:
            return false;
    }
}

bool bytesOf(const Json::Value& value, uint8_t* bytes, unsigned count) {
    if (!value.isArray() || value.size() != count) return false;
    for (unsigned i = 0; i < count; ++i) {
        if (!toByte(value[i], bytes[i])) return false;
    }
    return true;
}

}  // namespace

bool toFloat(const Json::Value& value, float& out) {
    if (!isNumber(value)) return false;
    double d = value.asDouble();
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

bool toInt(const Json::Value& value, int& out) {
    if (!isNumber(value)) return false;
    if (value.isInt()) {
        out = value.asInt();
        return true;
    }
    // Big unsigned and 64-bit values are not ints; doubles count only when whole.
    if (value.isIntegral()) return false;
    double d = value.asDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max()) {
        return false;
    }
    out = static_cast<int>(d);
    return true;
}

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

bool toByte(const Json::Value& value, uint8_t& out) {
    int i = 0;
    if (!toInt(value, i) || i < 0 || i > 255) return false;
    out = static_cast<uint8_t>(i);
    return true;
}

bool toLength(const Json::Value& value, float reference, float& out) {
    if (isNumber(value)) return toFloat(value, out);
    if (!value.isString()) return false;
    std::string text = value.asString();
    if (text.size() < 2 || text.back() != '%') return false;
    text.pop_back();
    const char* begin = text.c_str();
    char* end = nullptr;
    double percent = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || !std::isfinite(percent)) return false;
    // In double, so "10%" of 400 is exactly 40.
    double result = percent * static_cast<double>(reference) / 100.0;
    if (!std::isfinite(result) || std::fabs(result) > std::numeric_limits<float>::max()) {
        return false;
    }
    out = static_cast<float>(result);
    return true;
}

bool toPoint(const Json::Value& value, const Size& parent, Vec2& out) {
    const Json::Value* x = nullptr;
    const Json::Value* y = nullptr;
    Vec2 p;
    if (!pairOf(value, x, y) || !toLength(*x, parent.width, p.x) ||
        !toLength(*y, parent.height, p.y)) {
        return false;
    }
    out = p;
    return true;
}

bool toSize(const Json::Value& value, const Size& parent, Size& out) {
    const Json::Value* w = nullptr;
    const Json::Value* h = nullptr;
    Size s;
    if (!pairOf(value, w, h) || !toLength(*w, parent.width, s.width) ||
        !toLength(*h, parent.height, s.height) || s.width < 0.f || s.height < 0.f) {
        return false;
    }
    out = s;
    return true;
}

bool toVec2(const Json::Value& value, Vec2& out) {
    const Json::Value* x = nullptr;
    const Json::Value* y = nullptr;
    Vec2 p;
    if (!pairOf(value, x, y) || !toFloat(*x, p.x) || !toFloat(*y, p.y)) return false;
    out = p;
    return true;
}

bool toScale(const Json::Value& value, Vec2& out) {
    float s = 0.f;
    if (toFloat(value, s)) {
        out = Vec2(s, s);
        return true;
    }
    return toVec2(value, out);
}

bool toColor3(const Json::Value& value, Color3B& out) {
    uint8_t bytes[4] = {0, 0, 0, 255};
    if (value.isString()) {
        if (parseHexColor(value.asString(), bytes) != 3) return false;
    } else if (!bytesOf(value, bytes, 3)) {
        return false;
    }
    out = Color3B(bytes[0], bytes[1], bytes[2]);
    return true;
}

bool toColor4(const Json::Value& value, Color4B& out) {
    uint8_t bytes[4] = {0, 0, 0, 255};
    if (value.isString()) {
        if (parseHexColor(value.asString(), bytes) != 4) return false;
    } else if (!bytesOf(value, bytes, 4)) {
        return false;
    }
    out = Color4B(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

bool toBlend(const Json::Value& value, BlendFunc& out) {
    if (value.isString()) {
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
            return false;
        }
        return true;
    }
    const Json::Value* src = nullptr;
    const Json::Value* dst = nullptr;
    int s = 0;
    int d = 0;
    if (!pairOf(value, src, dst) || !toInt(*src, s) || !toInt(*dst, d) || !isBlendFactor(s, true) ||
        !isBlendFactor(d, false)) {
        return false;
    }
    out = BlendFunc{static_cast<uint32_t>(s), static_cast<uint32_t>(d)};
    return true;
}

bool toRect(const Json::Value& value, Rect& out) {
    if (!value.isArray() || value.size() != 4) return false;
    float f[4];
    for (unsigned i = 0; i < 4; ++i) {
        if (!toFloat(value[i], f[i])) return false;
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
    return "a value";
}

}  // namespace engine::scenevalue
