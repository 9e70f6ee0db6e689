// The audit reads the host's call log in order. A gate is not a host call, but its answer is:
// the gate's success sends its analytics event in the same callback that opens the way out, so
// both carry the same host time, and a way out is gated when a success of its kind shares its
// frame (or, for the more-apps screen's "once per scene", came earlier on the same visit).
#include "tools/sim/KidSafety.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace sim {
namespace {

// One parsed line of the call log. auditHostCalls makes sure args is an array, and text() gives an
// empty string for an argument that is absent or not a string, so callers can ask for any index
// without checking first.
struct Record {
    int line = 0;
    double time = 0.0;
    std::string direction;
    std::string cls;
    std::string method;
    Json::Value args;
    std::string text(Json::ArrayIndex i) const {
        return i < args.size() && args[i].isString() ? args[i].asString() : std::string();
    }
};

// One analytics event, put together from the addLogArgs calls before a sendLog. Line and time are
// those of the sendLog, which is what the frame comparison relies on. param() returns the first
// value under a key, or an empty string.
struct Event {
    int line = 0;
    double time = 0.0;
    std::string name;
    std::vector<std::pair<std::string, std::string>> params;
    std::string param(const std::string& key) const {
        for (const auto& p : params) {
            if (p.first == key) return p.second;
        }
        return {};
    }
};

std::string lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The length test comes first, since the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Times are doubles read from JSON, so they are compared with a tolerance of a millionth of a
// second, far below the distance between two real frames.
bool sameFrame(double a, double b) {
    return std::fabs(a - b) < 1e-6;
}

std::string seconds(double t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", t);
    return text;
}

bool parseJson(const std::string& text, Json::Value* out, std::string* error) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), out, error);
}

// On failure the error names the path, with the parser's reason when there is one. A file that
// cannot be opened and a document whose root is not an object both fail without such a reason.
bool readJsonFile(const std::string& path, Json::Value* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    if (!in || !parseJson(text.str(), out, &why) || !out->isObject()) {
        *error = path + ": not a readable JSON object" + (why.empty() ? "" : ": " + why);
        return false;
    }
    return true;
}

// Which gate a success event answers.
std::string gateKind(const Event& e) {
    // The more-apps gate uses one event name for all its outcomes and tells them apart by
    // "result"; the other gates put both kind and success in the name, so "share_kidslock_succ"
    // gives "share". An empty result means the event is no passed gate. "any" is a success without
    // a known prefix, which gatedNow accepts for every kind.
    if (e.name == "ccma_lock_result") return e.param("result") == "succ" ? "moreapps" : "";
    if (!endsWith(e.name, "_kidslock_succ")) return "";
    if (e.name.rfind("review", 0) == 0) return "review";
    if (e.name.rfind("share", 0) == 0) return "share";
    if (e.name.rfind("setting_", 0) == 0) return "social";
    return "any";
}

bool looksLikePicturePath(const std::string& value) {
    // Both the slash and the extension are needed: "/a/Cat.PNG" counts, a bare "cat.png" does not.
    const std::string v = lower(value);
    return v.find('/') != std::string::npos &&
           (endsWith(v, ".png") || endsWith(v, ".jpg") || endsWith(v, ".jpeg"));
}

bool insideFolder(const std::string& path, const std::string& folder) {
    // Trailing slashes are dropped so that "/data/app/" and "/data/app" mean the same. The
    // character after the folder must be a slash, which keeps "/data/apple/x.jpg" out of
    // "/data/app", and the folder itself is not inside. The test is purely textual, so callers
    // look for "/../" before using it.
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return path.size() > base.size() + 1 && path.compare(0, base.size(), base) == 0 &&
           path[base.size()] == '/';
}

}  // namespace

// Absent keys keep the app's default, which asks for the gate.
static void applyCatalogueLocks(const Json::Value& doc, SafetySettings* settings) {
    // A key may carry a variant after a hyphen, and all variants count towards the part before it.
    // With "lock_share" false and "lock_share-ko" true, "lock_share" is in both sets and sharing
    // is locked: one true variant is enough. A key that is present but never "true" is unlocked.
    std::set<std::string> seen;
    std::set<std::string> locked;
    for (const Json::Value& entry : doc["config"]) {
        if (!entry.isObject() || !entry["k"].isString()) continue;
        const std::string key = lower(entry["k"].asString());
        const std::string base = key.substr(0, key.find('-'));
        seen.insert(base);
        if (entry["v"].isString() && lower(entry["v"].asString()) == "true") locked.insert(base);
    }
    auto lockedKey = [&](const char* key) { return !seen.count(key) || locked.count(key) > 0; };
    settings->lockReview = lockedKey("lock_review");
    settings->lockSocial = lockedKey("lock_facebook");
    settings->lockShare = lockedKey("lock_share");
}

