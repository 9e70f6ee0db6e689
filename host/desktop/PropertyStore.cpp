// The properties file: {"properties": {key: {"type": "int", "value": 3}, ...},
// "localPushes": [{...}]} (docs/desktop-host.md). Types are kept so each getter reads back
// exactly what its setter wrote.
#include "host/desktop/PropertyStore.h"

#include "engine/base/Log.h"
#include "host/desktop/HostFiles.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace desktop_host {

using bridge::HostValue;

namespace {

constexpr const char* kTag = "DesktopHost";

// Null doubles as the sign that a type cannot be stored. set() turns such a value away and
// valueFromJson() makes only these four types, so whatever sits in values_ has a name here.
const char* typeKey(HostValue::Type type) {
    switch (type) {
        case HostValue::Type::Bool:
            return "bool";
        case HostValue::Type::Int:
            return "int";
        case HostValue::Type::Double:
            return "double";
        case HostValue::Type::Text:
            return "string";
        default:
            return nullptr;
    }
}

// A stored value back from the file; nullopt for anything a writer of this file never makes.
std::optional<HostValue> valueFromJson(const Json::Value& entry) {
    // The object test has to come first, since looking up a member by name in an array or a number
    // is an error in JsonCpp. A missing "type" or "value" reads as null and then fails the type
    // tests below.
    if (!entry.isObject() || !entry["type"].isString()) return std::nullopt;
    const std::string type = entry["type"].asString();
    const Json::Value& v = entry["value"];
    if (type == "bool" && v.isBool()) return HostValue::ofBool(v.asBool());
    // isInt() holds only for whole numbers that fit 32 bits: 3 is accepted, while 3000000000 falls
    // through to nullopt and the property is dropped.
    if (type == "int" && v.isInt()) return HostValue::ofInt(v.asInt());
    if (type == "string" && v.isString()) return HostValue::ofText(v.asString());
    if (type == "double") {
        // Any number will do, because a whole double may stand in the file without a fraction and
        // parse as an integer. The "type" field is what makes it a double again.
        if (v.isNumeric()) return HostValue::ofDouble(v.asDouble());
        // JSON has no literals for these three values, so they are accepted as strings.
        if (v.isString()) {
            const std::string s = v.asString();
            if (s == "nan") return HostValue::ofDouble(std::numeric_limits<double>::quiet_NaN());
            if (s == "inf") return HostValue::ofDouble(std::numeric_limits<double>::infinity());
            if (s == "-inf") return HostValue::ofDouble(-std::numeric_limits<double>::infinity());
        }
    }
    return std::nullopt;
}

}  // namespace

PropertyStore::PropertyStore(std::string path) : path_(std::move(path)) {
    removeStaleTemporaries(path_);
    load();
}

// Runs once, from the constructor, while both maps are still empty. The early returns therefore
// leave an empty store with loaded_ false.
void PropertyStore::load() {
    std::string text;
    if (!readWholeFile(path_, &text)) {
        ENGINE_LOGI(kTag, "no properties file at %s: starting empty", path_.c_str());
        return;
    }
    Json::Value root;
    std::string error;
    // Either section may be absent, but one that is present must have the right shape. This is
    // settled before anything goes into the maps, so a broken file never leaves them half filled.
    bool ok = parseJson(text, &root, &error) && root.isObject();
    if (ok && root.isMember("properties") && !root["properties"].isObject()) ok = false;
    if (ok && root.isMember("localPushes") && !root["localPushes"].isArray()) ok = false;
    if (!ok) {
        const std::string aside = path_ + ".broken";
        // Without the move the next save() would write over the broken file, as it goes to the
        // same path.
        std::rename(path_.c_str(), aside.c_str());
        // The error text is empty when the file parsed but has the wrong shape, such as [] at the
        // top level.
        ENGINE_LOGE(kTag, "properties file %s is broken (%s): starting empty, kept as %s",
                    path_.c_str(), error.empty() ? "unexpected layout" : error.c_str(),
                    aside.c_str());
        return;
    }
    // An absent section becomes a null value here, which has no members, so the loop simply does
    // not run.
    const Json::Value& props = root["properties"];
    for (const std::string& key : props.getMemberNames()) {
        // A bad entry costs only itself. It stays in the file until the next save(), which writes
        // just what is in values_.
        if (auto value = valueFromJson(props[key])) {
            values_[key] = *value;
        } else {
            ENGINE_LOGE(kTag, "property %s in %s has no valid typed value: dropped", key.c_str(),
                        path_.c_str());
        }
    }
    for (const Json::Value& p : root["localPushes"]) {
        // A notification needs its key and its time; the other fields have defaults. If two
        // entries share a key, the later one wins.
        if (!p.isObject() || !p["key"].isString() || !p["fireTime"].isString()) {
            ENGINE_LOGE(kTag, "a local notification in %s is incomplete: dropped", path_.c_str());
            continue;
        }
        LocalPush push;
        push.key = p["key"].asString();
        push.fireTime = p["fireTime"].asString();
        push.message = p.get("message", "").asString();
        push.number = p["number"].isInt() ? p["number"].asInt() : 0;
        push.extra = p.get("extra", "").asString();
        pushes_[push.key] = push;
    }
    // Reached only when the file was read and had the right layout; entries dropped above do not
    // change that.
    loaded_ = true;
}

// Answers a copy, so the caller's value is not affected by a later set().
std::optional<HostValue> PropertyStore::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

// A refused type returns before the map is touched: an older value under that key stays, and the
// file is not rewritten.
void PropertyStore::set(const std::string& key, const HostValue& value) {
    if (!typeKey(value.type())) {
        ENGINE_LOGE(kTag, "property %s: a %s value cannot be stored", key.c_str(),
                    bridge::typeName(value.type()));
        return;
    }
    // Text is cleaned before it is kept, so a getter in this run sees the same text that goes into
    // the file.
    values_[validUtf8(key)] =
        value.type() == HostValue::Type::Text ? HostValue::ofText(validUtf8(value.text())) : value;
    // The whole file is written again on each call, even when the value is the same as before, so
    // setting ten properties means ten writes.
    save();
}

// The map key is taken from push.key, and serialize() writes push.key rather than the map key; the
// two must stay equal for load() to rebuild the same map.
void PropertyStore::setPush(const LocalPush& push) {
    pushes_[push.key] = push;
    save();
}

bool PropertyStore::removePush(const std::string& key) {
    if (!pushes_.erase(key)) return false;
    save();
    return true;
}

void PropertyStore::removeAllPushes() {
    pushes_.clear();
    save();
}

// Both sections are written even when empty. The maps are sorted by key, so the same state gives
// the same order of entries.
std::string PropertyStore::serialize() const {
    Json::Value root(Json::objectValue);
    Json::Value& props = root["properties"] = Json::Value(Json::objectValue);
    for (const auto& [key, value] : values_) {
        Json::Value entry(Json::objectValue);
        entry["type"] = typeKey(value.type());
        entry["value"] = hostValueJson(value);
        props[key] = entry;
    }
    Json::Value& pushes = root["localPushes"] = Json::Value(Json::arrayValue);
    for (const auto& [key, push] : pushes_) {
        Json::Value p(Json::objectValue);
        p["key"] = validUtf8(push.key);
        p["fireTime"] = validUtf8(push.fireTime);
        p["message"] = validUtf8(push.message);
        p["number"] = push.number;
        p["extra"] = validUtf8(push.extra);
        pushes.append(p);
    }
    return styledJson(root);
}

void PropertyStore::save() const {
    writeFileAtomically(path_, serialize());
}

}  // namespace desktop_host
