// The more-apps documents as values: conditions, pictures, links, notice icons and settings, the
// readers of the three documents, and the checks that keep their names and addresses safe.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/bridge/MoxGameAppLaunch.h"
#include "engine/math/Geometry.h"

namespace MoreApps {

// The calling app as the conditions see it. `init` asks the host and the platform (it lives
// with the manager); everything else here only reads the fields.
struct EnvVar {
    std::string dataUrl;      // address of the version document
    std::string language;     // first preferred language, reduced ("en", "zh-hans" …)
    std::string countryCode;  // as the host reports it
    std::string storeName;    // the "publishstore" the app is built for
    double osVersion = 0.0;   // 0 when the host reports none
    std::string appId;        // this app's id in the documents

    void init(const std::string& appId, const std::string& storeName);
};

struct ConditionData {
    std::string lang;
    std::string country;
    double minOsVer = 0.0;
    std::string fromId;

    // Every key is optional; members of the wrong type read as missing.
    static ConditionData fromJson(const Json::Value& value);
};

struct URLImageData {
    std::string url;
    std::string checksum;  // kept as written; nothing compares it
    int32_t size = 0;
    uint8_t color[3] = {0, 0, 0};
    bool hasColor = false;

    // None for anything but a JSON object.
    static std::shared_ptr<const URLImageData> create(const Json::Value& value);
    engine::Color4B getColor(const engine::Color4B& fallback) const;
};

struct ImagesData {
    std::string id;
    ConditionData cond;
    // Each absent when its key is missing or is not an object.
    std::shared_ptr<const URLImageData> banner;
    std::shared_ptr<const URLImageData> icon;
    std::shared_ptr<const URLImageData> text;
    std::shared_ptr<const URLImageData> topBanner;

    static ImagesData fromJson(const Json::Value& value);
};

// How to reach one other app. Running and installing go through the host with the manager's
// environment (MoreAppsMgr.cpp).
struct LinkInfoData {
    std::string id;
    ConditionData cond;
    std::string urlscheme;  // the address the installed app answers to
    std::string storeId;    // its id in the store

    static LinkInfoData fromJson(const Json::Value& value);

    MoxGameAppLaunch::AppLaunchInfo launchInfo() const;
    // Whether the linked app is installed.
    bool isRunnableNow() const;
    // Runs the app when it is installed, otherwise opens its store page; one analytics event
    // either way. `by` is where the touch came from, `lock` what the parental gate said.
    void runOrInstall(const std::string& by, const std::string& lock) const;
};

struct NoticeIconData {
    std::string id;
    bool skipIf = false;
    double weight = 0.0;  // never negative: the pick below sums the weights

    static NoticeIconData fromJson(const Json::Value& value);
};

struct ConfigData {
    std::string key;
    std::string value;  // only a JSON string is taken
    ConditionData cond;

    static ConfigData fromJson(const Json::Value& value);
};

// ---- Conditions --------------------------------------------------------------------------------

// The language of a preferred-language entry ("zh-CN" → "zh-hans", "zh-TW" → "zh-hant",
// "pt-BR" → "pt"); empty for an empty entry.
std::string reduceLanguage(const std::string& entry);
// The OS version as a number: "4.4.2" → 4.4, "7,1 beta" → 7.1, "" → 0.
double parseOsVersion(const std::string& text);
// Whether a comma list ("all", "-x", "+x", "x", applied left to right) admits value.
bool checkConditionContaining(const std::string& value, const std::string& list);
bool checkCondition(const EnvVar& env, const ConditionData& cond);

// ---- Safety of outside names -------------------------------------------------------------------

// An "http://" or "https://" address without "..", back-slashes or control characters, which
// the host may map to a file of its download cache.
bool isWebAddress(const std::string& url);
// A relative resource path of plain segments: not absolute, no "..", no scheme or drive
// (no ':'), no back-slashes or control characters.
bool isSafeResourcePath(const std::string& path);
// Ids of pictures and links end up in the screen's command texts, so they are kept to
// letters, digits, '_', '-' and '.'.
bool isSafeId(const std::string& id);

// ---- Documents ---------------------------------------------------------------------------------

// Documents larger than this are not read: the real ones are a few kilobytes.
constexpr size_t kMaxDocumentBytes = 1 << 20;

// Parses one JSON document; the null value for anything that is not exactly one JSON value
// (too deep, too large, trailing bytes). Never throws.
Json::Value parseDocument(const std::string& text);

// The version document's "listdata" → "url"; empty when missing.
std::string readListAddress(const Json::Value& versionDocument);
// The list document's default data address, replaced by the app's own when that is not empty.
std::string readDataAddress(const Json::Value& listDocument, const std::string& appId);

// One data document, filtered for the environment.
struct DataDocument {
    std::vector<std::shared_ptr<const ImagesData>> images;               // document order
    std::map<std::string, std::shared_ptr<const ImagesData>> imagesMap;  // condition holds
    std::vector<std::shared_ptr<const LinkInfoData>> links;
    std::map<std::string, std::shared_ptr<const LinkInfoData>> linkMap;
    std::vector<std::string> topBannerIds;
    std::vector<std::string> thumbIconIds;
    std::vector<std::string> appIds;
    std::vector<NoticeIconData> noticeIcons;
    std::map<std::string, ConfigData> config;

    // False, leaving out untouched, when root is not a JSON object; members of the wrong type
    // read as empty.
    static bool read(const Json::Value& root, const EnvVar& env, DataDocument* out);
};

}  // namespace MoreApps