// When the file cannot be read, the settings stay as they were.
bool readCatalogueLocks(const std::string& path, SafetySettings* settings, std::string* error) {
    Json::Value doc;
    if (!readJsonFile(path, &doc, error)) return false;
    applyCatalogueLocks(doc, settings);
    return true;
}

namespace {

// Runs from loosest to strictest, and the index is the rank that lockRank returns and
// moreAppsLockOf compares. A new value has to be placed by strictness, and auditHostCalls, which
// tests these strings by name, has to learn it too.
const std::vector<std::string>& lockOrder() {
    static const std::vector<std::string> order{"none", "install_only", "once_per_scene",
                                                "everytime"};
    return order;
}

// A value the app does not know gates nothing there; it counts as the strictest here, so a
// typo in the data is seen.
size_t lockRank(const std::string& value) {
    const auto& order = lockOrder();
    const auto at = std::find(order.begin(), order.end(), lower(value));
    return at == order.end() ? order.size() - 1 : size_t(at - order.begin());
}

// Unknown is kept apart from No so that moreAppsLockOf can count an entry that might apply.
enum class Holds { Yes, No, Unknown };

std::string trimmed(const std::string& text) {
    const size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
}

// The data's condition lists: "all", "-x", "+x" and plain "x" applied left to right.
bool listAdmits(const std::string& value, const std::string& list) {
    // Order matters. For "KR", the list "all,-kr" adds kr and then removes it, so it is refused,
    // while "-kr,all" admits it. "-kr" alone admits nobody, since the set starts empty. "all"
    // inserts just the wanted value because no other is looked up.
    const std::string wanted = trimmed(lower(value));
    std::set<std::string> admitted;
    std::istringstream pieces(lower(list));
    std::string piece;
    while (std::getline(pieces, piece, ',')) {
        piece = trimmed(piece);
        if (piece.empty()) continue;
        if (piece == "all") {
            admitted.insert(wanted);
        } else if (piece[0] == '-') {
            admitted.erase(trimmed(piece.substr(1)));
        } else if (piece[0] == '+') {
            admitted.insert(trimmed(piece.substr(1)));
        } else {
            admitted.insert(piece);
        }
    }
    return admitted.count(wanted) > 0;
}

double osVersionOf(const std::string& text) {
    // Keeps the leading digits and one separator, with a comma read as a point: "10.3.1" gives
    // 10.3 and "4,4" gives 4.4. Text that does not begin with a number gives 0.0, which
    // conditionHolds takes as an unknown version.
    std::string kept;
    bool dot = false;
    for (char c : trimmed(text)) {
        if (c == ',') c = '.';
        if (c >= '0' && c <= '9') {
            kept += c;
        } else if (c == '.' && !dot) {
            dot = true;
            kept += c;
        } else {
            break;
        }
    }
    return kept.empty() || kept == "." ? 0.0 : std::atof(kept.c_str());
}

// What the log shows of the more-apps environment; empty or 0 where it shows nothing.
struct MoreAppsEnv {
    std::string country;
    double osVersion = 0.0;
};

// Whether an entry's condition holds; what the log does not show (the language, the calling
// app, a country or OS version never asked for) may go either way.
Holds conditionHolds(const Json::Value& cond, const MoreAppsEnv& env) {
    if (!cond.isObject()) return Holds::Yes;
    // Unknown is only remembered, not returned at once, because a later check may still rule the
    // entry out and a definite No outweighs it.
    bool unknown = false;
    const std::string country = cond["country"].isString() ? cond["country"].asString() : "";
    if (!country.empty()) {
        if (env.country.empty()) {
            unknown = true;
        } else if (!listAdmits(env.country, country)) {
            return Holds::No;
        }
    }
    // A minimum that is absent, not a number or not above zero sets no condition.
    const double minOs = cond["min_os_ver"].isNumeric() ? cond["min_os_ver"].asDouble() : 0.0;
    if (minOs > 0.0) {
        if (env.osVersion <= 0.0) {
            // The small margin below absorbs rounding between the two decimals: version 4.4 meets
            // a minimum of 4.4, version 4.3 does not.
            unknown = true;
        } else if (env.osVersion < minOs - 0.0001) {
            return Holds::No;
        }
    }
    for (const char* key : {"lang", "from_id"}) {
        // An entry that names a language or a calling app can therefore never be a certain Yes.
        if (cond[key].isString() && !cond[key].asString().empty()) unknown = true;
    }
    return unknown ? Holds::Unknown : Holds::Yes;
}

// The "kidslock_type" the data's config gives: entries whose condition holds replace the ones
// before; one that may hold adds a possibility; the strictest possibility counts. "none" when
// no entry applies.
std::string moreAppsLockOf(const Json::Value& doc, const MoreAppsEnv& env) {
    // Holds the ranks that may be in force after the entries so far, starting with 0 for "none".
    // After a certain "everytime" it is {3}; an uncertain "none" makes it {0, 3}, so "everytime"
    // still counts; a certain "install_only" after that leaves {1}.
    std::set<size_t> possible{0};
    for (const Json::Value& entry : doc["config"]) {
        if (!entry.isObject() || entry["k"].asString() != "kidslock_type") continue;
        const size_t rank = lockRank(entry["v"].isString() ? entry["v"].asString() : "");
        switch (conditionHolds(entry["cond"], env)) {
            case Holds::Yes:
                possible = {rank};
                break;
            case Holds::Unknown:
                possible.insert(rank);
                break;
            case Holds::No:
                break;
        }
    }
    // The set is sorted, so its last element is the strictest, and it is never empty.
    return lockOrder()[*possible.rbegin()];
}

}  // namespace

