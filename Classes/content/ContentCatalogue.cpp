// The catalogue reader and the patch-list writer. jsoncpp throws on accessors of the wrong
// type, so every value is type-checked before it is read.
#include "Classes/content/ContentCatalogue.h"

#include <json/reader.h>
#include <json/writer.h>

#include <set>

#include "Classes/content/ContentUrl.h"
#include "Classes/framework/strutil.h"
#include "engine/base/Log.h"

namespace content {

// The pointer leads into the object itself, so it is good only while that object lives unchanged.
// The type check comes first because jsoncpp's find throws on arrays and scalars.
const Json::Value* member(const Json::Value& object, const std::string& name) {
    if (!object.isObject()) return nullptr;
    return object.find(name.data(), name.data() + name.size());
}

namespace {

constexpr const char* kLogTag = "DataManager";
// Far deeper than any catalogue. jsoncpp throws when its own limit is passed, so deeper texts
// are refused before it sees them; its limit stays above ours and is never reached.
constexpr int kNestingLimit = 64;
constexpr int kReaderStackLimit = 1000;

// Whether arrays and objects nest no deeper than the limit. Strings and comments are skipped
// as jsoncpp reads them, so brackets inside them do not count.
bool nestsWithin(const std::string& text, int limit) {
    // One pass counts the open brackets: "[[1]]" reaches 2. A stray closer may take the count
    // below zero; whether brackets pair up is left to the parser.
    int depth = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '"') {
            // The loop ends on the closing quote and the outer ++i steps past it. An escape takes
            // two characters, so \" does not end the string. An unclosed string simply runs to the
            // end of the text.
            for (++i; i < n && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;
            }
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 1;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            const size_t end = text.find_first_of("\r\n", i + 2);
            i = end == std::string::npos ? n : end;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Text of a scalar member ("5" for 5, empty for missing or null); false for arrays and objects.
bool scalarText(const Json::Value& object, const char* name, std::string& out) {
    const Json::Value* value = member(object, name);
    // Cleared before any return, so the caller never goes on with text left from an earlier use of
    // the string.
    out.clear();
    if (!value || value->isNull()) return true;
    if (value->isArray() || value->isObject()) return false;
    out = value->asString();
    return true;
}

}  // namespace

bool parseJson(const std::string& text, Json::Value& root, bool failIfExtra) {
    if (!nestsWithin(text, kNestingLimit)) {
        ENGINE_LOGE(kLogTag, "JSON nested deeper than %d levels: not read", kNestingLimit);
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // With failIfExtra, "{} x" is refused; without it the first value is taken and the rest
    // ignored. Whole catalogues are read the strict way, the JSON texts inside file entries the
    // lenient way.
    builder["failIfExtra"] = failIfExtra;
    builder["stackLimit"] = kReaderStackLimit;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // Parsed aside and swapped in only on success, since a failing parse may already have filled
    // part of the value.
    Json::Value parsed;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) return false;
    root.swap(parsed);
    return true;
}

bool parseCatalogue(const std::string& text, Json::Value& root) {
    Json::Value parsed;
    if (!parseJson(text, parsed, true)) {
        ENGINE_LOGE(kLogTag, "the catalogue (%zu bytes) is not valid JSON", text.size());
        return false;
    }
    if (!parsed.isObject()) {
        ENGINE_LOGE(kLogTag, "the catalogue is not a JSON object");
        return false;
    }
    root.swap(parsed);
    return true;
}

// readConfig and buildPatchList store under this form and DataManager::getConfigData looks up by
// it: " Map " becomes "map". Both sides must keep using the same form, or lookups miss.
std::string configKey(const std::string& key) {
    return strutil::trim(strutil::toLower(key));
}

AlbumTable readAlbums(const Json::Value& root, const std::string& contentLocale) {
    AlbumTable table;
    const Json::Value* list = member(root, "album_list_" + contentLocale);
    // A null value is not an array either, so a locale list of null also falls back to album_list.
    if (list && !list->isArray()) {
        ENGINE_LOGE(kLogTag, "album_list_%s is not an array: album_list stands in",
                    contentLocale.c_str());
        list = nullptr;
    }
    if (!list) list = member(root, "album_list");
    if (!list || list->isNull()) return table;
    if (!list->isArray()) {
        ENGINE_LOGE(kLogTag, "album_list is not an array: no albums");
        return table;
    }
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
        const Json::Value& element = (*list)[i];
        const Json::Value* id = member(element, "album_item_id");
        // isInt holds only for whole numbers in the 32-bit range, so asInt below cannot throw.
        if (!id || !id->isInt()) {
            ENGINE_LOGE(kLogTag, "album entry %u has no 32-bit album_item_id: left out", i);
            continue;
        }
        auto album = std::make_unique<AlbumData>();
        album->albumItemId = id->asInt();
        // An album without usable data stays in the table with no webData, and
        // DataManager::isDownloadable then turns it down.
        const Json::Value* data = member(element, "data");
        if (data) album->webData = WebData::createFromJSON(*data);
        // Starting values only: DataManager::refreshDatas replaces them with the state found on
        // the device.
        album->downloaded = false;
        album->available = false;
        album->progress = 1.0f;
        const int32_t albumId = album->albumItemId;
        // Must come before the assignment below, which would make the id look listed already. Ids
        // 7, 3, 7 give the order 7, 3 with the data of the last 7.
        if (!table.albums.count(albumId)) {
            table.order.push_back(albumId);
        } else {
            ENGINE_LOGW(kLogTag, "album %d is listed twice: the later entry counts", albumId);
        }
        table.albums[albumId] = std::move(album);
    }
    return table;
}

ConfigTable readConfig(const Json::Value& root) {
    ConfigTable table;
    const Json::Value* config = member(root, "config");
    if (!config || !config->isArray()) return table;
    for (Json::ArrayIndex i = 0; i < config->size(); ++i) {
        const Json::Value& element = (*config)[i];
        auto entry = std::make_unique<ConfigData>();
        std::string key;
        if (!element.isObject() || !scalarText(element, "vt", entry->valueType) ||
            !scalarText(element, "k", key) || !scalarText(element, "v", entry->value)) {
            ENGINE_LOGE(kLogTag, "config entry %u is not a key with a text value: left out", i);
            continue;
        }
        entry->key = configKey(key);
        const std::string stored = entry->key;
        // When two keys reduce to the same form, the later entry wins and the earlier one is
        // destroyed.
        table[stored] = std::move(entry);
    }
    return table;
}

std::string buildPatchList(const std::string& text, const std::string& languageCode) {
    const std::string none = "[]";
    Json::Value root;
    if (text.empty() || !parseJson(text, root, true) || !root.isObject()) return none;
    const Json::Value* config = member(root, "config");
    if (!config || !config->isArray()) return none;

    // byKey holds the parsed objects by full key, bases the part before the first "-": "map" and
    // "map-ko" share the base "map". The second loop then chooses at most one object for each
    // base.
    std::map<std::string, Json::Value> byKey;
    std::set<std::string> bases;
    for (Json::ArrayIndex i = 0; i < config->size(); ++i) {
        const Json::Value& element = (*config)[i];
        std::string type, key, value;
        if (!element.isObject() || !scalarText(element, "vt", type) ||
            !scalarText(element, "k", key) || !scalarText(element, "v", value)) {
            continue;
        }
        if (type != ConfigData::kTypeFile) continue;
        Json::Value object;
        if (!parseJson(value, object, false)) {
            ENGINE_LOGW(kLogTag, "file entry %s does not hold JSON: not fetched", key.c_str());
            continue;
        }
        key = configKey(key);
        byKey[key] = std::move(object);
        bases.insert(key.substr(0, key.find('-')));
    }

    const std::string suffix = "-" + strutil::toLower(languageCode);
    // The pointers lead into byKey, which must not change from here on.
    std::map<std::string, const Json::Value*> byUrl;
    for (const std::string& base : bases) {
        const Json::Value* chosen = nullptr;
        auto plain = byKey.find(base);
        // The plain entry is taken first and the language's variant overrides it. With "map" and
        // "map-ko" stored, the code "KO" chooses "map-ko" and "EN" chooses "map". A base that has
        // only variants of other languages yields nothing.
        if (plain != byKey.end()) chosen = &plain->second;
        auto variant = byKey.find(base + suffix);
        if (variant != byKey.end()) chosen = &variant->second;
        if (!chosen) continue;
        // A chosen variant without a usable url is dropped; the plain entry does not step in for
        // it.
        const Json::Value* url = member(*chosen, "url");
        if (!url || !url->isString() || url->asString().empty()) continue;
        const std::string address = url->asString();
        if (!isSafeContentUrl(address)) {
            ENGINE_LOGE(kLogTag, "file url %s could leave the patch folder: not fetched",
                        address.c_str());
            continue;
        }
        // emplace keeps the first entry of a url, so when two bases name the same one, the base
        // that sorts first wins.
        byUrl.emplace(address, chosen);
    }
    if (byUrl.empty()) return none;

    Json::Value list(Json::arrayValue);
    for (const auto& entry : byUrl)
        list.append(*entry.second);
        // The patcher reads the styled writer's form; the class is marked deprecated in jsoncpp.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(list);
#pragma GCC diagnostic pop
}

}  // namespace content
