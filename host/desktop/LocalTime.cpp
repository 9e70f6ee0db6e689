// Local times in a chosen zone. The C library knows only the process's zone (TZ), so each
// conversion sets TZ under one lock and puts the previous value back before the lock is
// released; the change is visible to other threads' time calls only for that moment.
#include "host/desktop/LocalTime.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

namespace desktop_host {

namespace {

std::mutex& zoneMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

// TZ set to the zone for the life of the object (the caller holds zoneMutex).
class ZoneScope {
public:
    explicit ZoneScope(const std::string& zone) : active_(!zone.empty()) {
        if (!active_) return;
        if (const char* old = std::getenv("TZ")) previous_ = std::string(old);
        setenv("TZ", zone.c_str(), 1);
        tzset();
    }
    ~ZoneScope() {
        if (!active_) return;
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    bool active_;
    std::optional<std::string> previous_;
};

bool localTm(double t, const std::string& zone, std::tm* out) {
    if (!std::isfinite(t)) return false;
    const time_t seconds = static_cast<time_t>(std::floor(t));
    std::lock_guard<std::mutex> lock(zoneMutex());
    ZoneScope scope(zone);
    return localtime_r(&seconds, out) != nullptr;
}

}  // namespace

bool isKnownTimeZone(const std::string& zone) {
    if (zone.empty()) return true;
    // A relative path inside the database, nothing that climbs out of it.
    if (zone.front() == '/' || zone.find("..") != std::string::npos) return false;
    for (unsigned char c : zone) {
        if (!std::isalnum(c) && c != '/' && c != '_' && c != '-' && c != '+') return false;
    }
    const char* dir = std::getenv("TZDIR");
    const std::string path = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + zone;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string localTimeText(double t, const std::string& zone) {
    std::tm tm{};
    if (!localTm(t, zone, &tm)) return std::string();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

bool parseLocalTimeText(const std::string& text, const std::string& zone, int64_t* t) {
    if (text.size() != 14) return false;
    for (unsigned char c : text) {
        if (!std::isdigit(c)) return false;
    }
    auto field = [&](size_t at, size_t length) {
        return std::atoi(text.substr(at, length).c_str());
    };
    std::tm tm{};
    tm.tm_year = field(0, 4) - 1900;
    tm.tm_mon = field(4, 2) - 1;
    tm.tm_mday = field(6, 2);
    tm.tm_hour = field(8, 2);
    tm.tm_min = field(10, 2);
    tm.tm_sec = field(12, 2);
    tm.tm_isdst = -1;
    const int mon = tm.tm_mon, mday = tm.tm_mday, hour = tm.tm_hour, min = tm.tm_min;
    if (mon < 0 || mon > 11 || mday < 1 || mday > 31 || hour > 23 || min > 59 || tm.tm_sec > 59)
        return false;
    time_t seconds;
    {
        std::lock_guard<std::mutex> lock(zoneMutex());
        ZoneScope scope(zone);
        seconds = mktime(&tm);
    }
    // mktime normalises 31 February into March: such a text names no time.
    if (seconds == static_cast<time_t>(-1) || tm.tm_mon != mon || tm.tm_mday != mday) return false;
    *t = static_cast<int64_t>(seconds);
    return true;
}

int32_t zoneOffsetSeconds(double t, const std::string& zone) {
    std::tm tm{};
    if (!localTm(t, zone, &tm)) return 0;
    return static_cast<int32_t>(tm.tm_gmtoff);
}

}  // namespace desktop_host
