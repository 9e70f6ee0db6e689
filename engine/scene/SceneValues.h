// Conversions from the JSON values of scene files to engine values, with the type checks that
// keep a wrong value from throwing inside jsoncpp. Each answers false and leaves `out` alone
// when the value has the wrong shape; callers log and keep the default.
#pragma once

#include <json/value.h>

#include <string>

#include "engine/math/Geometry.h"

namespace engine::scenevalue {

// A finite number.
bool toFloat(const Json::Value& value, float& out);
// A whole number that fits an int (2.0 counts, 2.5 does not).
bool toInt(const Json::Value& value, int& out);
bool toBool(const Json::Value& value, bool& out);
bool toString(const Json::Value& value, std::string& out);
// An integer 0..255.
bool toByte(const Json::Value& value, uint8_t& out);

// A length: a number of points, or a text "<number>%" taken as that share of `reference`.
bool toLength(const Json::Value& value, float reference, float& out);
// [x, y] where each is a length against the parent's width and height.
bool toPoint(const Json::Value& value, const Size& parent, Vec2& out);
// [width, height], each a length against the parent's width and height; negative is refused.
bool toSize(const Json::Value& value, const Size& parent, Size& out);
// [x, y] plain numbers (anchor points, scale pairs).
bool toVec2(const Json::Value& value, Vec2& out);
// A number (both axes) or [sx, sy].
bool toScale(const Json::Value& value, Vec2& out);
// [r, g, b] of 0..255 or "#rrggbb".
bool toColor3(const Json::Value& value, Color3B& out);
// [r, g, b, a] of 0..255 or "#rrggbbaa".
bool toColor4(const Json::Value& value, Color4B& out);
// "premultiplied", "alpha", "additive", "disabled", or [src, dst] GL factors.
bool toBlend(const Json::Value& value, BlendFunc& out);
// [x, y, width, height] plain numbers.
bool toRect(const Json::Value& value, Rect& out);

// Short names of JSON types for log lines ("a number", "an array" ...).
const char* typeName(const Json::Value& value);

}  // namespace engine::scenevalue
