// Texts crossing to the host: null-safe text arguments and UTF-8 <-> UTF-16 conversion. Java
// strings are built from UTF-16 so any native text (emoji, NUL, stray bytes) is safe for the VM.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace bridge {

// A text argument of a host operation that callers may hand over as a C text: the string table
// answers none for a missing key, and a null C text must not crash the app on its way to a
// toast or a message box. Null travels as the empty text; text() logs it under the tag.
class TextArg {
public:
    TextArg(std::string text) : text_(std::move(text)) {}
    TextArg(const char* text) : text_(text ? text : ""), null_(!text) {}

    bool isNull() const { return null_; }
    // The text; when it was null, logs "<operation>: null <what> sent as empty text".
    const std::string& text(const char* tag, const char* operation, const char* what) const;

private:
    std::string text_;
    bool null_ = false;
};

// Decodes UTF-8 into UTF-16. Every maximal ill-formed subsequence (stray continuation byte,
// truncated sequence, overlong form, encoded surrogate, value above U+10FFFF) becomes one
// U+FFFD. NUL is an ordinary character.
std::u16string utf8ToUtf16(const std::string& text);

// Encodes UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(const char16_t* text, size_t length);
inline std::string utf16ToUtf8(const std::u16string& text) {
    return utf16ToUtf8(text.data(), text.size());
}

}  // namespace bridge
