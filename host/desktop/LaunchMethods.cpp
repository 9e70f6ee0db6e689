// MoxGameAppLaunch and MoxGameLocalPush on the desktop: the configured installed apps, notices
// for what would leave the app, and notifications that fire when the host clock passes them.
#include "engine/base/Log.h"
#include "host/desktop/HostState.h"
#include "host/desktop/LocalTime.h"

#include <cctype>

namespace desktop_host {

using bridge::HostValue;

namespace {

// "kidsapp://open?x=1" and "KidsApp" both give "kidsapp".
std::string schemeOf(const std::string& url) {
    // Without a colon, find gives npos and substr keeps the whole text, so a bare scheme passes
    // through. An empty text, or one that starts with a colon, gives an empty scheme.
    std::string scheme = url.substr(0, url.find(':'));
    // tolower is defined only for unsigned char values and EOF, hence the cast for bytes above
    // 127.
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// A package name match anywhere in the list wins over a scheme match; the URL counts only when no
// package name fits. The result points into s.config.installedApps, so it holds only while that
// list is unchanged.
const InstalledApp* findApp(const DesktopHost::State& s, const std::string& packageName,
                            const std::string& url) {
    for (const auto& app : s.config.installedApps) {
        if (!packageName.empty() && app.packageName == packageName) return &app;
    }
    const std::string scheme = schemeOf(url);
    // Without this stop, an empty URL would match an app whose configured scheme is also empty.
    if (scheme.empty()) return nullptr;
    for (const auto& app : s.config.installedApps) {
        for (const auto& own : app.urlSchemes) {
            if (schemeOf(own) == scheme) return &app;
        }
    }
    return nullptr;
}

// The fixed width matters as much as the digits: fireDueLocalPushes compares these texts as
// strings, which follows time order only when both have the same length.
bool isFourteenDigits(const std::string& text) {
    if (text.size() != 14) return false;
    for (unsigned char c : text) {
        if (!std::isdigit(c)) return false;
    }
    return true;
}

}  // namespace

void addAppLaunchMethods(MethodTable& t) {
    t["MoxGameAppLaunch.isInstalled"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        return HostValue::ofBool(findApp(s, a[0].text(), a[1].text()) != nullptr);
    };
    t["MoxGameAppLaunch.getProperPkgName"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        const InstalledApp* app = findApp(s, a[0].text(), a[1].text());
        return HostValue::ofText(app ? app->packageName : std::string());
    };
    // Starts no process: the notice stands in for the other app, and the result tells the caller
    // whether findApp knew it.
    t["MoxGameAppLaunch.runApp"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        const InstalledApp* app = findApp(s, a[0].text(), a[1].text());
        if (!app) {
            // The notice names the package, or the URL when the package name is empty.
            s.showText("Not installed: " + (a[0].text().empty() ? a[1].text() : a[0].text()),
                       false);
            return HostValue::ofBool(false);
        }
        s.showText("Opening " + app->packageName, false);
        return HostValue::ofBool(true);
    };
    t["MoxGameAppLaunch.installApp"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        s.showText("Store page of " + a[1].text() + " in " +
                       (a[0].text().empty() ? std::string("the store") : a[0].text()),
                   false);
        return HostValue::ofBool(true);
    };
}

void addLocalPushMethods(MethodTable& t) {
    t["MoxGameLocalPush.addLocalPush"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        LocalPush push;
        push.key = a[0].text();
        push.fireTime = a[1].text();
        push.message = a[2].text();
        push.number = a[3].asInt();
        push.extra = a[4].text();
        // Checked before setPush, so a malformed time is logged and dropped here and does not
        // reach the stored notifications through this method.
        if (!isFourteenDigits(push.fireTime)) {
            ENGINE_LOGW("MoxGameLocalPush", "notification %s: \"%s\" is no local time, not kept",
                        push.key.c_str(), push.fireTime.c_str());
            return HostValue::none();
        }
        s.properties->setPush(push);
        return HostValue::none();
    };
    t["MoxGameLocalPush.removeAllLocalPushes"] = [](DesktopHost::State& s,
                                                    const bridge::HostArgs&) {
        s.properties->removeAllPushes();
        return HostValue::none();
    };
    t["MoxGameLocalPush.removeLocalPush"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        s.properties->removePush(a[0].text());
        return HostValue::none();
    };
}

// Reports each stored notification whose time has come, including those that fell due while nobody
// called this.
void fireDueLocalPushes(DesktopHost::State& s) {
    if (s.properties->pushes().empty()) return;
    const std::string now = s.localText(s.now());
    // Due entries are copied out first, because removePush in the second loop changes the
    // collection that this loop walks.
    std::vector<LocalPush> due;
    for (const auto& [key, push] : s.properties->pushes()) {
        // Plain text order is time order here, since the most significant digits come first: a
        // time ending in 085959 sorts before one ending in 090000 on the same day. An equal time
        // is already due.
        if (push.fireTime <= now) due.push_back(push);
    }
    for (const auto& push : due) {
        // Removed before it is reported, so the next call does not find the same notification
        // again.
        s.properties->removePush(push.key);
        s.record("callback", "MoxGameLocalPush", "notification",
                 {HostValue::ofText(push.key), HostValue::ofText(push.fireTime),
                  HostValue::ofText(push.message)},
                 HostValue::none());
        s.showText("Notification: " + push.message, false);
    }
}

}  // namespace desktop_host
