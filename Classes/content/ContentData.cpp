// Reading an album's download description from the catalogue. Every jsoncpp accessor here is
// called only after its type was checked, so no input can make the reader throw.
#include "Classes/content/ContentData.h"

#include <json/value.h>

#include <limits>

#include "Classes/content/ContentUrl.h"
#include "engine/base/Log.h"

namespace {

constexpr const char* kLogTag = "DataManager";

const Json::Value* memberOf(const Json::Value& object, const std::string& name) {
    return object.find(name.data(), name.data() + name.size());
}

// A missing member, or null, reads as the empty text.
bool readText(const Json::Value& object, const char* name, std::string& out) {
    const Json::Value* member = memberOf(object, name);
    if (!member || member->isNull()) {
        out.clear();
        return true;
    }
    if (!member->isString()) return false;
    out = member->asString();
    return true;
}

}  // namespace

std::unique_ptr<WebData> WebData::createFromJSON(const Json::Value& value) {
    if (value.isNull()) return nullptr;
    if (!value.isObject()) {
        ENGINE_LOGE(kLogTag, "album data is not an object: the album gets no download");
        return nullptr;
    }
    auto data = std::make_unique<WebData>();
    if (!readText(value, "url", data->url) || !readText(value, "checksum", data->checksum)) {
        ENGINE_LOGE(kLogTag, "album data has a url or checksum that is not text: ignored");
        return nullptr;
    }
    const Json::Value* size = memberOf(value, "size");
    if (size && !size->isNull()) {
        // Whole numbers in the 32-bit range of a pack size only (1e3 is one too).
        if (!size->isInt() || size->asInt() < 0) {
            ENGINE_LOGE(kLogTag, "album %s has an impossible size: ignored", data->url.c_str());
            return nullptr;
        }
        data->size = size->asInt();
    }
    if (!data->url.empty() && !content::isSafeContentUrl(data->url)) {
        ENGINE_LOGE(kLogTag, "album url %s could leave the download folder: ignored",
                    data->url.c_str());
        return nullptr;
    }
    return data;
}
