// strutil and Tokenizer: delimiter sets, trimming, prefixes and suffixes, replacing, stream-like
// number parsing and formatting past the 1024-byte buffer.
#include "Classes/framework/strutil.h"

#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

// Each character of the delimiter string separates on its own, and runs of them, also at either
// end, produce no tokens: ",a,,b," gives just "a" and "b". With no delimiters the whole text is
// one token, while text made up of delimiters gives an empty list.
TEST(StrutilTest, SplitTreatsDelimitersAsASetAndDropsEmptyTokens) {
    struct Case {
        const char* text;
        const char* delimiters;
        Texts tokens;
    };
    const Case cases[] = {
        {"", ",", {}},
        {",,,", ",", {}},
        {",a,,b,", ",", {"a", "b"}},
        {"en-US", "-", {"en", "US"}},
        {"en", "-", {"en"}},
        {"a;b,c;;d", ";,", {"a", "b", "c", "d"}},
        // Not a separator string: "ab" splits at every a and every b.
        {"xaby", "ab", {"x", "y"}},
        {"  one\ttwo\r\nthree ", " \t\n\r", {"one", "two", "three"}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strutil::split(c.text, c.delimiters), c.tokens) << '"' << c.text << '"';
    }
}

// A token ends before its delimiter, which stays unread. After " play" the next call starts at
// "(", and since only ")" separates there, it returns "( 3 "; the call after that starts at ")"
// and returns ");". Delimiters passed to a call replace the tokenizer's own set, which is why the
// leading space of " play" survives.
TEST(StrutilTest, TokenizerStepsResetsAndTakesPerCallDelimiters) {
    strutil::Tokenizer tokens(" play( 3 ); tag(1)\n");
    ASSERT_TRUE(tokens.nextToken("("));
    EXPECT_EQ(tokens.getToken(), " play");
    ASSERT_TRUE(tokens.nextToken(")"));
    EXPECT_EQ(tokens.getToken(), "( 3 ");
    ASSERT_TRUE(tokens.nextToken());  // own delimiters: white space
    EXPECT_EQ(tokens.getToken(), ");");
    ASSERT_TRUE(tokens.nextToken());
    EXPECT_EQ(tokens.getToken(), "tag(1)");
    // At the end the old token stays.
    EXPECT_FALSE(tokens.nextToken());
    EXPECT_FALSE(tokens.nextToken());
    EXPECT_EQ(tokens.getToken(), "tag(1)");

    // Resetting rewinds the position but keeps the last token until the next step. With white
    // space as the delimiter the first token is now "play(", not " play".
    tokens.reset();
    EXPECT_EQ(tokens.getToken(), "tag(1)");
    ASSERT_TRUE(tokens.nextToken());
    EXPECT_EQ(tokens.getToken(), "play(");

    EXPECT_EQ(strutil::Tokenizer::DEFAULT_DELIMITERS, std::string(" \t\n\r"));
}

// Vertical tab and form feed are trimmed as well, although the Tokenizer's default delimiters
// leave them out. Inner spaces stay, and text of white space alone becomes empty from either side.
TEST(StrutilTest, TrimRemovesCLibraryWhiteSpace) {
    const std::pair<const char*, const char*> both[] = {
        {" \t \t", ""}, {"  a b  ", "a b"}, {"\v\f\r\nx\n", "x"}, {"", ""}, {"xy", "xy"}};
    for (const auto& c : both)
        EXPECT_EQ(strutil::trim(c.first), c.second) << '"' << c.first << '"';
    EXPECT_EQ(strutil::trimLeft("  a b  "), "a b  ");
    EXPECT_EQ(strutil::trimRight("  a b  "), "  a b");
    EXPECT_EQ(strutil::trimLeft(" \t"), "");
    EXPECT_EQ(strutil::trimRight(" \t"), "");
}

// Bytes of multi-byte UTF-8 characters must pass through unchanged, or the text would be
// corrupted; "Ä" and "é" therefore keep their case. The comparison folds letters but still needs
// equal lengths, so a trailing space makes a difference.
TEST(StrutilTest, CaseFoldingTouchesAsciiLettersOnly) {
    EXPECT_EQ(strutil::toLower("ZH-Hant 한국 ÄB"), "zh-hant 한국 Äb");
    EXPECT_EQ(strutil::toUpper("zh-tw é1"), "ZH-TW é1");
    EXPECT_TRUE(strutil::equalsIgnoreCase("ZH", "zh"));
    EXPECT_TRUE(strutil::equalsIgnoreCase("Success_All", "SUCCESS_ALL"));
    EXPECT_FALSE(strutil::equalsIgnoreCase("zh", "zh "));
}

