// Reading the content catalogue into fresh tables, and the list of files the host's patcher
// must fetch. Nothing here talks to the host, so DataManager swaps in only whole results and
// the fuzzer can drive the reader on its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "Classes/content/ContentData.h"

namespace content {

struct AlbumTable {
    std::map<int32_t, std::unique_ptr<AlbumData>> albums;
    // Catalogue order, each id once.
    std::vector<int32_t> order;
};

using ConfigTable = std::map<std::string, std::unique_ptr<ConfigData>>;

// The member of an object, or none (also for a value that is no object).
const Json::Value* member(const Json::Value& object, const std::string& name);

// Any JSON text, without comments and with a nesting limit; false leaves root unchanged.
bool parseJson(const std::string& text, Json::Value& root, bool failIfExtra = false);

// Parses a catalogue document; false, with a log line, when the text is not one JSON object
// (trailing bytes after it count as broken: a cut or doubled download).
bool parseCatalogue(const std::string& text, Json::Value& root);

// The album array of the content locale ("album_list_" + locale, else "album_list"). Elements
// that are not objects or have no 32-bit integer id are left out with a log line; a repeated
// id replaces the earlier album and keeps the earlier place in the order.
AlbumTable readAlbums(const Json::Value& root, const std::string& contentLocale);

// The "config" array; entries whose "k", "v" or "vt" is an array or object are left out.
ConfigTable readConfig(const Json::Value& root);

// Configuration keys are compared lower-cased and trimmed.
std::string configKey(const std::string& key);

// The patch list for the language code: "[]" unless some file entry is chosen; otherwise the
// chosen objects, one per url in ascending url order, in jsoncpp's styled form.
std::string buildPatchList(const std::string& text, const std::string& languageCode);

}  // namespace content
