// Readers of the more-apps documents and the condition language. The documents come from a
// server, so every member is type-checked before it is read and nothing here can throw.
#include "Classes/moreapps/MoreAppsData.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

#include "Classes/framework/strutil.h"
#include "engine/base/Log.h"

namespace MoreApps {

namespace {

// Turns downloaded more-apps JSON into typed values filtered for the calling app. parseDocument
// yields a JSON tree; readListAddress and readDataAddress take the next address from the version
// and list documents, and DataDocument::read converts the data document. The fromJson readers go
// through member, textOf, numberOf and arrayOf, so a missing or mistyped member becomes an empty
// or zero value. checkCondition then decides which pictures, links and settings enter the lookup
// maps, and the main-list ids are resolved against those maps last.
const char* const kTag = "moreapps";
// Real documents nest four levels; the reader stops far below any stack danger.
constexpr int kJsonStackLimit = 64;
constexpr size_t kMaxAddressLength = 2048;
constexpr size_t kMaxPathLength = 512;
constexpr size_t kMaxIdLength = 64;

// The member of an object, or the null value for anything else (jsoncpp asserts on member
// access of arrays and scalars).
const Json::Value& member(const Json::Value& value, const char* key) {
    // Static because a reference to it is returned. Handing back null also lets nested calls such
    // as member(member(a, "x"), "y") pass through a missing level.
    static const Json::Value null;
    if (!value.isObject()) return null;
    const Json::Value* found = value.find(key, key + std::strlen(key));
    return found ? *found : null;
}

// Numbers are not converted: a store_id written as 123 without quotes reads as empty.
std::string textOf(const Json::Value& value) {
    return value.isString() ? value.asString() : std::string();
}

// Zero stands for missing, mistyped and non-finite alike, and true does not count as 1. For
// min_os_ver, zero means no lower limit.
double numberOf(const Json::Value& value) {
    if (!value.isNumeric() || value.isBool()) return 0.0;
    const double number = value.asDouble();
    return std::isfinite(number) ? number : 0.0;
}

const Json::Value& arrayOf(const Json::Value& value) {
    static const Json::Value empty(Json::arrayValue);
    return value.isArray() ? value : empty;
}

bool isPrintableAscii(const std::string& text) {
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative. Spaces are
    // refused along with control characters and non-ASCII bytes.
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7f) return false;
    }
    return true;
}

bool hasParentSegment(const std::string& path) {
    // Whole segments are compared, so "a/../b" is caught while "a..b/c" is not.
    for (const std::string& segment : strutil::split(path, "/")) {
        if (segment == "..") return true;
    }
    return false;
}

}  // namespace

// ---- Values ------------------------------------------------------------------------------------

ConditionData ConditionData::fromJson(const Json::Value& value) {
    // A missing "cond" gives empty strings and a zero version, which checkCondition treats as no
    // restriction.
    ConditionData cond;
    cond.lang = textOf(member(value, "lang"));
    cond.country = textOf(member(value, "country"));
    cond.minOsVer = numberOf(member(value, "min_os_ver"));
    cond.fromId = textOf(member(value, "from_id"));
    return cond;
}

std::shared_ptr<const URLImageData> URLImageData::create(const Json::Value& value) {
    if (!value.isObject()) return nullptr;
    auto image = std::make_shared<URLImageData>();
    image->url = textOf(member(value, "url"));
    image->checksum = textOf(member(value, "checksum"));
    const double size = numberOf(member(value, "size"));
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined in C++. A size of 3000000000 therefore becomes 0.
    image->size = size >= INT32_MIN && size <= INT32_MAX ? static_cast<int32_t>(size) : 0;
    const Json::Value& color = member(value, "color");
    if (color.isArray() && color.size() == 3) {
        bool valid = true;
        for (Json::ArrayIndex i = 0; i < 3; ++i) {
            const Json::Value& part = color[i];
            // A part that is not a number becomes -1, which fails the range test below like any
            // other bad channel.
            const double channel = part.isNumeric() && !part.isBool() ? part.asDouble() : -1.0;
            valid = valid && channel >= 0.0 && channel <= 255.0;
            // With [255, 128, 300] the first two channels are already stored when the third fails.
            // hasColor then stays false, so getColor ignores the partial colour and returns the
            // fallback.
            if (valid) image->color[i] = static_cast<uint8_t>(channel);
        }
        image->hasColor = valid;
        if (!valid)
            ENGINE_LOGW(kTag, "picture %s: colour is not three numbers 0-255, none used",
                        image->url.c_str());
    }
    return image;
}

