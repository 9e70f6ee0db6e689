// The one way screens show a message box: through the host's box, or in the hosted edition as
// a host message whose answer comes back as another host message.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Classes/bridge/HostClientProxy.h"

class MoxGameMsgBoxHandler;

class MoxGameMsgBoxCustom : public HostClientProxyHandler {
public:
    // Joins and splits the pieces of a hosted box.
    static constexpr const char* kSeparator = "_!@#$_";

    // Created on first use and registered with the host's message channel for good.
    static MoxGameMsgBoxCustom* sharedInstance();

    void show(MoxGameMsgBoxHandler* handler, int32_t userId, const std::string& title,
              const std::string& message, const std::string& button);
    void show(MoxGameMsgBoxHandler* handler, int32_t userId, const std::string& title,
              const std::string& message, const std::string& button, const std::string& button2);

    void onHostClientProxy_OnMessageFromHost(const std::string& name,
                                             const std::string& data) override;

    // A handler that goes away takes itself off the hosted boxes' records, so a late answer
    // cannot reach it.
    void removeHandler(MoxGameMsgBoxHandler* handler);
    MoxGameMsgBoxHandler* handlerFor(int32_t userId) const;

private:
    MoxGameMsgBoxCustom() = default;
    void sendHosted(MoxGameMsgBoxHandler* handler, int32_t userId, const std::string& packed);

    std::map<int32_t, MoxGameMsgBoxHandler*> m_handlers;
};
