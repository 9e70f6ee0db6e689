// Named text messages between the app and the host, both ways, and the names both sides use.
// Every registered handler hears every message from the host.
#pragma once

#include <string>
#include <vector>

#include "Classes/bridge/HostText.h"

class HostClientProxyHandler {
public:
    // Leaves the proxy's handler set, so a scene that left without removing itself never hears
    // a later message.
    virtual ~HostClientProxyHandler();

    // Texts are valid only during the call. Compare names with HostClientProxy::isMessage.
    virtual void onHostClientProxy_OnMessageFromHost(const std::string& name,
                                                     const std::string& data) = 0;
};

class HostClientProxy {
public:
    // Sent to the host.
    static constexpr const char* MSG_CHECK_PERMISSION = "check_permission";
    static constexpr const char* MSG_INIT_STATS = "initstats";
    static constexpr const char* MSG_TOAST = "toast";
    static constexpr const char* MSG_MSGBOX_FOR_ORBEO = "msgboxfororbeo";
    static constexpr const char* MSG_SEND_LOG_TO_XIAOMI = "sendLogToXiaomi";
    static constexpr const char* MSG_NOTI_EXIT = "noti_exit";
    static constexpr const char* MSG_COPY_DEVICE_ID = "copydeviceid";
    static constexpr const char* MSG_OPENSOURCE_LICENSE = "opensource_license";
    static constexpr const char* MSG_VANTEL_MOVIE_PLAY_ERROR = "vantel_movie_play_error";
    // Received from the host.
    static constexpr const char* MSG_EXIT = "exit";
    static constexpr const char* MSG_MSGBOX_FOR_ORBEO_RESULT = "msgboxfororbeoresult";
    // The data of "check_permission" when every permission was granted.
    static constexpr const char* DATA_PERMISSION_SUCCESS_ALL = "SUCCESS_ALL";

    static HostClientProxy* sharedInstance();

    // A null name or data (a missing string-table text) is sent as empty text.
    void sendMessageToHost(const bridge::TextArg& name, const bridge::TextArg& data);

    // A handler is in the set at most once; order of registration is the order of delivery.
    void addHandler(HostClientProxyHandler* handler);
    void removeHandler(HostClientProxyHandler* handler);
    const std::vector<HostClientProxyHandler*>& getHandlers() const { return m_handlers; }

    // A message from the host to every handler. Handlers may join or leave meanwhile: one that
    // left before its turn is not called, and none that stays is skipped.
    void deliverMessage(const std::string& name, const std::string& data);

    // Message names are compared without regard to case.
    static bool isMessage(const std::string& name, const char* expected);

private:
    HostClientProxy() = default;

    std::vector<HostClientProxyHandler*> m_handlers;
    std::vector<size_t*> m_walks;
};
