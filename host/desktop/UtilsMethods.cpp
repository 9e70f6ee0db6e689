// MoxGameUtils and MoxGameWebLog on the desktop: one clock for every time answer, the
// configured device, and analytics appended to analytics.jsonl.
#include "engine/base/Log.h"
#include "host/desktop/HostFiles.h"
#include "host/desktop/HostState.h"
#include "host/desktop/LocalTime.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>

#ifndef NUMBAROO_APP_VERSION
// Used when the build does not define the version; a version in the host configuration goes before
// either.
#define NUMBAROO_APP_VERSION "0.0.0"
#endif

namespace desktop_host {

using bridge::HostValue;

namespace {

constexpr const char* kUtils = "MoxGameUtils";

// Gives the system name and kernel release, in the form "Linux 6.1.0", or just "Linux" when uname
// fails.
std::string osVersion() {
    struct utsname name;
    if (::uname(&name) != 0) return "Linux";
    return std::string(name.sysname) + " " + name.release;
}

// "en_US.UTF-8" -> "US", from the first locale variable that is set.
std::string systemCountry() {
    // This is the order in which POSIX lets these variables override each other. One that is set
    // but names no country does not end the search: LC_ALL=C with LANG=de_DE.UTF-8 gives "DE".
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (!value || !*value) continue;
        std::string locale(value);
        const size_t underscore = locale.find('_');
        // Two characters must follow the underscore, or the indexing below would run past the end.
        // "en_U" has length 4 where 5 is needed, so it is skipped.
        if (underscore == std::string::npos || locale.size() < underscore + 3) continue;
        std::string country = locale.substr(underscore + 1, 2);
        // Digits are refused, so a numeric region as in "es_419" is passed over. The casts are
        // needed because the ctype functions are undefined for negative char values.
        if (std::isalpha(static_cast<unsigned char>(country[0])) &&
            std::isalpha(static_cast<unsigned char>(country[1]))) {
            for (char& c : country)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return country;
        }
    }
    return "US";
}

HostValue text(std::string value) {
    return HostValue::ofText(std::move(value));
}

}  // namespace

