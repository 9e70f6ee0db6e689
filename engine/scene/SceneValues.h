// Conversions from the JSON values of scene files to engine values, with the type checks that
// keep a wrong value from throwing inside jsoncpp. Each answers false and leaves `out` alone
// when the value has the wrong shape; callers log and keep the default. Given `why`, a failure
// of the right kind of value with a wrong content (an element of a pair, a number out of range,
// an array of the wrong length) says what is wrong, naming the element and its value; `why`
// stays empty when the value is simply of another type.
#pragma once

#include <json/value.h>

#include <string>

#include "engine/math/Geometry.h"

namespace engine::scenevalue {

// A finite number.
bool toFloat(const Json::Value& value, float& out, std::string* why = nullptr);
// A whole number that fits an int (2.0 counts, 2.5 does not).
bool toInt(const Json::Value& value, int& out, std::string* why = nullptr);
bool toBool(const Json::Value& value, bool& out);
bool toString(const Json::Value& value, std::string& out);
// An integer 0..255.
bool toByte(const Json::Value& value, uint8_t& out, std::string* why = nullptr);

// A length: a number of points, or a text "<number>%" taken as that share of `reference`.
bool toLength(const Json::Value& value, float reference, float& out, std::string* why = nullptr);
// [x, y] where each is a length against the parent's width and height.
bool toPoint(const Json::Value& value, const Size& parent, Vec2& out, std::string* why = nullptr);
// [width, height], each a length against the parent's width and height; negative is refused.
bool toSize(const Json::Value& value, const Size& parent, Size& out, std::string* why = nullptr);
// [x, y] plain numbers (anchor points, scale pairs).
bool toVec2(const Json::Value& value, Vec2& out, std::string* why = nullptr);
// A number (both axes) or [sx, sy].
bool toScale(const Json::Value& value, Vec2& out, std::string* why = nullptr);
// [r, g, b] of 0..255 or "#rrggbb".
bool toColor3(const Json::Value& value, Color3B& out, std::string* why = nullptr);
// [r, g, b, a] of 0..255 or "#rrggbbaa".
bool toColor4(const Json::Value& value, Color4B& out, std::string* why = nullptr);
// "premultiplied", "alpha", "additive", "disabled", or [src, dst] GL factors.
bool toBlend(const Json::Value& value, BlendFunc& out, std::string* why = nullptr);
// [x, y, width, height] plain numbers.
bool toRect(const Json::Value& value, Rect& out, std::string* why = nullptr);

// Short names of JSON types for log lines ("a number", "an array" ...).
const char* typeName(const Json::Value& value);
// The value as it would be written, shortened for log lines: "\"1e30%\"", 1e+308, [1,2].
std::string describe(const Json::Value& value);

}  // namespace engine::scenevalue
