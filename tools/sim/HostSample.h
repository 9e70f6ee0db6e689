// A small screen that uses the host the way the app's screens do (a message box, a permission
// request, a toast, analytics, properties, host messages), so the simulator's host steps and
// expectations have something real to act on before the app's own screens exist.
#pragma once

#include <string>

#include "Classes/bridge/HostClientProxy.h"
#include "Classes/bridge/MoxGameMsgBox.h"
#include "Classes/framework/PlioScene.h"
#include "engine/platform/Permissions.h"

class HostSampleScene : public PlioScene,
                        public MoxGameMsgBoxHandler,
                        public HostClientProxyHandler,
                        public engine::PermissionResultHandler {
public:
    // The user id of its box, and the property counting how often the screen was opened.
    static constexpr int kBoxUserId = 7;
    static constexpr const char* kVisitsKey = "host_sample_visits";

    static HostSampleScene* create();
    const char* getClassName() const override { return "HostSampleScene"; }
    bool init() override;

    void onEnter() override;
    void onExit() override;
    // The buttons' click commands: "@onClick(box)", "@onClick(ask)", "@onClick(toast)".
    void onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override;

    void onMoxGameMsgBoxResult(int32_t userId, int32_t buttonIndex) override;
    void onMoxGameMsgInputBoxResult(int32_t userId, int32_t buttonIndex,
                                    const std::string& text) override;
    void onHostClientProxy_OnMessageFromHost(const std::string& name,
                                             const std::string& data) override;
    void onRequestPermissionResult(const engine::PermissionRequest& request, bool granted,
                                   bool secondFlag) override;

private:
    void addButton(const char* name, const engine::Color4B& color, float x);
};
