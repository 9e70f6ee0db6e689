// A small screen that uses the host the way the app's screens do (a message box, a permission
// request, a toast, analytics, properties, host messages, the camera, the album and sharing),
// so the simulator's host steps and expectations have something real to act on before the
// app's own screens exist.
#pragma once

#include <string>

#include "Classes/bridge/CameraProxy.h"
#include "Classes/bridge/HostClientProxy.h"
#include "Classes/bridge/MoxGameMsgBox.h"
#include "Classes/bridge/ShareHelper.h"
#include "Classes/framework/PlioScene.h"
#include "engine/platform/Permissions.h"

class HostSampleScene : public PlioScene,
                        public MoxGameMsgBoxHandler,
                        public HostClientProxyHandler,
                        public engine::PermissionResultHandler,
                        public CameraProxyHandler,
                        public ShareHelperHandler {
public:
    // The user id of its box, and the property counting how often the screen was opened.
    static constexpr int kBoxUserId = 7;
    static constexpr const char* kVisitsKey = "host_sample_visits";

    static HostSampleScene* create();
    const char* getClassName() const override { return "HostSampleScene"; }
    bool init() override;

    void onEnter() override;
    void onExit() override;
    // The buttons' click commands: "@onClick(box)", "@onClick(ask)", "@onClick(toast)", and
    // below them "@onClick(camera)" (the preview in the middle square, the background gone),
    // "@onClick(capture)" (a photo, registered in the album) and "@onClick(share)" (the last
    // photo to the system's chooser).
    void onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override;

    void onMoxGameMsgBoxResult(int32_t userId, int32_t buttonIndex) override;
    void onMoxGameMsgInputBoxResult(int32_t userId, int32_t buttonIndex,
                                    const std::string& text) override;
    void onHostClientProxy_OnMessageFromHost(const std::string& name,
                                             const std::string& data) override;
    void onRequestPermissionResult(const engine::PermissionRequest& request, bool granted,
                                   bool secondFlag) override;
    void onCameraProxyState(int32_t state) override;
    void onCameraProxyCaptureComplete(const std::string& path, bool success,
                                      const std::string& file) override;
    void onCameraProxyRegisterPhotoAlbumComplete(const std::string& path, int32_t result) override;
    void onShareImageResult(int32_t result) override;

    static constexpr const char* kShareText = "Hello from the sample";

private:
    void addButton(const char* name, const engine::Color4B& color, float x, float y, float side);

    engine::Node* background_ = nullptr;
    std::string photo_;
};
