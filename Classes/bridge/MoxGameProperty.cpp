// The property store's host calls.
// Each one is a single static call of the host class of the same name.
#include "Classes/bridge/MoxGameProperty.h"

#include "Classes/bridge/HostChannel.h"

using bridge::HostValue;

namespace {
// Turns typed reads and writes into host calls, with nothing cached on this side, so each read
// asks the host again. Setters return nothing, and therefore a failed write is not reported to the
// caller.
constexpr const char* kClass = "MoxGameProperty";
}

MoxGameProperty* MoxGameProperty::sharedInstance() {
    static auto* instance = new MoxGameProperty();
    return instance;
}

void MoxGameProperty::setBool(const std::string& key, bool value) {
    bridge::callHostVoid(kClass, "setBool", "(Ljava/lang/String;Z)V",
                         {HostValue::ofText(key), HostValue::ofBool(value)});
}

void MoxGameProperty::setString(const std::string& key, const std::string& value) {
    bridge::callHostVoid(kClass, "setString", "(Ljava/lang/String;Ljava/lang/String;)V",
                         {HostValue::ofText(key), HostValue::ofText(value)});
}

void MoxGameProperty::setInt(const std::string& key, int32_t value) {
    bridge::callHostVoid(kClass, "setInt", "(Ljava/lang/String;I)V",
                         {HostValue::ofText(key), HostValue::ofInt(value)});
}

void MoxGameProperty::setDouble(const std::string& key, double value) {
    bridge::callHostVoid(kClass, "setDouble", "(Ljava/lang/String;D)V",
                         {HostValue::ofText(key), HostValue::ofDouble(value)});
}

bool MoxGameProperty::getBool(const std::string& key, bool defaultValue) {
    // Two defaults are in play. The caller's goes to the host as an argument, while the trailing
    // false is what the bridge answers if the call itself fails.
    return bridge::callHostBool(kClass, "getBool", "(Ljava/lang/String;Z)Z",
                                {HostValue::ofText(key), HostValue::ofBool(defaultValue)}, false);
}

std::string MoxGameProperty::getString(const std::string& key, const std::string& defaultValue) {
    // This bridge call takes no fallback argument, so a failed read cannot be told from a stored
    // empty text.
    return bridge::callHostText(kClass, "getString",
                                "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
                                {HostValue::ofText(key), HostValue::ofText(defaultValue)});
}

int32_t MoxGameProperty::getInt(const std::string& key, int32_t defaultValue) {
    // With a default of 5, the host receives 5, yet a failed call answers -1. A caller that stores
    // -1 as a real value cannot tell the two apart.
    return bridge::callHostInt(kClass, "getInt", "(Ljava/lang/String;I)I",
                               {HostValue::ofText(key), HostValue::ofInt(defaultValue)}, -1);
}

double MoxGameProperty::getDouble(const std::string& key, double defaultValue) {
    return bridge::callHostDouble(kClass, "getDouble", "(Ljava/lang/String;D)D",
                                  {HostValue::ofText(key), HostValue::ofDouble(defaultValue)},
                                  -1.0);
}
