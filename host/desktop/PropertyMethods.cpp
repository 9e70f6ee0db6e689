// MoxGameProperty on the desktop: the typed store of PropertyStore. A getter finds the value
// only under its own type; a value stored as another type answers the caller's default, with a
// log line, as a key the getter has never seen.
#include "engine/base/Log.h"
#include "host/desktop/HostState.h"

namespace desktop_host {

using bridge::HostValue;

namespace {

constexpr const char* kClass = "MoxGameProperty";

MethodHandler setter() {
    return [](DesktopHost::State& s, const bridge::HostArgs& a) {
        s.properties->set(a[0].text(), a[1]);
        return HostValue::none();
    };
}

MethodHandler getter() {
    return [](DesktopHost::State& s, const bridge::HostArgs& a) {
        const HostValue& fallback = a[1];
        auto stored = s.properties->get(a[0].text());
        if (!stored) return fallback;
        if (stored->type() != fallback.type()) {
            ENGINE_LOGW(kClass, "property %s is a %s, read as a %s: default answered",
                        a[0].text().c_str(), bridge::typeName(stored->type()),
                        bridge::typeName(fallback.type()));
            return fallback;
        }
        return *stored;
    };
}

}  // namespace

void addPropertyMethods(MethodTable& table) {
    for (const char* type : {"Bool", "String", "Int", "Double"}) {
        table[std::string(kClass) + ".set" + type] = setter();
        table[std::string(kClass) + ".get" + type] = getter();
    }
}

}  // namespace desktop_host
