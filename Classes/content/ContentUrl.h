// Which content addresses the app hands on: the host turns a pack's url into a file of its own
// download folder, so a url must not be able to name a place outside it.
#pragma once

#include <string>

namespace content {

// False for an empty url, text that is not well-formed UTF-8, control characters, backslashes, and
// "." or ".." path segments (also percent-encoded ones, and encoded slashes that would form them).
bool isSafeContentUrl(const std::string& url);

}  // namespace content