// Because country and version are left open, the result is never looser than what the same
// document would give for a known device. On failure the lock is left unchanged.
bool readMoreAppsLock(const std::string& path, SafetySettings* settings, std::string* error) {
    Json::Value doc;
    if (!readJsonFile(path, &doc, error)) return false;
    // Nothing is known of the device: every condition may hold.
    settings->moreAppsLock = moreAppsLockOf(doc, MoreAppsEnv{});
    return true;
}

// Goes through the whole log first and chooses the document afterwards, so conditions are judged
// with the last country and OS version reported, even if they were asked for after the download.
// False means no usable document was found and the lock is unchanged; source may be null.
bool readRunMoreAppsLock(const std::string& jsonl, const std::string& resources,
                         SafetySettings* settings, std::string* source) {
    MoreAppsEnv env;
    std::vector<std::string> documents;
    std::string store;
    std::istringstream in(jsonl);
    std::string line;
    while (std::getline(in, line)) {
        Json::Value r;
        std::string why;
        // Lines that do not parse are passed over here, since auditHostCalls reports them.
        if (!parseJson(line, &r, &why) || !r.isObject() || r["direction"].asString() != "call")
            continue;
        const std::string cls = r["class"].asString();
        const std::string method = r["method"].asString();
        const Json::Value& args = r["args"];
        if (cls == "MoxGameUtils" && method == "getCountryCode" && r["result"].isString()) {
            env.country = r["result"].asString();
        } else if (cls == "MoxGameUtils" && method == "getOSVersion" && r["result"].isString()) {
            env.osVersion = osVersionOf(r["result"].asString());
        } else if (cls == "MoxGameContentProxy" && method == "getFilePathFromUrl" &&
                   args.isArray() && !args.empty() && args[0].isString()) {
            // The URL tells what was fetched, and the call's result is the local path of the file.
            // The offset 10 is the length of "/moreapps/", so "/moreapps/abc/version.json" gives
            // the store "abc"; a URL with no further slash leaves the store as it was.
            const std::string url = args[0].asString();
            const size_t at = url.find("/moreapps/");
            if (at == std::string::npos || !endsWith(lower(url), ".json")) continue;
            // "…/moreapps/STORE/version.json" names the edition's store.
            const size_t slash = url.find('/', at + 10);
            if (slash != std::string::npos) store = url.substr(at + 10, slash - at - 10);
            if (r["result"].isString()) documents.push_back(r["result"].asString());
        }
    }
    // The data document is the last one fetched that has the data's members; a run that
    // fetched none used the presaved data of its store.
    for (auto it = documents.rbegin(); it != documents.rend(); ++it) {
        Json::Value doc;
        std::string error;
        // A fetched file that is unreadable or has no "config" array is passed over for the next
        // older one.
        if (!readJsonFile(*it, &doc, &error) || !doc["config"].isArray()) continue;
        settings->moreAppsLock = moreAppsLockOf(doc, env);
        if (source) *source = *it;
        return true;
    }
    // The store comes from a logged URL and becomes part of a file name, so one containing ".." is
    // refused. An empty resources folder turns this fallback off.
    if (store.empty() || resources.empty() || store.find("..") != std::string::npos) return false;
    const std::string presaved =
        resources + "/reszorbimoreapps/presaved_moreapps_data_" + store + ".json";
    Json::Value doc;
    std::string error;
    if (!readJsonFile(presaved, &doc, &error)) return false;
    settings->moreAppsLock = moreAppsLockOf(doc, env);
    if (source) *source = presaved;
    return true;
}

