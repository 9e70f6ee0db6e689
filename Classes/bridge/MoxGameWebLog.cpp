// Analytics: one host "addLogArgs" per parameter pair, then "sendLog" with the event name.
// The variadic form reads its pairs up to the first null.
#include "Classes/bridge/MoxGameWebLog.h"

#include "Classes/bridge/HostChannel.h"
#include "engine/base/Log.h"

#include <cstdarg>

using bridge::HostValue;

namespace {
constexpr const char* kClass = "MoxGameWebLog";

void addLogArgs(const std::string& key, const std::string& value) {
    bridge::callHostVoid(kClass, "addLogArgs", "(Ljava/lang/String;Ljava/lang/String;)V",
                         {HostValue::ofText(key), HostValue::ofText(value)});
}

void sendLog(const std::string& event) {
    bridge::callHostVoid(kClass, "sendLog", "(Ljava/lang/String;)V", {HostValue::ofText(event)});
}
}  // namespace

MoxGameWebLog* MoxGameWebLog::sharedInstance() {
    static auto* instance = new MoxGameWebLog();
    return instance;
}

void MoxGameWebLog::log(const char* event, ...) {
    if (!event) {
        // Pairs already added would ride along with the next event: add none.
        ENGINE_LOGD(kClass, "log: null event name, nothing sent");
        return;
    }
    va_list ap;
    va_start(ap, event);
    for (;;) {
        const char* key = va_arg(ap, const char*);
        if (!key) break;
        const char* value = va_arg(ap, const char*);
        if (!value) break;
        addLogArgs(key, value);
    }
    va_end(ap);
    sendLog(event);
}

void MoxGameWebLog::logEvent(const std::string& event,
                             const std::vector<std::pair<std::string, std::string>>& params) {
    for (const auto& param : params)
        addLogArgs(param.first, param.second);
    sendLog(event);
}
