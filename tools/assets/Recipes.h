// The generator's groups: one recipe file (JSON) makes one group of assets. Each builder reads
// its recipe, writes below the asset root and lists what it wrote.
#pragma once

#include <json/json.h>

#include "engine/base/RefPtr.h"
#include "engine/image/Font.h"

#include <string>
#include <vector>

namespace assetgen {

struct GroupContext {
    std::string root;      // the asset root, absolute
    std::string workDir;   // the group's scratch folder, absolute, emptied by the caller
    std::string fontPath;  // the face for every picture's text
    std::vector<std::string> outputs;  // asset names written, in order
};

// By the recipe's "kind": "pictures", "voices", "sounds" or "movie". False (logged) on a
// broken recipe or a failed tool; files already written stay listed in ctx.outputs.
bool buildGroup(const Json::Value& recipe, GroupContext& ctx);

bool buildPictures(const Json::Value& recipe, GroupContext& ctx);
bool buildVoices(const Json::Value& recipe, GroupContext& ctx);
bool buildSounds(const Json::Value& recipe, GroupContext& ctx);
bool buildMovie(const Json::Value& recipe, GroupContext& ctx);

// Copies every regular file below `from` into the root under the same relative name.
bool copyTree(const std::string& from, GroupContext& ctx);

// ---- Shared pieces ------------------------------------------------------------------------

// Recipe reads that never throw (jsoncpp's own accessors do on a value of the wrong type). A
// missing member reads as the default; one of the wrong type as a value that every check
// refuses: NaN, INT_MIN, the empty text, null.
const Json::Value& member(const Json::Value& object, const char* key);
const Json::Value& element(const Json::Value& list, Json::ArrayIndex index);
double numberOf(const Json::Value& object, const char* key, double fallback);
int intOf(const Json::Value& object, const char* key, int fallback);
int intAt(const Json::Value& list, Json::ArrayIndex index);
std::string textOf(const Json::Value& object, const char* key, const std::string& fallback = "");
// A value's text: itself when it is text, else empty.
std::string textValue(const Json::Value& value);

// The numbers a recipe lists: {"tables": [2, 9], "multipliers": [1, 12]} gives every distinct
// product, "values" adds single numbers, "from"/"to" adds a range; sorted, without repeats.
// Empty (logged) when the description is broken or would give more than 10000 numbers.
std::vector<int> expandNumbers(const Json::Value& description);

// A number spoken in words from a table of "1".."9", "10", "100" (and "0"): tens and
// hundreds read the way Japanese and Chinese read them (じゅう, にじゅう, ひゃくはち).
// Empty when a word the number needs is missing or the number is outside 0..999.
std::string numberInWords(int n, const Json::Value& words);

// The face at path, held only by the answer (no autorelease pool keeps it); none (logged)
// when it cannot be loaded.
engine::RefPtr<engine::Font> loadFace(const std::string& path);

// "{n}" in a template replaced by the value.
std::string substitute(const std::string& pattern, const std::string& key,
                       const std::string& value);

// One sound described by notes, synthesised with sox into a WAV file (absolute path). The
// description: {"tempo": beats a minute, "rate": Hz, "tracks": [{"wave": ..., "volume": 0..1,
// "notes": "C5/1 E5/0.5 r/0.5 C5-C6/2"}], "repeat": times}.
bool synthesiseWav(const Json::Value& sound, const std::string& workDir, const std::string& stem,
                   const std::string& wavPath);

// Encodes a WAV as Ogg Vorbis at root/name (through a temporary name in the same folder).
bool encodeOgg(const std::string& wavPath, const std::string& root, const std::string& name,
               int rate);

}  // namespace assetgen
