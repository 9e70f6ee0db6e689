// Numbers from text with range and overflow checks, for command-line flags and settings: the
// whole text must be the number, so "12abc", "1e999" or a width past int are refused, not cut.
#pragma once

#include <string_view>

namespace engine {

// A decimal integer (optional "-", no spaces) within [min, max].
bool parseInteger(std::string_view text, long long min, long long max, long long& out);
bool parseInteger(std::string_view text, int min, int max, int& out);

// A finite decimal number (optional "-", fraction and exponent) within [min, max].
bool parseNumber(std::string_view text, double min, double max, double& out);

// "WxH" (or "WXH"), each side an integer within [1, maxSide].
bool parseSizeText(std::string_view text, int maxSide, int& width, int& height);

}  // namespace engine