// An empty part matches any text, including an empty one, and a part longer than the text matches
// neither end. The two matches may overlap, as "aa" does in "aaa".
TEST(StrutilTest, PrefixesAndSuffixes) {
    struct Case {
        const char* text;
        const char* part;
        bool starts;
        bool ends;
    };
    const Case cases[] = {
        {"abc", "", true, true},     {"", "", true, true},         {"ab", "abc", false, false},
        {"abcab", "ab", true, true}, {"xabc", "abc", false, true}, {"abcx", "abc", true, false},
        {"aaa", "aa", true, true},   {"", "a", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.part);
        EXPECT_EQ(strutil::startsWith(c.text, c.part), c.starts);
        EXPECT_EQ(strutil::endsWith(c.text, c.part), c.ends);
    }
}

// The search resumes behind the inserted text, so a replacement that contains the pattern cannot
// loop forever: "aaa" with "a" to "aa" ends at six characters. Likewise "xxxx" becomes "xx" and is
// not shortened again. An empty pattern leaves the text as it is.
TEST(StrutilTest, ReplaceAllContinuesAfterTheReplacement) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* result;
    };
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},        {"abc", "", "x", "abc"},
        {"a\\nb\\n", "\\n", "\n", "a\nb\n"}, {"xxxx", "xx", "x", "xx"},
        {"hello", "l", "", "heo"},           {"none", "z", "y", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strutil::replaceAll(c.text, c.pattern, c.replacement), c.result) << c.text;
    }
}

// Zero and negative counts both give an empty string, so a count must not be turned into an
// unsigned size before it is checked. Booleans become words, not the 1 or 0 a stream prints by
// default.
TEST(StrutilTest, RepeatAndToString) {
    EXPECT_EQ(strutil::repeat("ab", 3), "ababab");
    EXPECT_EQ(strutil::repeat("ab", 0), "");
    EXPECT_EQ(strutil::repeat("ab", -2), "");
    EXPECT_EQ(strutil::repeat('-', 4), "----");
    EXPECT_EQ(strutil::repeat('-', -1), "");
    EXPECT_EQ(strutil::toString(true), "true");
    EXPECT_EQ(strutil::toString(false), "false");
    EXPECT_EQ(strutil::toString(-42), "-42");
    EXPECT_EQ(strutil::toString(0), "0");
    EXPECT_EQ(strutil::toString(static_cast<size_t>(7)), "7");
}

// Leading white space is skipped, the longest numeric prefix is read and the rest is ignored, so
// "12.9" read as int stops at the dot and gives 12 without rounding. Text with no number at its
// start gives zero rather than an error.
TEST(StrutilTest, ParseStringReadsLikeAStream) {
    const std::pair<const char*, int> ints[] = {
        {"  12abc", 12}, {"abc", 0}, {"", 0}, {"-7", -7}, {"+3 4", 3}, {"12.9", 12}, {"\n\t5", 5}};
    for (const auto& c : ints)
        EXPECT_EQ(strutil::parseString<int>(c.first), c.second) << c.first;

    const std::pair<const char*, float> floats[] = {
        {"1.5", 1.5f}, {" 2.25xyz", 2.25f}, {"1e2", 100.f}, {"x1.5", 0.f}, {"-0.5", -0.5f}};
    for (const auto& c : floats)
        EXPECT_FLOAT_EQ(strutil::parseString<float>(c.first), c.second) << c.first;

    EXPECT_DOUBLE_EQ(strutil::parseString<double>("0.125 rest"), 0.125);
    EXPECT_DOUBLE_EQ(strutil::parseString<double>("."), 0.0);
}

TEST(StrutilTest, FormatGrowsPastItsBuffer) {
    EXPECT_EQ(strutil::format("draw_%d.txt", 7), "draw_7.txt");
    EXPECT_EQ(strutil::format("%s/%02d", "frame", 3), "frame/03");
    EXPECT_EQ(strutil::format("%s", ""), "");
    // The brackets add two characters, so the results are 1025, 1026, 1027 and 5002 long and none
    // fits the buffer. The size and the closing bracket together show that the tail was not cut
    // off.
    for (size_t length : {1023u, 1024u, 1025u, 5000u}) {
        const std::string big(length, 'x');
        const std::string out = strutil::format("[%s]", big.c_str());
        EXPECT_EQ(out.size(), length + 2);
        EXPECT_EQ(out.back(), ']');
    }
}

}  // namespace
