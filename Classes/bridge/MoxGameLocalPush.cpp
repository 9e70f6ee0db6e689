// The local notifications' host calls.
// Each one is a single static call of the host class of the same name.
#include "Classes/bridge/MoxGameLocalPush.h"

#include "Classes/bridge/HostChannel.h"

using bridge::HostValue;

namespace {
// Forwards the scheduling and cancelling of reminders to the host as void calls, so no result
// comes back and no list of scheduled items is kept on this side.
constexpr const char* kClass = "MoxGameLocalPush";
}

MoxGameLocalPush* MoxGameLocalPush::sharedInstance() {
    static auto* instance = new MoxGameLocalPush();
    return instance;
}

void MoxGameLocalPush::addLocalPush(const MoxGameLocalPushItem& item) {
    // The values must stand in the order and types of the descriptor: three texts, the int, then
    // one more text. A new argument has to change both the descriptor and the list.
    bridge::callHostVoid(
        kClass, "addLocalPush",
        "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;)V",
        {HostValue::ofText(item.key), HostValue::ofText(item.fireTime),
         HostValue::ofText(item.message), HostValue::ofInt(item.number),
         HostValue::ofText(item.extra4)});
}

void MoxGameLocalPush::removeAllLocalPushes() {
    bridge::callHostVoid(kClass, "removeAllLocalPushes", "()V", {});
}

void MoxGameLocalPush::removeLocalPush(const std::string& key) {
    bridge::callHostVoid(kClass, "removeLocalPush", "(Ljava/lang/String;)V",
                         {HostValue::ofText(key)});
}