// Configured values for version, system and country win; the built-in or system answer is used
// only where the setting is empty. Answers about the present moment start from s.now(), so they
// agree with each other.
void addUtilsMethods(MethodTable& t) {
    const std::string c = std::string(kUtils) + ".";
    t[c + "timeFrom1970"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        return HostValue::ofDouble(s.now());
    };
    t[c + "getNetworkState"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        return HostValue::ofInt(s.networkState);
    };
    t[c + "getUniqueDeviceId"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        return text(s.deviceId);
    };
    t[c + "getAppVersion"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        return text(s.config.appVersion.empty() ? NUMBAROO_APP_VERSION : s.config.appVersion);
    };
    t[c + "getOSVersion"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        return text(s.config.osVersion.empty() ? osVersion() : s.config.osVersion);
    };
    t[c + "getCountryCode"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        return text(s.config.country.empty() ? systemCountry() : s.config.country);
    };
    t[c + "getLocalTimeWithDelta"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        // The delta is in seconds and may be negative: 3600 answers the local time one hour from
        // now.
        return text(s.localText(s.now() + a[0].asInt()));
    };
    t[c + "convertTimeFrom1970Time"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        return text(s.localText(a[0].asDouble()));
    };
    t[c + "getTimeZoneOffsetInSec"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        // The offset is asked for the current moment, since a zone with daylight saving time has a
        // different one in summer and winter.
        return HostValue::ofInt(zoneOffsetSeconds(s.now(), s.config.timeZone));
    };
    // Counts from the first time to the second, so the result is negative when the second is
    // earlier. Both texts are read in the configured time zone.
    t[c + "getElapsedTimeInSec"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        int64_t from = 0, to = 0;
        // A text that does not parse gives 0, which the caller cannot tell from two equal times
        // except by the log.
        if (!parseLocalTimeText(a[0].text(), s.config.timeZone, &from) ||
            !parseLocalTimeText(a[1].text(), s.config.timeZone, &to)) {
            ENGINE_LOGW(kUtils, "getElapsedTimeInSec: \"%s\" or \"%s\" is no local time",
                        a[0].text().c_str(), a[1].text().c_str());
            return HostValue::ofInt(0);
        }
        const int64_t elapsed = to - from;
        // The difference is limited while still 64 bits wide, because a plain cast would change a
        // large span into an unrelated number. A span of 3000000000 seconds is answered as
        // 2147483647.
        return HostValue::ofInt(static_cast<int32_t>(elapsed > INT32_MAX   ? INT32_MAX
                                                     : elapsed < INT32_MIN ? INT32_MIN
                                                                           : elapsed));
    };
    // Works from the time given by the caller, not from the clock. A text that does not parse is
    // answered with an empty text.
    t[c + "getTimeWithDelta"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        int64_t at = 0;
        if (!parseLocalTimeText(a[0].text(), s.config.timeZone, &at)) {
            ENGINE_LOGW(kUtils, "getTimeWithDelta: \"%s\" is no local time", a[0].text().c_str());
            return text("");
        }
        // The sum is made in double, so a late time plus a large delta does not overflow 32 bits.
        return text(s.localText(static_cast<double>(at) + a[1].asInt()));
    };
    t[c + "terminateApp"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        // Only raises a flag and shows a notice; the handler returns to the app as usual, so code
        // after the call still runs.
        s.terminateRequested = true;
        s.showText("The app asked to be closed", false);
        return HostValue::none();
    };
    // No mail is sent: the first two arguments appear in a notice, and the app is told it
    // succeeded.
    t[c + "sendCSEmail"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        s.showText("E-mail to " + a[0].text() + ": " + a[1].text(), false);
        return HostValue::ofBool(true);
    };
    // The address is only shown in a notice; no browser is opened.
    t[c + "openWebPage"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        s.showText("Web page: " + a[0].text(), false);
        return HostValue::none();
    };
    t[c + "getIsTVMode"] = [](DesktopHost::State&, const bridge::HostArgs&) {
        return HostValue::ofBool(false);
    };
    t[c + "getDevice"] = [](DesktopHost::State&, const bridge::HostArgs&) {
        return text("desktop");
    };
}

// The two methods share s.pendingLogArgs: addLogArgs collects pairs, and the next sendLog takes
// whatever has been collected. The app must therefore add an event's arguments before sending it.
void addWebLogMethods(MethodTable& t) {
    t["MoxGameWebLog.addLogArgs"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        s.pendingLogArgs.emplace_back(a[0].text(), a[1].text());
        return HostValue::none();
    };
    t["MoxGameWebLog.sendLog"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        AnalyticsEvent event;
        event.time = s.now();
        event.event = a[0].text();
        // The new event's list is empty, so the swap hands over the pairs and also clears the
        // pending list; otherwise they would be sent again with the next event.
        event.params.swap(s.pendingLogArgs);
        Json::Value line(Json::objectValue);
        line["time"] = event.time;
        line["event"] = event.event;
        Json::Value params(Json::arrayValue);
        std::string described;
        // Pairs are written as an array of arrays, which keeps their order and any repeated key,
        // where a JSON object would hold one value per key. An argument level with value 3 becomes
        // ["level","3"] in the file and " level=3" in the log.
        for (const auto& [key, value] : event.params) {
            Json::Value pair(Json::arrayValue);
            pair.append(key);
            pair.append(value);
            params.append(pair);
            described += " " + key + "=" + value;
        }
        line["params"] = params;
        appendLine(s.analyticsPath, compactJson(line));
        ENGINE_LOGI("MoxGameWebLog", "event %s%s", event.event.c_str(), described.c_str());
        // The move comes last because the log line above still reads the event's name.
        s.analytics.push_back(std::move(event));
        return HostValue::none();
    };
}

}  // namespace desktop_host
