// ShareHelper on the desktop: targets are the apps of the host configuration, and a share is
// recorded as one outbox entry (share.json and a copy of the image), made whole in a hidden
// folder and renamed into place, plus a line of shares.jsonl and a notice in the window.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Classes/bridge/HostEntryPoints.h"
#include "engine/base/Log.h"
#include "engine/image/Image.h"
#include "host/desktop/HostFiles.h"
#include "host/desktop/HostState.h"

namespace desktop_host {

using bridge::HostValue;

namespace {

constexpr const char* kClass = "ShareHelper";
// The limit is inclusive: a file of exactly 67108864 bytes is still shared, one byte more is
// refused.
constexpr long long kMaxImageBytes = 64LL * 1024 * 1024;

// A target's number is its position in kTargets. That number comes from the app and is written to
// share.json and shares.jsonl, so moving a row changes the meaning of both.
struct ShareTarget {
    const char* name;
    // The Android package whose presence the host checks; null: the system's chooser, always
    // there.
    const char* package;
};

// The numbering the app's share menu uses.
constexpr ShareTarget kTargets[] = {
    {"Facebook", "com.facebook.katana"},
    {"Twitter", "com.twitter.android"},
    {"Instagram", "com.instagram.android"},
    {"KakaoStory", "com.kakao.story"},
    {"Google+", "com.google.android.apps.plus"},
    {"Weibo", "com.sina.weibo"},
    {"Other", nullptr},
};
// Follows the table by itself, so a row added at the end is accepted by both range checks.
constexpr int32_t kTargetCount = int32_t(sizeof kTargets / sizeof kTargets[0]);

// These numbers reach the app through nativeOnShareImageResult and are stored as "result" in
// shares.jsonl, so they must keep their values.
constexpr int32_t kShared = 0;
constexpr int32_t kNotInstalled = 1;
constexpr int32_t kFailed = 2;

// The package name must match a configured app exactly. A target without a package counts as
// present whatever the configuration says.
bool installed(const DesktopHost::State& s, const ShareTarget& target) {
    if (!target.package) return true;
    return std::any_of(s.config.installedApps.begin(), s.config.installedApps.end(),
                       [&](const InstalledApp& app) { return app.packageName == target.package; });
}

// Whatever is not PNG is named .jpg; shareImage has already turned away the Unknown format.
std::string imageExtension(engine::ImageFormat format) {
    return format == engine::ImageFormat::Png ? ".png" : ".jpg";
}

// The next entry number: one past the highest taken, so entries keep their order.
int nextEntry(const std::string& outbox) {
    // If the folder cannot be listed the loop does not run, and numbering starts at 1.
    int highest = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(outbox, ec)) {
        const std::string name = e.path().filename().string();
        // Only names of exactly four digits count, which skips hidden temporary folders such as
        // ".0007.tmp" and keeps stoi within 9999. With 0001, 0003 and notes.txt in the outbox the
        // answer is 4; the gap at 2 is not filled.
        if (name.size() == 4 && std::all_of(name.begin(), name.end(), ::isdigit))
            highest = std::max(highest, std::stoi(name));
    }
    return highest + 1;
}

// Writes the entry in a hidden folder and renames it into place; the entry's folder, or empty
// (nothing left behind) on failure.
std::string writeEntry(DesktopHost::State& s, int32_t target, const std::string& source,
                       const std::string& text, const std::string& bytes,
                       engine::ImageFormat format, std::string* imagePath) {
    const std::string outbox = s.config.outboxDir;
    if (!makeFolders(outbox)) {
        ENGINE_LOGE(kClass, "the outbox %s cannot be made", outbox.c_str());
        return std::string();
    }
    const int number = nextEntry(outbox);
    // A fifth digit would break the naming, as nextEntry() does not count such a folder. Since
    // gaps are not filled, an existing 9999 makes the outbox full even if lower numbers are free.
    if (number > 9999) {
        ENGINE_LOGE(kClass, "the outbox %s is full (9999 entries)", outbox.c_str());
        return std::string();
    }
    char name[16];
    std::snprintf(name, sizeof name, "%04d", number);
    const std::string entry = joinPath(outbox, name);
    const std::string temp = joinPath(outbox, std::string(".") + name + ".tmp");
    std::error_code ec;
    // An interrupted share may have left a folder of this name; without the removal its files
    // would be renamed into the new entry along with the new ones.
    std::filesystem::remove_all(temp, ec);
    const std::string image = "image" + imageExtension(format);
    Json::Value doc(Json::objectValue);
    doc["time"] = s.hostTime();
    doc["target"] = target;
    // Indexes the table unchecked: the caller must have tested the range of target, as shareImage
    // does.
    doc["name"] = kTargets[target].name;
    doc["package"] = kTargets[target].package ? kTargets[target].package : "";
    doc["text"] = text;
    doc["image"] = image;
    doc["source"] = source;
    // The chain stops at the first failure, and the rename comes last so that a numbered folder
    // appears only once both files are in it. The temporary folder lies in the outbox itself,
    // which keeps the rename within one directory.
    const bool ok = makeFolders(temp) && writeFileAtomically(joinPath(temp, image), bytes) &&
                    writeFileAtomically(joinPath(temp, "share.json"), styledJson(doc)) &&
                    ::rename(temp.c_str(), entry.c_str()) == 0;
    if (!ok) {
        ENGINE_LOGE(kClass, "the share could not be written to %s", entry.c_str());
        std::filesystem::remove_all(temp, ec);
        return std::string();
    }
    *imagePath = joinPath(entry, image);
    return entry;
}

// The common end of each path through shareImage, reached once per call: the record is kept in
// memory, logged as a line and answered to the app. Failed shares are logged too, with an empty
// "entry".
void report(DesktopHost::State& s, ShareRecord record) {
    s.shares.push_back(record);
    Json::Value line(Json::objectValue);
    line["time"] = record.time;
    line["target"] = record.target;
    line["name"] = record.targetName;
    line["text"] = record.text;
    line["source"] = record.sourcePath;
    line["entry"] = record.entryDir;
    line["result"] = record.result;
    appendLine(s.sharesPath, compactJson(line));
    // The callback carries its own copy of the number, because record is gone once this function
    // returns.
    const int32_t result = record.result;
    s.queueCallback(kClass, "nativeOnShareImageResult", {HostValue::ofInt(result)},
                    [result] { bridge::entry::ShareHelper_nativeOnShareImageResult(result); });
}

// An unknown number is answered with false, as a missing app is. Number 6, "Other", is answered
// with true on any configuration.
HostValue checkShareTarget(DesktopHost::State& s, const bridge::HostArgs& a) {
    const int32_t target = a[0].asInt();
    if (target < 0 || target >= kTargetCount) {
        ENGINE_LOGW(kClass, "share target %d is unknown", target);
        return HostValue::ofBool(false);
    }
    return HostValue::ofBool(installed(s, kTargets[target]));
}

// Returns nothing to the caller in any case; the outcome comes through report(). The checks run
// from target to app to picture, and the outbox is touched only after the three have passed. For
// example, target 1 without com.twitter.android among the configured apps gives result 1 and no
// outbox entry.
HostValue shareImage(DesktopHost::State& s, const bridge::HostArgs& a) {
    ShareRecord r;
    r.time = s.hostTime();
    r.target = a[0].asInt();
    r.sourcePath = a[1].text();
    r.text = a[2].text();
    // Must come before the table is indexed. The record of such a share keeps an empty target
    // name.
    if (r.target < 0 || r.target >= kTargetCount) {
        ENGINE_LOGE(kClass, "share target %d is unknown: nothing shared", r.target);
        r.result = kFailed;
        report(s, r);
        return HostValue::none();
    }
    const ShareTarget& target = kTargets[r.target];
    r.targetName = target.name;
    // installed() is true for a target with a null package, so target.package is a real string in
    // the log line below.
    if (!installed(s, target)) {
        ENGINE_LOGW(kClass, "%s (%s) is not installed: nothing shared", target.name,
                    target.package);
        s.showText(std::string(target.name) + " is not installed", false);
        r.result = kNotInstalled;
        report(s, r);
        return HostValue::none();
    }
    struct stat st {};
    std::string bytes;
    // Unknown also serves as the failure mark: it stays when the file is missing, is not a regular
    // file, is too large or cannot be read.
    engine::ImageFormat format = engine::ImageFormat::Unknown;
    // Type and size are tested before reading, so a folder or pipe is not opened and an oversized
    // file is not loaded into memory.
    if (::stat(r.sourcePath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size <= kMaxImageBytes && readWholeFile(r.sourcePath, &bytes)) {
        // The format comes from the content, not from the file name, so a PNG named photo.jpg is
        // stored as image.png.
        format = engine::Image::detectFormat(reinterpret_cast<const uint8_t*>(bytes.data()),
                                             bytes.size());
    }
    if (format == engine::ImageFormat::Unknown) {
        ENGINE_LOGE(kClass, "\"%s\" is not a picture that can be shared", r.sourcePath.c_str());
        s.showText(std::string("Sharing to ") + target.name + " failed", false);
        r.result = kFailed;
        report(s, r);
        return HostValue::none();
    }
    // An empty folder name is how writeEntry() reports failure; r.imagePath is filled in only on
    // success.
    r.entryDir = writeEntry(s, r.target, r.sourcePath, r.text, bytes, format, &r.imagePath);
    if (r.entryDir.empty()) {
        s.showText(std::string("Sharing to ") + target.name + " failed", false);
        r.result = kFailed;
    } else {
        ENGINE_LOGI(kClass, "shared to %s: %s (%s)", target.name, r.text.c_str(),
                    r.entryDir.c_str());
        s.showText(std::string("Shared to ") + target.name + ": " + r.text, false);
        r.result = kShared;
    }
    report(s, r);
    return HostValue::none();
}

}  // namespace

void addShareMethods(MethodTable& t) {
    t["ShareHelper.checkShareTarget"] = checkShareTarget;
    t["ShareHelper.shareImage"] = shareImage;
}

}  // namespace desktop_host
