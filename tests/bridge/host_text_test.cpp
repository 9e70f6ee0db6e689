// Text conversion for the host: UTF-8 with stray bytes decodes to UTF-16 with replacement
// characters, and UTF-16 with unpaired surrogates encodes back to valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "Classes/bridge/HostText.h"

namespace {

using bridge::utf16ToUtf8;
using bridge::utf8ToUtf16;

// An incomplete but well-begun sequence counts as one part, so E4 B8 before z gives one
// replacement and z survives. Where the second byte cannot follow the first, as in E0 80 AF, each
// byte is replaced separately.
TEST(HostText, Utf8DecodesToUtf16WithOneReplacementPerIllFormedPart) {
    const struct {
        const char* label;
        // Rows with a zero byte pass an explicit length, since building from the bare literal
        // would stop at the zero.
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"ascii", "abc", u"abc"},
        {"nul inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"two and three bytes", "\xC3\xA9\xE4\xB8\xAD", u"\u00E9\u4E2D"},
        {"emoji is a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"stray continuation", "a\x80z", u"a\xFFFDz"},
        {"invalid lead bytes", "\xC0\xC1\xF5\xFF", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"overlong three-byte form", "\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"truncated sequence then ascii", "\xE4\xB8z", u"\xFFFDz"},
        {"truncated at the end", "a\xF0\x9F\x98", u"a\xFFFD"},
        {"largest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.label;
    }
}

TEST(HostText, Utf16EncodesToUtf8AndUnpairedSurrogatesBecomeReplacements) {
    const struct {
        const char* label;
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"nul", std::u16string(u"x\0y", 3), std::string("x\0y", 3)},
        {"lone high", u"a\xD800z", "a\xEF\xBF\xBDz"},
        {"lone low", u"\xDC00", "\xEF\xBF\xBD"},
        {"high at the end", u"\xD83D", "\xEF\xBF\xBD"},
        {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"bmp", u"\u00E9\u4E2D", "\xC3\xA9\xE4\xB8\xAD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8) << c.label;
    }
}

TEST(HostText, ValidTextRoundTrips) {
    // The 11 counts eight letters, a space, the zero byte and a space, so the zero stays in the
    // text that must come back unchanged.
    const std::string text = std::string("Numbaroo \0 ", 11) + "\xE2\x9C\x93 \xF0\x9F\x8E\x89";
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(text)), text);
}

}  // namespace
