// Host messages: the one host call that sends them and the delivery to every handler,
// walked by position so that handlers may leave while a message is delivered.
#include "Classes/bridge/HostClientProxy.h"

#include "Classes/bridge/HostChannel.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

using bridge::HostValue;

namespace {
// Keeps raw, unowned handler pointers in registration order. A message from the host walks that
// list by index, and each running walk lists its index in m_walks so that a removal can shift it.
// Nothing here locks, so adding, removing and delivering belong on one thread.
constexpr const char* kClass = "HostClientProxy";
}

// The derived part is already gone at this point; removal only compares the pointer, so a handler
// that was never added can be destroyed as well.
HostClientProxyHandler::~HostClientProxyHandler() {
    HostClientProxy::sharedInstance()->removeHandler(this);
}

HostClientProxy* HostClientProxy::sharedInstance() {
    static auto* instance = new HostClientProxy();
    return instance;
}

void HostClientProxy::sendMessageToHost(const bridge::TextArg& name, const bridge::TextArg& data) {
    // Class, method and signature must equal the HostClientProxy row in HostMethods.cpp.
    bridge::callHostVoid(kClass, "onMessageFromClient", "(Ljava/lang/String;Ljava/lang/String;)V",
                         {HostValue::ofText(name.text(kClass, "sendMessageToHost", "name")),
                          HostValue::ofText(data.text(kClass, "sendMessageToHost", "data"))});
}

void HostClientProxy::addHandler(HostClientProxyHandler* handler) {
    if (!handler) {
        ENGINE_LOGD(kClass, "addHandler: null handler ignored");
        return;
    }
    if (std::find(m_handlers.begin(), m_handlers.end(), handler) == m_handlers.end()) {
        m_handlers.push_back(handler);
    }
}

void HostClientProxy::removeHandler(HostClientProxyHandler* handler) {
    auto it = std::find(m_handlers.begin(), m_handlers.end(), handler);
    if (it == m_handlers.end()) return;
    // Taken before the erase, which invalidates the iterator.
    const size_t index = static_cast<size_t>(it - m_handlers.begin());
    m_handlers.erase(it);
    for (size_t* position : m_walks) {
        // The walk steps forward after each call; step it back onto the pair that moved down.
        if (index <= *position) *position = *position > 0 ? *position - 1 : SIZE_MAX;
    }
}

void HostClientProxy::deliverMessage(const std::string& name, const std::string& data) {
    size_t position = 0;
    // A handler that triggers another delivery adds a second index; the inner walk ends first and
    // pops its own.
    m_walks.push_back(&position);
    // The size is read again on each pass, so a handler added meanwhile also hears this message.
    for (; position < m_handlers.size(); ++position) {
        m_handlers[position]->onHostClientProxy_OnMessageFromHost(name, data);
    }
    m_walks.pop_back();
}

bool HostClientProxy::isMessage(const std::string& name, const char* expected) {
    if (!expected) return false;
    const size_t length = std::strlen(expected);
    if (name.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        // tolower is undefined for negative char values, hence the casts.
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(expected[i]))) {
            return false;
        }
    }
    return true;
}
