// The recipe kinds and the helpers they share: number lists, numbers in words, templates and
// the copy of the text resources.
#include "tools/assets/Recipes.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/image/FileIO.h"
#include "tools/assets/AssetPaths.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

namespace assetgen {

namespace {
// Reads recipe values without judging them: a missing or null member becomes the fallback, and a
// value of the wrong type becomes a marker (NaN, INT_MIN or an empty string) for the caller to
// refuse. buildGroup() picks a builder by the recipe's "kind". Other helpers expand number lists,
// spell numbers, fill in patterns and load faces, while copyTree() copies a folder into the asset
// root and records the names in the context.
constexpr const char* kTag = "assetgen";
constexpr size_t kMaxNumbers = 10000;

// Allows at most 10000 integers with both ends counted: 1..10000 passes because 9999 < 10000,
// 1..10001 does not. a and b may be set even when the range is refused, so only a true answer
// makes them usable.
bool pairOf(const Json::Value& v, int& a, int& b) {
    if (!v.isArray() || v.size() != 2 || !v[0].isInt() || !v[1].isInt()) return false;
    a = v[0].asInt();
    b = v[1].asInt();
    return a <= b && a >= -100000 && b <= 100000 && int64_t(b) - a < int64_t(kMaxNumbers);
}
}  // namespace

// An absent key or a non-object gives a shared null value. Looping over that runs zero times, so
// callers can iterate optional lists without testing for them.
const Json::Value& member(const Json::Value& object, const char* key) {
    static const Json::Value kNull;
    if (!object.isObject()) return kNull;
    const Json::Value* v = object.find(key, key + std::strlen(key));
    return v ? *v : kNull;
}

const Json::Value& element(const Json::Value& list, Json::ArrayIndex index) {
    static const Json::Value kNull;
    return list.isArray() && index < list.size() ? list[index] : kNull;
}

double numberOf(const Json::Value& object, const char* key, double fallback) {
    const Json::Value& v = member(object, key);
    if (v.isNull()) return fallback;
    // NaN fails range comparisons, so callers write checks in the form !(x > low && x <= high) to
    // refuse it along with bad numbers.
    return v.isNumeric() ? v.asDouble() : std::nan("");
}

namespace {
int asWholeInt(double d) {
    // The range test must precede the cast, since converting an out-of-range double is undefined;
    // NaN fails it too. INT_MIN is outside the range because it is the error answer: 24.0 gives
    // 24, 2.5 gives INT_MIN.
    if (!(d >= double(INT_MIN) + 1 && d <= double(INT_MAX)) || d != std::floor(d)) return INT_MIN;
    return int(d);
}
}  // namespace

int intOf(const Json::Value& object, const char* key, int fallback) {
    return asWholeInt(numberOf(object, key, fallback));
}

int intAt(const Json::Value& list, Json::ArrayIndex index) {
    const Json::Value& v = element(list, index);
    return v.isNumeric() ? asWholeInt(v.asDouble()) : INT_MIN;
}

std::string textOf(const Json::Value& object, const char* key, const std::string& fallback) {
    const Json::Value& v = member(object, key);
    if (v.isNull()) return fallback;
    return textValue(v);
}

std::string textValue(const Json::Value& value) {
    return value.isString() ? value.asString() : std::string();
}

bool buildGroup(const Json::Value& recipe, GroupContext& ctx) {
    if (!recipe.isObject()) {
        ENGINE_LOGE(kTag, "a recipe is a JSON object");
        return false;
    }
    const std::string kind = textOf(recipe, "kind", "");
    if (kind == "pictures") return buildPictures(recipe, ctx);
    if (kind == "voices") return buildVoices(recipe, ctx);
    if (kind == "sounds") return buildSounds(recipe, ctx);
    if (kind == "movie") return buildMovie(recipe, ctx);
    ENGINE_LOGE(kTag, "unknown recipe kind \"%s\"", kind.c_str());
    return false;
}

// Collects products, range and listed values in one set, so the answer is ascending without
// duplicates: tables [2, 3] with multipliers [1, 3] give 2, 3, 4, 6, 9. An empty answer means a
// refused description or one that lists nothing.
std::vector<int> expandNumbers(const Json::Value& description) {
    std::set<int> numbers;
    if (!description.isObject()) {
        ENGINE_LOGE(kTag, "a number list is an object");
        return {};
    }
    if (description.isMember("tables") || description.isMember("multipliers")) {
        int t0, t1, m0, m1;
        if (!pairOf(member(description, "tables"), t0, t1) ||
            !pairOf(member(description, "multipliers"), m0, m1) ||
            int64_t(t1 - t0 + 1) * (m1 - m0 + 1) > int64_t(kMaxNumbers)) {
            ENGINE_LOGE(kTag, "\"tables\" and \"multipliers\" are [low, high] pairs");
            return {};
        }
        for (int t = t0; t <= t1; ++t)
            for (int m = m0; m <= m1; ++m)
                numbers.insert(t * m);
    }
    if (description.isMember("from") || description.isMember("to")) {
        int a, b;
        // An absent end is appended as null, which pairOf() refuses, so "from" without "to" is an
        // error and not an open range.
        Json::Value range(Json::arrayValue);
        range.append(member(description, "from"));
        range.append(member(description, "to"));
        if (!pairOf(range, a, b)) {
            ENGINE_LOGE(kTag, "\"from\" and \"to\" give a range of integers");
            return {};
        }
        for (int n = a; n <= b; ++n)
            numbers.insert(n);
    }
    for (const Json::Value& v : member(description, "values")) {
        if (!v.isInt()) {
            ENGINE_LOGE(kTag, "\"values\" holds integers");
            return {};
        }
        numbers.insert(v.asInt());
    }
    if (numbers.size() > kMaxNumbers) {
        ENGINE_LOGE(kTag, "more than %zu numbers", kMaxNumbers);
        return {};
    }
    return std::vector<int>(numbers.begin(), numbers.end());
}

// Joins words looked up under the keys 0 to 10 and 100, leaving out a one before ten or hundred:
// 215 uses 2, 100, 10 and 5. A missing word empties the whole answer, so no half-spelt number gets
// out.
std::string numberInWords(int n, const Json::Value& words) {
    if (n < 0 || n > 999 || !words.isObject()) return std::string();
    auto word = [&](int k, bool& ok) {
        const std::string w = textOf(words, std::to_string(k).c_str());
        if (w.empty()) ok = false;
        return w;
    };
    bool ok = true;
    if (n == 0) {
        const std::string zero = word(0, ok);
        return ok ? zero : std::string();
    }
    std::string text;
    const int hundreds = n / 100, tens = n / 10 % 10, units = n % 10;
    if (hundreds > 0) text += (hundreds > 1 ? word(hundreds, ok) : std::string()) + word(100, ok);
    if (tens > 0) text += (tens > 1 ? word(tens, ok) : std::string()) + word(10, ok);
    if (units > 0) text += word(units, ok);
    return ok ? text : std::string();
}

engine::RefPtr<engine::Font> loadFace(const std::string& path) {
    engine::PoolScope pool;  // drains the face's autorelease before the answer is used
    engine::RefPtr<engine::Font> face(engine::Font::createFromFile(path));
    if (!face) ENGINE_LOGE(kTag, "cannot load the face %s", path.c_str());
    return face;
}

std::string substitute(const std::string& pattern, const std::string& key,
                       const std::string& value) {
    const std::string mark = "{" + key + "}";
    std::string out = pattern;
    // The search resumes behind the inserted value, so a value that itself contains the mark is
    // not expanded again and the loop ends.
    for (size_t at = out.find(mark); at != std::string::npos;
         at = out.find(mark, at + value.size())) {
        out.replace(at, mark.size(), value);
    }
    return out;
}

bool copyTree(const std::string& from, GroupContext& ctx) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        // is_regular_file() follows links, so links to files need the second test to be left out.
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) {
            names.push_back(fs::relative(it->path(), from, ec).generic_string());
        }
    }
    if (ec) {
        ENGINE_LOGE(kTag, "cannot list %s: %s", from.c_str(), ec.message().c_str());
        return false;
    }
    // Listing order depends on the file system; sorting makes the order of outputs stable. If a
    // copy fails midway, the earlier files stay written and listed.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::vector<uint8_t> bytes;
        if (!engine::readWholeFile((fs::path(from) / name).string(), bytes, kTag) ||
            !writeAsset(ctx.root, name, bytes)) {
            return false;
        }
        ctx.outputs.push_back(name);
    }
    return true;
}

}  // namespace assetgen
