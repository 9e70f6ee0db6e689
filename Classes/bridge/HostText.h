// UTF-8 <-> UTF-16 conversion for texts crossing to the host. Java strings are built from
// UTF-16 so any native text (emoji, NUL, stray bytes) reaches the host without aborting the VM.
#pragma once

#include <cstddef>
#include <string>

namespace bridge {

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
