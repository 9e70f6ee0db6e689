// The host configuration: a JSON file and the desktop program's flags over the same fields.
// Every value is checked; a bad one is refused with a message naming the key or flag, and the
// configuration keeps its earlier values.
#include "host/desktop/DesktopHost.h"

#include "host/desktop/HostFiles.h"
#include "host/desktop/LocalTime.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace desktop_host {

namespace {

// Screens larger than any device's are typos.
constexpr int kMaxScreenSide = 16384;

// Returns false in every case, so a check can set its message and leave with one "return
// fail(...)". A null error is accepted and drops the message.
bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// A whole decimal integer within [low, high]; no sign tricks, no trailing text, no overflow.
bool parseInteger(const std::string& text, long long low, long long high, long long* out) {
    // strtoll skips leading blanks and reads an empty text as 0 with end at the text's end, so
    // both would pass the tests below if they were not refused here.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    // strtoll sets errno only when it fails; an ERANGE left over from an earlier call would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // "12x" leaves end at the "x", short of the text's end. The ERANGE test is needed besides the
    // range check: an overflowing number comes back as LLONG_MAX, which a caller with INT64_MAX as
    // its upper limit would accept.
    if (errno == ERANGE || end != text.c_str() + text.size()) return false;
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

// "http://host[:port][/path]" or https: the content addresses the host maps.
bool isHttpOrigin(const std::string& text) {
    for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::strlen(scheme);
        if (text.compare(0, n, scheme) == 0 && text.size() > n && text[n] != '/') {
            return std::none_of(text.begin(), text.end(), [](char ch) {
                // Refuses blanks, control characters and DEL anywhere in the address. The cast
                // matters where char is signed: bytes above 0x7f would be negative there and count
                // as control characters.
                return static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7f;
            });
        }
    }
    return false;
}

bool parseScreen(const std::string& text, int* width, int* height, std::string* error) {
    // Splits at the first "x": "2960x1440" gives "2960" and "1440". A second one ends up in the
    // height, so "1x2x3" fails on "2x3".
    const size_t x = text.find_first_of("xX");
    long long w = 0, h = 0;
    // The npos test has to come first: x + 1 would wrap to 0 and the height would be read from the
    // whole text. Width and height are written only after both sides have passed, so a bad text
    // leaves the earlier size as it was.
    if (x == std::string::npos || !parseInteger(text.substr(0, x), 1, kMaxScreenSide, &w) ||
        !parseInteger(text.substr(x + 1), 1, kMaxScreenSide, &h)) {
        return fail(error, "screen \"" + text + "\" is not WIDTHxHEIGHT with sides 1 to " +
                               std::to_string(kMaxScreenSide));
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// Takes the number as well as the word, because a configuration file may hold either: a JSON 2
// reaches this as "2" through scalarText and means the same as "wifi".
bool parseNetwork(const std::string& text, int* state, std::string* error) {
    if (text == "none" || text == "1") {
        *state = 1;
    } else if (text == "wifi" || text == "2") {
        *state = 2;
    } else if (text == "mobile" || text == "3") {
        *state = 3;
    } else {
        return fail(error, "network \"" + text + "\" is not none, wifi or mobile (1, 2, 3)");
    }
    return true;
}

bool parsePermissions(const std::string& text, HostConfig* c, std::string* error) {
    if (text == "grant") {
        c->permissionMode = PermissionMode::Grant;
        c->grantPermissions = true;
    } else if (text == "deny") {
        c->permissionMode = PermissionMode::Deny;
        c->grantPermissions = false;
    } else if (text == "ask") {
        // This mode leaves grantPermissions at its earlier value; the other two set it along with
        // the mode.
        c->permissionMode = PermissionMode::Ask;
    } else {
        return fail(error, "permissions \"" + text + "\" is not grant, deny or ask");
    }
    return true;
}

// Gives no message of its own, since the caller has to name the permission kind in it; mode is
// untouched when the text is none of the three.
bool parseMode(const std::string& text, PermissionMode* mode) {
    if (text == "grant") {
        *mode = PermissionMode::Grant;
    } else if (text == "deny") {
        *mode = PermissionMode::Deny;
    } else if (text == "ask") {
        *mode = PermissionMode::Ask;
    } else {
        return false;
    }
    return true;
}

// "camera=deny": one kind of the engine's permission requests.
bool parsePermissionKind(const std::string& kind, const std::string& mode, HostConfig* c,
                         std::string* error) {
    if (kind != "camera" && kind != "storage") {
        return fail(error, "permission kind \"" + kind + "\" is not camera or storage");
    }
    // Parsed into a local first, so a bad mode adds no entry to permissionKinds and leaves an
    // existing one alone.
    PermissionMode m = PermissionMode::Grant;
    if (!parseMode(mode, &m)) {
        return fail(error, "permission " + kind + " \"" + mode + "\" is not grant, deny or ask");
    }
    c->permissionKinds[kind] = m;
    return true;
}

bool parseCamera(const std::string& text, CameraMode* mode, std::string* error) {
    if (text == "auto") {
        *mode = CameraMode::Auto;
    } else if (text == "generated") {
        *mode = CameraMode::Generated;
    } else if (text == "webcam") {
        *mode = CameraMode::Webcam;
    } else if (text == "none") {
        *mode = CameraMode::None;
    } else {
        return fail(error, "camera \"" + text + "\" is not auto, generated, webcam or none");
    }
    return true;
}

// Seconds since 1970, or a fourteen-digit local time in the configured zone.
bool parseClockStart(const std::string& text, const std::string& zone, double* start,
                     std::string* error) {
    int64_t local = 0;
    long long seconds = 0;
    // The local time is tried first, on texts of exactly fourteen characters. One that
    // parseLocalTimeText refuses falls through to the integer test, where a number like
    // 20249999000000 lies far above 253402300799 and is refused instead of being taken for
    // seconds.
    if (text.size() == 14 && parseLocalTimeText(text, zone, &local)) {
        *start = static_cast<double>(local);
    } else if (parseInteger(text, 0, 253402300799LL, &seconds)) {
        *start = static_cast<double>(seconds);
    } else {
        return fail(error, "clock start \"" + text +
                               "\" is neither seconds since 1970 nor a YYYYMMDDhhmmss local time");
    }
    return true;
}

bool checkZone(const std::string& zone, std::string* error) {
    // Refused here, while the key or flag can still be named, so an unknown zone is not stored.
    if (!isKnownTimeZone(zone)) {
        return fail(error, "time zone \"" + zone + "\" is not in the system's zone database");
    }
    return true;
}

bool checkSettings(const std::string& text, std::string* compact, std::string* error) {
    Json::Value settings;
    std::string why;
    if (!parseJson(text, &settings, &why) || !settings.isObject()) {
        // A text that is valid JSON but not an object, such as "[1]", may come without a parser
        // message; the text itself is quoted then, so the error still shows what was wrong.
        return fail(error, "settings are not a JSON object: " + (why.empty() ? text : why));
    }
    *compact = compactJson(settings);
    return true;
}

// "com.pkg:scheme1,scheme2" (the schemes are optional).
bool parseInstalled(const std::string& text, InstalledApp* app, std::string* error) {
    // "com.pkg:a,b" gives the package "com.pkg" and the schemes "a" and "b". Without a colon,
    // substr(0, npos) takes the whole text as the package name.
    const size_t colon = text.find(':');
    app->packageName = text.substr(0, colon);
    app->urlSchemes.clear();
    if (colon != std::string::npos) {
        std::string rest = text.substr(colon + 1);
        size_t from = 0;
        // from may equal the size, after a trailing comma or for an empty rest; substr then gives
        // an empty piece, which is dropped, and the missing comma ends the loop. from cannot pass
        // the size, where substr would throw.
        while (from <= rest.size()) {
            const size_t comma = rest.find(',', from);
            // For the last piece comma is npos, and substr cuts the huge length to what is left.
            const std::string scheme = rest.substr(from, comma - from);
            if (!scheme.empty()) app->urlSchemes.push_back(scheme);
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    // One of the two is enough: ":game" is an app known by its scheme alone, while ":" and an
    // empty text are refused.
    if (app->packageName.empty() && app->urlSchemes.empty()) {
        return fail(error, "installed app \"" + text + "\" has no package name or url scheme");
    }
    return true;
}

// Drops empty pieces, so "en,,ko," gives "en" and "ko", and a text of commas alone gives an empty
// list, which the language flag takes as an error.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        const std::string item = text.substr(from, comma - from);
        if (!item.empty()) items.push_back(item);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return items;
}

// A path of the configuration file is taken from the file's folder.
std::string relativeTo(const std::string& base, const std::string& path) {
    // An empty path stays empty instead of turning into the base folder. An empty base, which the
    // flags pass, leaves a relative path to the working directory.
    if (path.empty() || path[0] == '/' || base.empty()) return path;
    return joinPath(base, path);
}

// The text form of a scalar member, for keys that take either a number or a text.
bool scalarText(const Json::Value& v, std::string* out) {
    // Numbers become text so that the file and the flags share one parser and its range checks.
    // Negative numbers take the asInt64 branch; an unsigned one above INT64_MAX is still printed
    // in full and then refused as an overflow by parseInteger. A number with a fraction, such as
    // 2.5, is not integral and is refused here.
    if (v.isString()) {
        *out = v.asString();
    } else if (v.isIntegral()) {
        *out = v.isUInt64() ? std::to_string(v.asUInt64()) : std::to_string(v.asInt64());
    } else {
        return false;
    }
    return true;
}

// Sets one field of c from one JSON value. It can fail with c already partly changed: {"camera":
// "deny", "storage": "x"} stores the camera mode before the storage mode is refused. Callers
// therefore pass a copy of the configuration and assign it back only on success.
bool applyKey(HostConfig& c, const std::string& key, const Json::Value& v, const std::string& base,
              std::string* error) {
    auto wrong = [&](const char* what) { return fail(error, "\"" + key + "\" must be " + what); };
    std::string text;
    if (key == "settings") {
        if (v.isObject()) {
            c.settingsJson = compactJson(v);
            return true;
        }
        if (!v.isString()) return wrong("a JSON object");
        // The text form is how the --settings flag arrives; both forms end as compact JSON of an
        // object.
        return checkSettings(v.asString(), &c.settingsJson, error);
    }
    if (key == "languages") {
        if (!v.isArray()) return wrong("a list of language tags");
        // Collected aside, so a bad tag late in the list leaves the earlier languages whole.
        std::vector<std::string> languages;
        for (const auto& item : v) {
            if (!item.isString() || item.asString().empty())
                return wrong("a list of language tags");
            languages.push_back(item.asString());
        }
        c.languages = languages;
        return true;
    }
    if (key == "screen") {
        if (v.isString()) return parseScreen(v.asString(), &c.screenWidth, &c.screenHeight, error);
        // isObject must be tested before the members are looked up, as JsonCpp allows a lookup by
        // name only on objects and null. A missing side reads as null, which is not an int.
        if (!v.isObject() || !v["width"].isInt() || !v["height"].isInt())
            return wrong("\"WIDTHxHEIGHT\" or {\"width\": W, \"height\": H}");
        // Goes back through the text form so that both spellings obey the same limits: a width of
        // -5 becomes "-5x1440" and fails the range check.
        return parseScreen(
            std::to_string(v["width"].asInt()) + "x" + std::to_string(v["height"].asInt()),
            &c.screenWidth, &c.screenHeight, error);
    }
    if (key == "network") {
        if (!scalarText(v, &text)) return wrong("none, wifi or mobile");
        return parseNetwork(text, &c.networkState, error);
    }
    if (key == "installedApps") {
        if (!v.isArray()) return wrong("a list of apps");
        // The list replaces the earlier one as a whole once every entry has passed, unlike
        // --installed, which adds to it.
        std::vector<InstalledApp> apps;
        for (const auto& item : v) {
            InstalledApp app;
            if (item.isString()) {
                if (!parseInstalled(item.asString(), &app, error)) return false;
            } else if (item.isObject()) {
                app.packageName = item.get("package", "").asString();
                // v is const, so a missing "urlSchemes" reads as null and the loop runs zero
                // times; the app then needs a package name.
                for (const auto& s : item["urlSchemes"]) {
                    if (!s.isString()) return wrong("a list of apps with text url schemes");
                    app.urlSchemes.push_back(s.asString());
                }
                if (app.packageName.empty() && app.urlSchemes.empty())
                    return wrong("a list of apps each with a package or url schemes");
            } else {
                return wrong("a list of apps");
            }
            apps.push_back(app);
        }
        c.installedApps = apps;
        return true;
    }
    if (key == "permissions") {
        if (!v.isString()) return wrong("grant, deny or ask");
        return parsePermissions(v.asString(), &c, error);
    }
    if (key == "permissionAnswer" || key == "permissionDeniedAnswer" || key == "country" ||
        key == "osVersion" || key == "appVersion") {
        if (!v.isString()) return wrong("a text");
        std::string& field = key == "permissionAnswer"         ? c.permissionAnswer
                             : key == "permissionDeniedAnswer" ? c.permissionDeniedAnswer
                             : key == "country"                ? c.country
                             : key == "osVersion"              ? c.osVersion
                                                               : c.appVersion;
        field = v.asString();
        return true;
    }
    if (key == "permission") {
        // {"camera": "deny", "storage": "ask"}
        if (!v.isObject()) return wrong("an object of kinds (camera, storage) and modes");
        for (const std::string& kind : v.getMemberNames()) {
            if (!v[kind].isString()) return wrong("an object of kinds and grant, deny or ask");
            if (!parsePermissionKind(kind, v[kind].asString(), &c, error)) return false;
        }
        return true;
    }
    if (key == "camera") {
        if (!v.isString()) return wrong("auto, generated, webcam or none");
        return parseCamera(v.asString(), &c.camera, error);
    }
    if (key == "cameraDevice") {
        if (!v.isString() || v.asString().empty()) return wrong("a device path");
        // Kept as given: unlike the folders below, a relative device path is not taken from the
        // configuration file's folder.
        c.cameraDevice = v.asString();
        return true;
    }
    if (key == "albumResult") {
        long long result = 0;
        if (!scalarText(v, &text) || !parseInteger(text, 0, 2, &result))
            return wrong("0 (registered), 1 (access denied) or 2 (failed)");
        c.albumResult = static_cast<int>(result);
        return true;
    }
    if (key == "writable" || key == "logs" || key == "album" || key == "catalogue" ||
        key == "content" || key == "downloads" || key == "outbox") {
        if (!v.isString()) return wrong("a folder");
        std::string& field = key == "writable"    ? c.writableDir
                             : key == "logs"      ? c.logDir
                             : key == "album"     ? c.albumDir
                             : key == "catalogue" ? c.catalogueDir
                             : key == "content"   ? c.contentDir
                             : key == "outbox"    ? c.outboxDir
                                                  : c.downloadDir;
        field = relativeTo(base, v.asString());
        return true;
    }
    if (key == "serveContent") {
        if (v.isBool()) {
            c.serveContent = v.asBool();
        } else if (v.isString() && (v.asString() == "true" || v.asString() == "false")) {
            // Flags deliver every value as a text, hence the two words beside the JSON booleans.
            // Other spellings such as "1" or "yes" are refused.
            c.serveContent = v.asString() == "true";
        } else {
            return wrong("true or false");
        }
        return true;
    }
    if (key == "contentOrigin" || key == "contentServer") {
        if (!v.isString() || !isHttpOrigin(v.asString()))
            return wrong("an http:// or https:// address with a host");
        std::string origin = v.asString();
        if (origin.back() != '/') origin += '/';
        (key == "contentOrigin" ? c.contentOrigin : c.contentServerUrl) = origin;
        return true;
    }
    if (key == "bandwidth" || key == "freeSpaceQuota") {
        long long bytes = 0;
        if (!scalarText(v, &text) || !parseInteger(text, 0, INT64_MAX, &bytes))
            return wrong("a whole number of bytes, 0 or more");
        (key == "bandwidth" ? c.bandwidth : c.freeSpaceQuota) = bytes;
        return true;
    }
    if (key == "downloadTimeout") {
        double seconds = 0.0;
        if (v.isNumeric()) {
            seconds = v.asDouble();
        } else if (v.isString()) {
            const std::string given = v.asString();
            char* end = nullptr;
            seconds = std::strtod(given.c_str(), &end);
            // Trailing text, as in "30s", is turned into -1 so that the one range test below
            // refuses it too.
            if (given.empty() || *end != '\0') seconds = -1.0;
        }
        // Written as a negated "inside the range" test so that NaN, which strtod accepts as a
        // text, fails as well: each comparison with it is false.
        if (!(seconds > 0.0 && seconds <= 3600.0)) return wrong("seconds above 0, at most 3600");
        c.downloadTimeout = seconds;
        return true;
    }
    if (key == "timeZone") {
        if (!v.isString()) return wrong("an IANA zone name");
        if (!checkZone(v.asString(), error)) return false;
        c.timeZone = v.asString();
        return true;
    }
    if (key == "patchSeconds") {
        long long seconds = 0;
        if (!scalarText(v, &text) || !parseInteger(text, 0, 3600, &seconds))
            return wrong("whole seconds from 0 to 3600");
        c.patchSeconds = static_cast<int>(seconds);
        return true;
    }
    if (key == "clockStart") {
        if (!scalarText(v, &text)) return wrong("seconds since 1970 or YYYYMMDDhhmmss");
        // A local time is converted at once with the zone set so far. On the command line
        // --time-zone must therefore come before --clock-start; a later zone does not move a start
        // already stored.
        return parseClockStart(text, c.timeZone, &c.clockStart, error);
    }
    // A misspelt key is an error rather than ignored, and in a file it refuses the other keys
    // along with it.
    return fail(error, "unknown key \"" + key + "\"");
}

// Keeps the slash: "conf/host.json" gives "conf/" and "/host.json" gives "/". A bare file name
// gives an empty folder, for which relativeTo leaves paths as they are.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool HostConfig::loadFile(const std::string& path, std::string* error) {
    std::string text;
    if (!readWholeFile(path, &text)) return fail(error, "cannot read " + path);
    Json::Value root;
    std::string why;
    if (!parseJson(text, &root, &why)) return fail(error, path + ": " + why);
    if (!root.isObject()) return fail(error, path + ": not a JSON object");
    // All keys are applied to this copy, so one bad key leaves the whole configuration as it was.
    // Keys the file does not name keep their present values.
    HostConfig next = *this;
    // The zone first: the clock start may be a local time in it.
    std::vector<std::string> keys = root.getMemberNames();
    // JsonCpp lists member names in sorted order, which would put "clockStart" before "timeZone".
    // Only the zone moves to the front; the others keep their order.
    std::stable_partition(keys.begin(), keys.end(),
                          [](const std::string& k) { return k == "timeZone"; });
    for (const std::string& key : keys) {
        std::string keyError;
        if (!applyKey(next, key, root[key], folderOf(path), &keyError)) {
            return fail(error, path + ": " + keyError);
        }
    }
    *this = next;
    return true;
}

// Handles the flag at argv[index] and returns how many arguments it used: 2 for a flag and its
// value, 0 when it is not a configuration flag, so the caller may try it elsewhere, and -1 with a
// message when the value is missing or bad. Flags take effect in the order they are applied, so a
// later one overrides an earlier one.
int HostConfig::applyFlag(int argc, char** argv, int index, std::string* error) {
    if (index < 0 || index >= argc || !argv[index]) return 0;
    const std::string flag = argv[index];
    struct Flag {
        const char* name;
        const char* key;
    };
    // Flags that set one configuration key from a text.
    static const Flag kFlags[] = {
        {"--writable", "writable"},
        {"--logs", "logs"},
        {"--album", "album"},
        {"--catalogue", "catalogue"},
        {"--screen", "screen"},
        {"--network", "network"},
        {"--permissions", "permissions"},
        {"--permission-answer", "permissionAnswer"},
        {"--time-zone", "timeZone"},
        {"--clock-start", "clockStart"},
        {"--patch-seconds", "patchSeconds"},
        {"--country", "country"},
        {"--os-version", "osVersion"},
        {"--app-version", "appVersion"},
        {"--settings", "settings"},
        {"--content", "content"},
        {"--serve-content", "serveContent"},
        {"--content-server", "contentServer"},
        {"--content-origin", "contentOrigin"},
        {"--bandwidth", "bandwidth"},
        {"--downloads", "downloads"},
        {"--free-space-quota", "freeSpaceQuota"},
        {"--download-timeout", "downloadTimeout"},
        {"--camera", "camera"},
        {"--camera-device", "cameraDevice"},
        {"--album-result", "albumResult"},
        {"--outbox", "outbox"},
    };
    // The five flags named here have no row in the table: they load a file, add to what is there,
    // or need their text split first, as applyKey accepts "languages" and "permission" only as a
    // JSON list and object.
    const bool known = flag == "--config" || flag == "--language" || flag == "--installed" ||
                       flag == "--setting" || flag == "--permission" ||
                       std::any_of(std::begin(kFlags), std::end(kFlags),
                                   [&](const Flag& f) { return flag == f.name; });
    // Decided before the value is looked for, so another part's flag at the end of the line is not
    // reported as lacking one.
    if (!known) return 0;
    if (index + 1 >= argc || !argv[index + 1]) {
        fail(error, flag + " needs a value");
        return -1;
    }
    const std::string value = argv[index + 1];
    std::string why;
    bool ok = true;
    if (flag == "--config") {
        // The file is laid over the present values: it overrides flags given before it for the
        // keys it names, and flags after it override the file.
        ok = loadFile(value, &why);
    } else if (flag == "--language") {
        // A comma list, preferred first; it replaces the configured languages.
        ok = !splitList(value).empty() || fail(&why, "no language in \"" + value + "\"");
        if (ok) languages = splitList(value);
    } else if (flag == "--installed") {
        InstalledApp app;
        ok = parseInstalled(value, &app, &why);
        // Adds to the apps already there, including those of a file loaded earlier.
        if (ok) installedApps.push_back(app);
    } else if (flag == "--permission") {
        // KIND=MODE for one kind of request; repeatable.
        const size_t eq = value.find('=');
        HostConfig next = *this;
        ok = eq != std::string::npos
                 ? parsePermissionKind(value.substr(0, eq), value.substr(eq + 1), &next, &why)
                 : fail(&why, "--permission \"" + value + "\" is not KIND=grant|deny|ask");
        if (ok) *this = next;
    } else if (flag == "--setting") {
        // KEY=VALUE sets one member of the settings object as a text.
        const size_t eq = value.find('=');
        Json::Value settings(Json::objectValue);
        std::string ignored;
        // Starts from the present settings so that the other members survive. Stored text that
        // does not parse counts as an empty object.
        if (!settingsJson.empty() && !parseJson(settingsJson, &settings, &ignored)) {
            settings = Json::Value(Json::objectValue);
        }
        // Split at the first "=", so "url=a=b" sets "url" to "a=b". An empty value is allowed, an
        // empty key is not.
        if (eq == std::string::npos || eq == 0) {
            ok = fail(&why, "--setting \"" + value + "\" is not KEY=VALUE");
        } else {
            // The value is stored as a JSON string whatever it looks like: "retries=3" gives "3",
            // not the number 3.
            settings[value.substr(0, eq)] = value.substr(eq + 1);
            settingsJson = compactJson(settings);
        }
    } else {
        for (const Flag& f : kFlags) {
            if (flag != f.name) continue;
            HostConfig next = *this;
            // The value goes in as a JSON string, which is why applyKey takes a text for each key
            // in the table: "--bandwidth 5000" arrives as "5000" and is parsed there. The empty
            // base leaves relative folders to the working directory.
            ok = applyKey(next, f.key, Json::Value(value), std::string(), &why);
            if (ok) *this = next;
        }
    }
    if (!ok) {
        // The flag's name goes in front of the parser's message, which speaks of the key or value
        // only.
        fail(error, flag + ": " + why);
        return -1;
    }
    return 2;
}

// Written by hand, apart from the table in applyFlag: a flag added or renamed there needs its line
// changed here too.
std::string HostConfig::flagsUsage() {
    return "  --config FILE            host configuration file (docs/desktop-host.md)\n"
           "  --writable DIR           writable folder: properties, device id, analytics\n"
           "  --logs DIR               where analytics.jsonl and host-calls.jsonl go\n"
           "  --album DIR              photo album folder\n"
           "  --catalogue DIR          the patcher's catalogue folder\n"
           "  --settings JSON          the environment settings object\n"
           "  --setting KEY=VALUE      one member of the settings (repeatable)\n"
           "  --language TAG[,TAG]     device languages, preferred first\n"
           "  --screen WxH             screen size in pixels, e.g. 2960x1440\n"
           "  --network STATE          none, wifi or mobile\n"
           "  --installed PKG[:SCHEME,...]  an installed app (repeatable)\n"
           "  --permissions MODE       grant, deny or ask\n"
           "  --permission KIND=MODE   camera or storage requests: grant, deny or ask\n"
           "  --permission-answer TEXT data of the check_permission answer\n"
           "  --clock-start T          seconds since 1970 or YYYYMMDDhhmmss local time\n"
           "  --patch-seconds N        how long a patch run takes on the host's clock\n"
           "  --time-zone ZONE         IANA zone of the local times, e.g. Asia/Seoul\n"
           "  --country CC, --os-version TEXT, --app-version TEXT\n"
           "  --content DIR            folder the content server serves\n"
           "  --serve-content BOOL     whether to start the content server (true, false)\n"
           "  --content-server URL     where content urls go when not serving\n"
           "  --content-origin URL     the fixed origin of content urls\n"
           "  --bandwidth BYTES        the content server's bytes per second (0: no limit)\n"
           "  --downloads DIR          download folder\n"
           "  --free-space-quota BYTES most bytes the download folder may hold (0: none)\n"
           "  --download-timeout S     seconds without data before a network error\n"
           "  --camera MODE            auto, generated, webcam or none\n"
           "  --camera-device PATH     the webcam (default /dev/video0)\n"
           "  --album-result N         what registering a photo reports: 0, 1 or 2\n"
           "  --outbox DIR             where shares are recorded\n";
}

}  // namespace desktop_host
