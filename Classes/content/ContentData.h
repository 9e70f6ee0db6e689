// The catalogue's records: an album's download description, the album with its state on this
// device, and one configuration value. Tables of DataManager own them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Json {
class Value;
}

class WebData {
public:
    std::string url;
    int32_t size = 0;
    std::string checksum;

    // None for a null value (or anything that is not an object, which could not carry the
    // keys); a missing key gives the empty text or 0. Keys of the wrong type, a size outside
    // 0 ... 2^31-1 or a url that could escape the download folder give none, with a log line:
    // such an album is never downloaded rather than downloaded wrong.
    static std::unique_ptr<WebData> createFromJSON(const Json::Value& value);
};

class AlbumData {
public:
    int32_t albumItemId = 0;
    std::unique_ptr<WebData> webData;
    bool downloaded = false;
    bool available = false;
    // Downloaded fraction, 0 to 1.
    float progress = 1.0f;
};

class ConfigData {
public:
    // Empty for a plain value, "file" for a file entry (whose value is a JSON object as text).
    std::string valueType;
    // Lower-cased and trimmed.
    std::string key;
    std::string value;

    static constexpr const char* kTypeFile = "file";
};