// Parses the log, then collects events, typed texts and photos over the whole run before checking
// anything. Each event is thus compared with every path and text of the run, including those
// logged after it. Ways out need state that changes over time, so they are checked in a second
// walk through the records in log order.
SafetyReport auditHostCalls(const std::string& jsonl, const SafetySettings& settings) {
    SafetyReport report;
    std::vector<Record> records;
    {
        std::istringstream in(jsonl);
        std::string line;
        // Blank lines are skipped but still counted, so that reported numbers match the file.
        for (int number = 1; std::getline(in, line); ++number) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            Json::Value value;
            std::string why;
            if (!parseJson(line, &value, &why) || !value.isObject() || !value["time"].isNumeric() ||
                !value["class"].isString() || !value["method"].isString()) {
                // A damaged line is a violation in itself, because a way out could go unnoticed in
                // it; the audit then carries on with the next line.
                report.violations.push_back(
                    {number, 0.0, "unreadable log", "the line is not a host record"});
                continue;
            }
            Record r;
            r.line = number;
            r.time = value["time"].asDouble();
            r.direction = value["direction"].asString();
            r.cls = value["class"].asString();
            r.method = value["method"].asString();
            // Anything but an array is replaced by an empty one, so that Record::text can index
            // it.
            r.args = value["args"].isArray() ? value["args"] : Json::Value(Json::arrayValue);
            records.push_back(std::move(r));
        }
    }

    // First pass: the analytics events, what the child typed, and every photo's path.
    std::vector<Event> events;
    std::vector<std::string> typed;
    // These point into records, which must not grow or be reordered from here on.
    std::vector<std::pair<const Record*, std::string>> photos;
    // Parameters gather here until the next sendLog takes them all for its event.
    std::vector<std::pair<std::string, std::string>> pending;
    for (const Record& r : records) {
        if (r.direction == "callback") {
            // The third argument of this callback is the typed text; an empty answer would match
            // empty parameter values and is left out.
            if (r.cls == "MoxGameMsgBox" && r.method == "onMoxGameMsgInputBoxResult" &&
                !r.text(2).empty()) {
                typed.push_back(r.text(2));
            }
            // The camera reports the files it wrote (the capture, the album's copy).
            if (r.cls == "CameraProxy") {
                for (Json::ArrayIndex i = 0; i < r.args.size(); ++i) {
                    if (looksLikePicturePath(r.text(i))) photos.emplace_back(&r, r.text(i));
                }
            }
            continue;
        }
        if (r.cls == "MoxGameWebLog" && r.method == "addLogArgs") {
            pending.emplace_back(r.text(0), r.text(1));
        } else if (r.cls == "MoxGameWebLog" && r.method == "sendLog") {
            events.push_back({r.line, r.time, r.text(0), std::move(pending)});
            // A moved-from vector has no specified content, so it is emptied before it collects
            // the next event's parameters.
            pending.clear();
        } else if (r.cls == "CameraProxy" &&
                   (r.method == "capture" || r.method == "registerToPhotoAlbum")) {
            // A capture without a name lets the host choose; its report names the file.
            if (!r.text(0).empty() || r.method == "registerToPhotoAlbum")
                photos.emplace_back(&r, r.text(0));
        } else if (r.cls == "ShareHelper" && r.method == "shareImage") {
            // An empty path is kept here, unlike for a capture, and fails the folder check below.
            photos.emplace_back(&r, r.text(1));
        }
    }
    report.events = int(events.size());
    // Counts mentions, not files: a photo that is captured, registered and shared adds one each
    // time.
    report.photos = int(photos.size());

    // Photos: absolute, never climbing out, and inside the writable folder or the album.
    for (const auto& [record, path] : photos) {
        bool inside = !path.empty() && path[0] == '/' && path.find("/../") == std::string::npos &&
                      !endsWith(path, "/..");
        // With no folders configured, only the form of the path is checked.
        if (inside && !settings.photoFolders.empty()) {
            inside = std::any_of(settings.photoFolders.begin(), settings.photoFolders.end(),
                                 [&](const std::string& f) { return insideFolder(path, f); });
        }
        if (!inside) {
            report.violations.push_back(
                {record->line, record->time, "photo outside the writable folder and the album",
                 record->cls + "." + record->method + " with \"" + path + "\""});
        }
    }

    // Analytics: no photo path, no text the child typed, in any parameter.
    for (const Event& e : events) {
        for (const auto& [key, value] : e.params) {
            // A value is flagged if it looks like a picture path, contains a path seen in this run
            // or contains one of the photo folders. The reasons share one flag, so a parameter
            // gives at most one photo violation.
            bool photo = looksLikePicturePath(value);
            for (const auto& known : photos) {
                photo = photo ||
                        (!known.second.empty() && value.find(known.second) != std::string::npos);
            }
            for (const std::string& folder : settings.photoFolders)
                photo = photo || value.find(folder) != std::string::npos;
            if (photo) {
                report.violations.push_back({e.line, e.time, "photo path in analytics",
                                             "event " + e.name + " " + key + "=" + value});
            }
            // A typed "7" is flagged only when the whole value is "7", while "anna" is also found
            // inside "name=anna". The length is in bytes, so a single Korean syllable in UTF-8
            // already reaches three.
            for (const std::string& text : typed) {
                // Short texts (a digit) would match by chance; longer ones anywhere in a value.
                const bool carried =
                    value == text || (text.size() >= 3 && value.find(text) != std::string::npos);
                if (carried) {
                    report.violations.push_back({e.line, e.time, "typed text in analytics",
                                                 "event " + e.name + " " + key + "=" + value});
                }
            }
        }
    }

    // Ways out, in order, with the gate answers of their frame and the more-apps visit.
    std::vector<std::pair<double, std::string>> successes;
    // Successes are gathered from the whole log beforehand, so within a frame it does not matter
    // whether the gate's event or the way out was logged first.
    for (const Event& e : events) {
        const std::string kind = gateKind(e);
        if (!kind.empty()) successes.emplace_back(e.time, kind);
    }
    // gateKind never returns "web", so a web page or mail counts as gated only through a success
    // of kind "any".
    auto gatedNow = [&](double time, const std::string& kind) {
        return std::any_of(successes.begin(), successes.end(), [&](const auto& s) {
            return sameFrame(s.first, time) && (s.second == kind || s.second == "any");
        });
    };
    // The catalogue the host's patcher hands over is in the log: from then on its values count.
    SafetySettings current = settings;
    bool passedThisVisit = false;
    // Points into events, which is complete by now and no longer changes.
    const Event* lastMoreApps = nullptr;
    size_t nextEvent = 0;
    for (const Record& r : records) {
        // Events sent before this record, in log order.
        while (nextEvent < events.size() && events[nextEvent].line < r.line) {
            const Event& e = events[nextEvent++];
            // Entering and leaving both end the visit, so a gate passed on one visit does not
            // carry over to the next.
            if (e.name == "ccma_scene_enter" || e.name == "ccma_scene_leave")
                passedThisVisit = false;
            if (gateKind(e) == "moreapps") passedThisVisit = true;
            // Remembered to tell a launch from the more-apps screen apart from other launches,
            // which use the same host calls.
            if (e.name == "ccma_run_app" || e.name == "ccma_go_install_app") lastMoreApps = &e;
        }
        if (r.direction == "callback" && r.cls == "MoxGamePatcher" &&
            r.method == "onCheckToBeUpdatedFile") {
            Json::Value doc;
            std::string why;
            // This replaces all three catalogue locks, so a key absent from the new document goes
            // back to locked. The more-apps lock is untouched, and a document that does not parse
            // changes nothing.
            if (parseJson(r.text(0), &doc, &why) && doc.isObject())
                applyCatalogueLocks(doc, &current);
        }
        if (r.direction != "call") continue;
        std::string kind;
        bool required = true;
        if (r.cls == "ShareHelper" && r.method == "shareImage") {
            kind = "share";
            required = current.lockShare;
        } else if (r.cls == "MoxGameAppLaunch" &&
                   (r.method == "runApp" || r.method == "installApp")) {
            // The more-apps event must come earlier in the log and share the launch's frame. Any
            // other installApp is treated as the review link and any other runApp as a social one.
            if (lastMoreApps && sameFrame(lastMoreApps->time, r.time)) {
                kind = "moreapps";
                const std::string& lock = current.moreAppsLock;
                // Under "install_only", installApp needs a gate and runApp does not; under "none"
                // neither does.
                required = lock == "everytime" || lock == "once_per_scene" ||
                           (lock == "install_only" && r.method == "installApp");
            } else if (r.method == "installApp") {
                kind = "review";
                required = current.lockReview;
            } else {
                kind = "social";
                required = current.lockSocial;
            }
        } else if (r.cls == "MoxGameUtils" &&
                   (r.method == "openWebPage" || r.method == "sendCSEmail")) {
            // No setting turns these off: a browser or a mail app is always a way out.
            kind = "web";
        } else {
            continue;
        }
        bool gated = gatedNow(r.time, kind);
        // With a gate passed at 12.0 s and launches at 12.0 s and 15.0 s of one visit,
        // "once_per_scene" accepts both, while "everytime" rejects the second.
        if (kind == "moreapps" && current.moreAppsLock == "once_per_scene")
            gated = gated || passedThisVisit;
        std::string line = seconds(r.time) + " " + r.cls + "." + r.method + " (" + kind + "): " +
                           (gated      ? "after a passed gate"
                            : required ? "NO GATE"
                                       : "no gate asked for");
        // Every way out is listed, gated or not, so the report also shows those that needed no
        // gate.
        report.waysOut.push_back(line);
        if (required && !gated) {
            report.violations.push_back(
                {r.line, r.time, "way out without a gate",
                 r.cls + "." + r.method + " (" + kind + ") with no passed gate in its frame"});
        }
    }
    // The checks ran one after another, so their findings are put back into log order. Findings on
    // the same line have no fixed order among themselves.
    std::sort(report.violations.begin(), report.violations.end(),
              [](const SafetyViolation& a, const SafetyViolation& b) { return a.line < b.line; });
    return report;
}

