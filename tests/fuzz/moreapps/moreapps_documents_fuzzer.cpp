// libFuzzer target for the more-apps documents: any bytes are read as a version, list and data
// document under two environments. Nothing may crash, and every address or id that the readers
// let through must keep to the rules that keep files and commands safe.
#include "Classes/moreapps/MoreAppsData.h"
#include "engine/base/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace MoreApps;

bool hasParentSegment(const std::string& text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// What the manager hands to the host or the file utilities must pass one of the two checks,
// and neither check may pass a way out of its folder.
void checkAddress(const std::string& url) {
    const bool web = isWebAddress(url);
    const bool resource = isSafeResourcePath(url);
    if (web && resource) std::abort();
    if ((web || resource) && (hasParentSegment(url) || url.find('\\') != std::string::npos)) {
        std::abort();
    }
    if (resource && (url.empty() || url[0] == '/' || url.find(':') != std::string::npos)) {
        std::abort();
    }
}

void checkDocument(const DataDocument& doc, const EnvVar& env) {
    for (const auto& images : doc.images) {
        if (!isSafeId(images->id)) std::abort();
        for (const auto& picture : {images->banner, images->icon, images->text, images->topBanner}) {
            if (picture) checkAddress(picture->url);
        }
    }
    for (const auto& link : doc.links) {
        if (!isSafeId(link->id)) std::abort();
    }
    for (const auto* ids : {&doc.topBannerIds, &doc.thumbIconIds, &doc.appIds}) {
        for (const std::string& id : *ids) {
            if (id == env.appId || !doc.imagesMap.count(id) || !doc.linkMap.count(id)) std::abort();
        }
    }
    for (const auto& icon : doc.noticeIcons) {
        if (!(icon.weight >= 0.0)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogLevel(engine::LogLevel::Silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Json::Value root = parseDocument(text);

    checkAddress(readListAddress(root));
    checkAddress(readDataAddress(root, "numbaroo"));
    checkAddress(text);

    EnvVar blank;
    EnvVar korean;
    korean.appId = "numbaroo";
    korean.countryCode = "kr";
    korean.language = reduceLanguage(text.substr(0, 16));
    korean.osVersion = parseOsVersion(text.substr(0, 16));
    for (const EnvVar* env : {&blank, &korean}) {
        DataDocument doc;
        if (DataDocument::read(root, *env, &doc)) checkDocument(doc, *env);
    }
    // The raw text as a condition list, against a value from its own first bytes.
    checkConditionContaining(text.substr(0, 8), text);
    return 0;
}
