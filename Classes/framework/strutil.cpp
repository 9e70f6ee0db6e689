// The text helpers and the tokenizer behind split.
#include "Classes/framework/strutil.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <locale>
#include <sstream>

namespace strutil {

// The helpers here hand back a new string or value and leave their arguments alone; the one thing
// with a memory is Tokenizer, whose offset_ moves through its own copy of the text. split drives
// that tokenizer to its end and collects the tokens. The parseString specialisations share one
// stream reader, while the case helpers work on plain ASCII ranges and the trims on the C
// library's isspace.
const std::string Tokenizer::DEFAULT_DELIMITERS(" \t\n\r");

std::string format(const char* fmt, ...) {
    if (!fmt) return "";
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The first vsnprintf uses args up, so a second pass needs a copy taken beforehand.
    va_copy(copy, args);
    const int needed = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    std::string out;
    if (needed < 0) {
        // An encoding error in the pattern or its arguments: nothing sensible to return.
        out.clear();
    } else if (static_cast<size_t>(needed) < sizeof buffer) {
        // needed leaves out the closing zero: 1023 characters still fit the 1024-byte buffer, 1024
        // take the second pass.
        out.assign(buffer, static_cast<size_t>(needed));
    } else {
        // One extra byte for the zero that vsnprintf writes, cut off again below: 1500 characters
        // resize to 1501, then to 1500.
        out.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(&out[0], out.size(), fmt, copy);
        out.resize(static_cast<size_t>(needed));
    }
    va_end(copy);
    return out;
}

std::vector<std::string> split(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> out;
    Tokenizer tokenizer(text, delimiters);
    while (tokenizer.nextToken())
        out.push_back(tokenizer.getToken());
    return out;
}

namespace {
bool isSpace(char c) {
    // isspace is undefined for negative values other than EOF, and UTF-8 bytes above 0x7F are
    // negative where char is signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
}  // namespace

std::string trimLeft(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && isSpace(text[start]))
        ++start;
    // For a text of white space only, start equals the size, which substr accepts and answers with
    // the empty text.
    return text.substr(start);
}

std::string trimRight(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && isSpace(text[end - 1]))
        --end;
    return text.substr(0, end);
}

std::string trim(const std::string& text) {
    return trimRight(trimLeft(text));
}

std::string toLower(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        // A range test instead of std::tolower, so the C library's locale cannot change the
        // result.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string toUpper(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    return toLower(a) == toLower(b);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    // The size test must come first: the subtraction below is unsigned and would wrap for a suffix
    // longer than the text.
    return suffix.size() <= text.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string replaceAll(const std::string& text, const std::string& pattern,
                       const std::string& replacement) {
    // An empty pattern is found at every position, so the loop below would never end.
    if (pattern.empty()) return text;
    std::string out(text);
    size_t pos = 0;
    while ((pos = out.find(pattern, pos)) != std::string::npos) {
        out.replace(pos, pattern.size(), replacement);
        // Steps over the inserted text: "a" to "aa" in "aba" gives "aaba" with pos 2, then "aabaa"
        // with pos 5, and stops.
        pos += replacement.size();
    }
    return out;
}

std::string repeat(const std::string& text, int count) {
    std::string out;
    // Must precede the cast below, which would turn a negative count into a huge size.
    if (count <= 0) return out;
    out.reserve(text.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

std::string repeat(char c, int count) {
    return count <= 0 ? std::string() : std::string(static_cast<size_t>(count), c);
}

std::string toString(bool value) {
    return value ? "true" : "false";
}

std::string toString(int value) {
    return std::to_string(value);
}
std::string toString(long value) {
    return std::to_string(value);
}
std::string toString(long long value) {
    return std::to_string(value);
}
std::string toString(unsigned value) {
    return std::to_string(value);
}
std::string toString(unsigned long value) {
    return std::to_string(value);
}
std::string toString(unsigned long long value) {
    return std::to_string(value);
}

namespace {
template <class T>
T parseWithStream(const std::string& text) {
    std::istringstream in(text);
    // Numbers in data files use '.' whatever the user's locale.
    in.imbue(std::locale::classic());
    T value = 0;
    in >> value;
    // The stream's state is not looked at: "12px" gives 12, and an int too large for its type
    // gives the largest int.
    return value;
}
}  // namespace

template <>
int parseString<int>(const std::string& text) {
    return parseWithStream<int>(text);
}

template <>
float parseString<float>(const std::string& text) {
    return parseWithStream<float>(text);
}

template <>
double parseString<double>(const std::string& text) {
    return parseWithStream<double>(text);
}

Tokenizer::Tokenizer(const std::string& text) : text_(text), delimiters_(DEFAULT_DELIMITERS) {}

Tokenizer::Tokenizer(const std::string& text, const std::string& delimiters)
    : text_(text), delimiters_(delimiters) {}

bool Tokenizer::nextToken() {
    return nextToken(delimiters_);
}

bool Tokenizer::nextToken(const std::string& delimiters) {
    if (offset_ >= text_.size()) {
        offset_ = text_.size();
        return false;
    }
    const size_t start = text_.find_first_not_of(delimiters, offset_);
    if (start == std::string::npos) {
        // Only delimiters were left; moving to the end makes later calls fail at once, and token_
        // keeps its old value.
        offset_ = text_.size();
        return false;
    }
    const size_t end = text_.find_first_of(delimiters, start);
    if (end == std::string::npos) {
        token_ = text_.substr(start);
        offset_ = text_.size();
    } else {
        token_ = text_.substr(start, end - start);
        // The offset rests on the delimiter itself, which the next call skips only if its own set
        // holds it: on "k=v;x", nextToken("=") gives "k", then nextToken(";") gives "=v".
        offset_ = end;
    }
    return true;
}

}  // namespace strutil