engine::Color4B URLImageData::getColor(const engine::Color4B& fallback) const {
    return hasColor ? engine::Color4B(color[0], color[1], color[2], 255) : fallback;
}

ImagesData ImagesData::fromJson(const Json::Value& value) {
    ImagesData images;
    images.id = textOf(member(value, "id"));
    images.cond = ConditionData::fromJson(member(value, "cond"));
    images.banner = URLImageData::create(member(value, "img_banner"));
    images.icon = URLImageData::create(member(value, "img_icon"));
    images.text = URLImageData::create(member(value, "img_text"));
    images.topBanner = URLImageData::create(member(value, "img_topbanner"));
    return images;
}

LinkInfoData LinkInfoData::fromJson(const Json::Value& value) {
    LinkInfoData link;
    link.id = textOf(member(value, "id"));
    link.cond = ConditionData::fromJson(member(value, "cond"));
    link.urlscheme = textOf(member(value, "urlscheme"));
    link.storeId = textOf(member(value, "store_id"));
    return link;
}

NoticeIconData NoticeIconData::fromJson(const Json::Value& value) {
    NoticeIconData icon;
    icon.id = textOf(member(value, "id"));
    const Json::Value& skip = member(value, "skipif");
    icon.skipIf = skip.isBool() && skip.asBool();
    icon.weight = numberOf(member(value, "weight"));
    if (icon.weight < 0.0) {
        ENGINE_LOGW(kTag, "notice icon %s: negative weight taken as 0", icon.id.c_str());
        icon.weight = 0.0;
    }
    return icon;
}

ConfigData ConfigData::fromJson(const Json::Value& value) {
    ConfigData config;
    config.key = textOf(member(value, "k"));
    config.value = textOf(member(value, "v"));
    config.cond = ConditionData::fromJson(member(value, "cond"));
    return config;
}

// ---- Conditions --------------------------------------------------------------------------------

std::string reduceLanguage(const std::string& entry) {
    // Lower-casing first lets "zh-CN" match the comparison below.
    const std::string lower = strutil::toLower(entry);
    if (lower.empty()) return std::string();
    if (strutil::startsWith(lower, "zh")) return lower == "zh-cn" ? "zh-hans" : "zh-hant";
    const std::vector<std::string> pieces = strutil::split(lower, "-");
    return pieces.empty() ? std::string() : pieces.front();
}

double parseOsVersion(const std::string& text) {
    const std::string version = strutil::replaceAll(strutil::trim(text), ",", ".");
    std::string kept;
    // Reading stops at the second dot or the first other character, so "4.4.2" leaves "4.4" and
    // "7.1 beta" leaves "7.1".
    bool dot = false;
    for (char c : version) {
        if (c >= '0' && c <= '9') {
            kept += c;
        } else if (c == '.' && !dot) {
            dot = true;
            kept += c;
        } else {
            break;
        }
    }
    // Text that starts with a letter leaves nothing and gives 0, which checkCondition takes as an
    // unknown version and does not test.
    return kept.empty() ? 0.0 : strutil::parseString<double>(kept);
}

bool checkConditionContaining(const std::string& value, const std::string& list) {
    const std::string wanted = strutil::trim(strutil::toLower(value));
    std::set<std::string> admitted;
    for (const std::string& raw : strutil::split(strutil::toLower(list), ",")) {
        const std::string piece = strutil::trim(raw);
        if (piece == "all") {
            // "all" adds just the value being asked about, which is enough for a later "-x" to
            // take it out again. For "kr", "all,-kr" refuses and "-kr,all" admits; "-jp" alone
            // admits nothing, since the set starts empty.
            admitted.insert(wanted);
        } else if (!piece.empty() && piece[0] == '-') {
            admitted.erase(strutil::trim(piece.substr(1)));
        } else if (!piece.empty() && piece[0] == '+') {
            admitted.insert(strutil::trim(piece.substr(1)));
        } else {
            admitted.insert(piece);
        }
    }
    return admitted.count(wanted) > 0;
}

