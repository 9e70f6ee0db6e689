// The share helper's host calls and the routing of the share result to its handler.
// Each host call is a single static call of the host class of the same name.
#include "Classes/bridge/ShareHelper.h"

#include "Classes/bridge/HostChannel.h"

using bridge::HostValue;

namespace {
constexpr const char* kClass = "ShareHelper";
}

ShareHelperHandler::~ShareHelperHandler() {
    ShareHelper::sharedInstance()->removeHandler(this);
}

ShareHelper* ShareHelper::sharedInstance() {
    static auto* instance = new ShareHelper();
    return instance;
}

bool ShareHelper::checkShareTarget(int32_t target) {
    return bridge::callHostBool(kClass, "checkShareTarget", "(I)Z", {HostValue::ofInt(target)},
                                false);
}

void ShareHelper::shareImage(int32_t target, const bridge::TextArg& imagePath,
                             const bridge::TextArg& text, ShareHelperHandler* handler) {
    m_handler = handler;
    bridge::callHostVoid(kClass, "shareImage", "(ILjava/lang/String;Ljava/lang/String;)V",
                         {HostValue::ofInt(target),
                          HostValue::ofText(imagePath.text(kClass, "shareImage", "image path")),
                          HostValue::ofText(text.text(kClass, "shareImage", "text"))});
}

void ShareHelper::removeHandler(ShareHelperHandler* handler) {
    if (m_handler == handler) m_handler = nullptr;
}

void ShareHelper::deliverShareImageResult(int32_t result) {
    if (m_handler) m_handler->onShareImageResult(result);
}
