// libFuzzer target for the catalogue reader and the patch-list writer: any bytes as a
// catalogue, read for a few locales. Nothing may crash or throw, every album kept has one place
// in the order and only safe urls, and the patch list is always a JSON array of objects with
// distinct urls in ascending order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "Classes/content/ContentCatalogue.h"
#include "Classes/content/ContentUrl.h"
#include "engine/base/Log.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void checkAlbums(const content::AlbumTable& table) {
    require(table.order.size() == table.albums.size());
    std::set<int32_t> seen;
    for (int32_t id : table.order) {
        require(seen.insert(id).second);
        auto found = table.albums.find(id);
        require(found != table.albums.end() && found->second->albumItemId == id);
        const WebData* web = found->second->webData.get();
        if (!web) continue;
        require(web->size >= 0);
        require(web->url.empty() || content::isSafeContentUrl(web->url));
    }
}

void checkPatchList(const std::string& list) {
    if (list == "[]") return;
    Json::Value parsed;
    require(content::parseJson(list, parsed, true));
    require(parsed.isArray() && parsed.size() > 0);
    std::string previous;
    for (Json::ArrayIndex i = 0; i < parsed.size(); ++i) {
        const Json::Value& object = parsed[i];
        require(object.isObject());
        const Json::Value* url = content::member(object, "url");
        require(url && url->isString() && !url->asString().empty());
        require(content::isSafeContentUrl(url->asString()));
        require(i == 0 || previous < url->asString());
        previous = url->asString();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (engine::setLogLevel(engine::LogLevel::Silent), true);
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value root;
    if (content::parseCatalogue(text, root)) {
        for (const char* locale : {"en", "zh", "ko"})
            checkAlbums(content::readAlbums(root, locale));
        for (const auto& entry : content::readConfig(root))
            require(entry.first == entry.second->key &&
                    entry.first == content::configKey(entry.first));
    }
    for (const char* language : {"en", "ko"})
        checkPatchList(content::buildPatchList(text, language));
    content::isSafeContentUrl(text);
    return 0;
}
