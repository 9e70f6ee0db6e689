// Escaping text for the markup our tools write (the sheet packer's property lists, the gallery's
// HTML page): one function, since both take the same four characters.
#pragma once

#include <string>

namespace tools {

// The text with &, <, > and " written as entities.
inline std::string escapeMarkup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace tools
