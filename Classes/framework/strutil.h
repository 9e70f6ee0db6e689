// Text helpers on byte strings (UTF-8 handled byte by byte) used all over the app: printf-style
// formatting, splitting on delimiter sets, trimming, case folding, replacing and conversions.
#pragma once

#include <string>
#include <vector>

namespace strutil {

// printf-style formatting. Long output grows the buffer instead of being cut, because callers
// build file names and log bodies where a cut text is a wrong text.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The tokens between runs of delimiter characters, in order; empty tokens never appear.
// Each character of `delimiters` is one delimiter: ";," separates at every ';' and every ','.
std::vector<std::string> split(const std::string& text, const std::string& delimiters);

// White space as the C library's isspace sees it (space, \t, \n, \v, \f, \r).
std::string trim(const std::string& text);
std::string trimLeft(const std::string& text);
std::string trimRight(const std::string& text);

// ASCII letters only; other bytes are unchanged.
std::string toLower(const std::string& text);
std::string toUpper(const std::string& text);
bool equalsIgnoreCase(const std::string& a, const std::string& b);

// An empty prefix or suffix always matches.
bool startsWith(const std::string& text, const std::string& prefix);
bool endsWith(const std::string& text, const std::string& suffix);

// Replaces every occurrence, continuing after each inserted replacement, so a replacement that
// contains the pattern is not replaced again. An empty pattern changes nothing.
std::string replaceAll(const std::string& text, const std::string& pattern,
                       const std::string& replacement);

// count ≤ 0 gives the empty text.
std::string repeat(const std::string& text, int count);
std::string repeat(char c, int count);

std::string toString(bool value);
std::string toString(int value);
// Wider integers too, so a size or a count never picks the bool overload by accident.
std::string toString(long value);
std::string toString(long long value);
std::string toString(unsigned value);
std::string toString(unsigned long value);
std::string toString(unsigned long long value);

// Reads one value as an input stream does: leading white space skipped, the longest valid
// prefix read, the rest ignored; 0 when no value can be read.
template <class T>
T parseString(const std::string& text);
template <>
int parseString<int>(const std::string& text);
template <>
float parseString<float>(const std::string& text);
template <>
double parseString<double>(const std::string& text);

// Walks one text and yields its tokens one after another.
class Tokenizer {
public:
    // Space, horizontal tab, line feed, carriage return.
    static const std::string DEFAULT_DELIMITERS;

    explicit Tokenizer(const std::string& text);
    Tokenizer(const std::string& text, const std::string& delimiters);

    // Advances to the next token; false (keeping the old token) when none is left.
    bool nextToken();
    bool nextToken(const std::string& delimiters);
    std::string getToken() const { return token_; }
    // Back to the start; the current token stays until the next nextToken.
    void reset() { offset_ = 0; }

private:
    size_t offset_ = 0;
    const std::string text_;
    std::string token_;
    std::string delimiters_;
};

}  // namespace strutil