void auditWrittenPictures(const std::string& list, const SafetySettings& settings,
                          SafetyReport* report) {
    std::istringstream in(list);
    std::string path;
    while (std::getline(in, path)) {
        if (path.empty()) continue;
        ++report->photos;
        bool inside = path[0] == '/' && path.find("/../") == std::string::npos;
        if (inside && !settings.photoFolders.empty()) {
            inside = std::any_of(settings.photoFolders.begin(), settings.photoFolders.end(),
                                 [&](const std::string& f) { return insideFolder(path, f); });
        }
        if (!inside) {
            report->violations.push_back({0, 0.0, "photo outside the writable folder and the album",
                                          "the app saved \"" + path + "\""});
        }
    }
}

std::string describeReport(const std::string& source, const SafetyReport& report) {
    std::ostringstream out;
    out << source << ": " << report.events << " analytics events, " << report.photos << " photos, "
        << report.waysOut.size() << " ways out, " << report.violations.size() << " violations\n";
    for (const std::string& way : report.waysOut)
        out << "  way out " << way << "\n";
    for (const SafetyViolation& v : report.violations) {
        // Log lines are numbered from 1, so 0 marks a finding from the list of written pictures,
        // which has no line or time to print.
        if (v.line == 0) {
            out << "  VIOLATION " << source << "/written-pictures.txt: " << v.rule << ": "
                << v.detail << "\n";
            continue;
        }
        out << "  VIOLATION " << source << "/host-calls.jsonl:" << v.line << " (" << seconds(v.time)
            << "): " << v.rule << ": " << v.detail << "\n";
    }
    return out.str();
}

}  // namespace sim
