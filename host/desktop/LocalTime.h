// The host's local-time texts: fourteen digits "YYYYMMDDhhmmss" in an IANA time zone, read and
// written with the C library's zone rules.
#pragma once

#include <cstdint>
#include <string>

namespace desktop_host {

// Whether the zone names a zone file of the system's database ("Asia/Seoul"); the empty name
// (the system's zone) is valid. The C library silently treats an unknown name as UTC, so names
// are checked before use.
bool isKnownTimeZone(const std::string& zone);

// The local time of t (seconds since 1970) in zone (empty: the system's zone).
std::string localTimeText(double t, const std::string& zone);
// Seconds since 1970 of a fourteen-digit local time; false for any other text.
bool parseLocalTimeText(const std::string& text, const std::string& zone, int64_t* t);
// Seconds east of UTC at t.
int32_t zoneOffsetSeconds(double t, const std::string& zone);

}  // namespace desktop_host
