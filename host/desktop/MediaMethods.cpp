// The movie player's methods and, for any media method the desktop does not implement, the
// answer of a host without the service, with a log line. The movie player is
// VideoPlayerMethods.cpp, the camera CameraMethods.cpp, sharing ShareMethods.cpp.
#include "Classes/bridge/HostEntryPoints.h"
#include "Classes/bridge/HostMethods.h"
#include "engine/base/Log.h"
#include "host/desktop/HostState.h"
#include "host/desktop/VideoPlayerMethods.h"

namespace desktop_host {

using bridge::HostValue;

namespace {

HostValue zeroOf(HostValue::Type type) {
    switch (type) {
        case HostValue::Type::Bool:
            return HostValue::ofBool(false);
        case HostValue::Type::Int:
            return HostValue::ofInt(0);
        case HostValue::Type::Long:
            return HostValue::ofLong(0);
        case HostValue::Type::Float:
            return HostValue::ofFloat(0.0f);
        case HostValue::Type::Double:
            return HostValue::ofDouble(0.0);
        case HostValue::Type::Text:
            return HostValue::ofText("");
        default:
            return HostValue::none();
    }
}

MethodHandler absent(const bridge::HostMethod& row) {
    std::vector<HostValue::Type> params;
    HostValue::Type result = HostValue::Type::Void;
    bridge::parseSignature(row.signature, &params, &result);
    const std::string cls = row.hostClass, method = row.method;
    const HostValue answer = zeroOf(result);
    return [cls, method, answer](DesktopHost::State&, const bridge::HostArgs&) {
        ENGINE_LOGD(cls.c_str(), "%s: not on this host yet, answered %s", method.c_str(),
                    answer.describe().c_str());
        return answer;
    };
}

}  // namespace

void addMediaMethods(MethodTable& t) {
    size_t count = 0;
    const bridge::HostMethod* rows = bridge::hostMethods(&count);
    for (size_t i = 0; i < count; ++i) {
        const std::string cls = rows[i].hostClass;
        if (cls == "MoviePlayerProxy" || cls == "CameraProxy" || cls == "ShareHelper") {
            t[cls + "." + rows[i].method] = absent(rows[i]);
        }
    }
    addVideoPlayerMethods(t);
}

}  // namespace desktop_host