// Each test is skipped when either side is unknown or empty, so an environment without a country
// passes a country limit. The tests that do run must all pass.
bool checkCondition(const EnvVar& env, const ConditionData& cond) {
    if (!env.countryCode.empty() && !cond.country.empty() &&
        !checkConditionContaining(env.countryCode, cond.country)) {
        return false;
    }
    if (!env.language.empty() && !cond.lang.empty() &&
        !checkConditionContaining(env.language, cond.lang)) {
        return false;
    }
    // The small margin keeps 4.4 from failing 4.4 through rounding of either side.
    if (env.osVersion > 0.0 && cond.minOsVer > 0.0 && env.osVersion < cond.minOsVer - 0.0001) {
        return false;
    }
    if (env.appId.empty()) return true;
    return cond.fromId.empty() || checkConditionContaining(env.appId, cond.fromId);
}

// ---- Safety ------------------------------------------------------------------------------------

bool isWebAddress(const std::string& url) {
    if (url.size() > kMaxAddressLength || !isPrintableAscii(url)) return false;
    const std::string lower = strutil::toLower(url);
    size_t rest = 0;
    if (strutil::startsWith(lower, "http://")) {
        rest = 7;
    } else if (strutil::startsWith(lower, "https://")) {
        rest = 8;
    } else {
        return false;
    }
    if (rest >= lower.size() || lower[rest] == '/') return false;
    // A host that keeps its cache by path must never be walked out of it, not even through
    // an encoded dot or slash.
    std::string decoded = strutil::replaceAll(lower, "%2e", ".");
    decoded = strutil::replaceAll(decoded, "%2f", "/");
    decoded = strutil::replaceAll(decoded, "%5c", "\\");
    return decoded.find('\\') == std::string::npos && !hasParentSegment(decoded);
}

bool isSafeResourcePath(const std::string& path) {
    if (path.empty() || path.size() > kMaxPathLength || !isPrintableAscii(path)) return false;
    if (path[0] == '/' || path[0] == '~') return false;
    if (path.find(':') != std::string::npos || path.find('\\') != std::string::npos) return false;
    return !hasParentSegment(path);
}

bool isSafeId(const std::string& id) {
    if (id.empty() || id.size() > kMaxIdLength) return false;
    for (unsigned char c : id) {
        // The ASCII ranges are spelled out, so the answer does not depend on the locale as isalnum
        // would.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!plain) return false;
    }
    return true;
}

// ---- Documents ---------------------------------------------------------------------------------

Json::Value parseDocument(const std::string& text) {
    // The size is tested before the parser starts; a document of exactly kMaxDocumentBytes is
    // still read.
    if (text.size() > kMaxDocumentBytes) {
        ENGINE_LOGW(kTag, "document of %zu bytes is larger than %zu: not read", text.size(),
                    kMaxDocumentBytes);
        return Json::Value();
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = kJsonStackLimit;
    builder["failIfExtra"] = true;
    builder["allowSpecialFloats"] = false;
    // newCharReader hands ownership to the caller, so the unique_ptr frees the reader on every
    // path out.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool ok = false;
    try {
        ok = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const std::exception& e) {
        // The reader throws when the nesting passes the stack limit.
        errors = e.what();
    }
    if (!ok) {
        ENGINE_LOGW(kTag, "document is not JSON: %s", strutil::trim(errors).c_str());
        // A fresh null is returned instead of root, which a failed parse may have partly filled.
        // DataDocument::read answers false for it, and the address readers give an empty string.
        return Json::Value();
    }
    return root;
}

std::string readListAddress(const Json::Value& versionDocument) {
    return textOf(member(member(versionDocument, "listdata"), "url"));
}

std::string readDataAddress(const Json::Value& listDocument, const std::string& appId) {
    const Json::Value& apps = member(listDocument, "zorbimoreapps");
    std::string address = textOf(member(member(apps, "default"), "url"));
    if (!appId.empty()) {
        const std::string own = textOf(member(member(apps, appId.c_str()), "url"));
        // An entry for this app without a usable url leaves the default address in place.
        if (!own.empty()) address = own;
    }
    return address;
}

namespace {

// The ids of one main-list array that have their picture and link, trimmed and lower-cased,
// the app's own id left out.
template <class HasPicture>
std::vector<std::string> filterIds(const Json::Value& ids, const EnvVar& env,
                                   const DataDocument& doc, HasPicture hasPicture) {
    std::vector<std::string> out;
    for (const Json::Value& raw : arrayOf(ids)) {
        const std::string id = strutil::toLower(strutil::trim(textOf(raw)));
        // An entry that is not a string arrives here as empty text and is dropped.
        if (id.empty() || id == env.appId) continue;
        // The maps hold just the entries whose conditions passed, so this lookup applies the
        // conditions of picture and link too. The id sought is lower-case, while the map keys keep
        // the document's spelling. List order and repeated ids are kept.
        auto image = doc.imagesMap.find(id);
        if (image == doc.imagesMap.end() || !hasPicture(*image->second)) continue;
        if (doc.linkMap.count(id) == 0) continue;
        out.push_back(id);
    }
    return out;
}

}  // namespace

bool DataDocument::read(const Json::Value& root, const EnvVar& env, DataDocument* out) {
    if (!root.isObject()) return false;
    // Everything is gathered in a local document and moved out at the end, so the caller never
    // sees a half-filled one.
    DataDocument doc;
    for (const Json::Value& element : arrayOf(member(root, "imgs"))) {
        if (!element.isObject()) continue;
        auto images = std::make_shared<const ImagesData>(ImagesData::fromJson(element));
        if (!isSafeId(images->id)) {
            ENGINE_LOGW(kTag, "pictures with an unusable id skipped");
            continue;
        }
        doc.images.push_back(images);
        // The vector keeps each entry with a usable id, the map just those that fit the
        // environment. If two entries share an id, one for "en" and one for "ko", the language
        // picks between them; if both fit, the later one wins.
        if (checkCondition(env, images->cond)) doc.imagesMap[images->id] = images;
    }
    for (const Json::Value& element : arrayOf(member(root, "linkinfo"))) {
        if (!element.isObject()) continue;
        auto link = std::make_shared<const LinkInfoData>(LinkInfoData::fromJson(element));
        if (!isSafeId(link->id)) {
            ENGINE_LOGW(kTag, "link with an unusable id skipped");
            continue;
        }
        doc.links.push_back(link);
        if (checkCondition(env, link->cond)) doc.linkMap[link->id] = link;
    }
    const Json::Value& mainList = member(root, "mainlist");
    // filterIds looks ids up in imagesMap and linkMap, so both loops above must have finished.
    // Each list asks for its own kind of picture: an app with an icon but no banner can be in
    // thumbIconIds and not in appIds.
    doc.topBannerIds = filterIds(member(mainList, "top_banner_ids"), env, doc,
                                 [](const ImagesData& i) { return i.topBanner != nullptr; });
    doc.thumbIconIds = filterIds(member(mainList, "thumb_icon_ids"), env, doc,
                                 [](const ImagesData& i) { return i.icon != nullptr; });
    doc.appIds = filterIds(member(mainList, "app_ids"), env, doc,
                           [](const ImagesData& i) { return i.banner != nullptr; });
    for (const Json::Value& element : arrayOf(member(root, "noticeicons"))) {
        // Notice icons have no condition of their own, so each object in the array is kept, in
        // document order.
        if (element.isObject()) doc.noticeIcons.push_back(NoticeIconData::fromJson(element));
    }
    for (const Json::Value& element : arrayOf(member(root, "config"))) {
        if (!element.isObject()) continue;
        ConfigData config = ConfigData::fromJson(element);
        // Several entries may share a key under different conditions; the last one that fits
        // replaces the earlier ones.
        if (checkCondition(env, config.cond)) doc.config[config.key] = config;
    }
    *out = std::move(doc);
    return true;
}

}  // namespace MoreApps
