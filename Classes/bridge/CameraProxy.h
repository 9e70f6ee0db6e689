// The host's camera: a live preview in a screen rectangle, capture to a file, registering a
// photo in the album, and the one handler that hears the results.
#pragma once

#include <cstdint>
#include <string>

#include "Classes/bridge/HostText.h"

// The preview rectangle as fractions of the screen, and the flag the capture scene sets.
struct CameraProxyInitParam {
    float left = 0.0f;
    float top = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    bool flag = true;
};

class CameraProxyHandler {
public:
    // Clears the camera's handler slot if it still points here, so a scene that left without
    // clearing it never hears a late callback.
    virtual ~CameraProxyHandler();

    virtual void onCameraProxyState(int32_t state) = 0;
    // Texts are valid only during the call.
    virtual void onCameraProxyCaptureComplete(const std::string& path, bool success,
                                              const std::string& text) = 0;
    virtual void onCameraProxyRegisterPhotoAlbumComplete(const std::string& path,
                                                         int32_t result) = 0;
};

class CameraProxy {
public:
    static CameraProxy* sharedInstance();

    void initCamera(const CameraProxyInitParam& param);
    void startCamera();
    void endCamera();
    void switchFace();
    // A null path is sent as an empty text.
    void capture(const char* path);
    // A null album name (a missing string-table text) is sent as empty text.
    void registerToPhotoAlbum(const bridge::TextArg& path, const bridge::TextArg& albumName);

    // The one handler (null clears it).
    void setHandler(CameraProxyHandler* handler) { m_handler = handler; }
    CameraProxyHandler* getHandler() const { return m_handler; }
    // Clears the slot if it holds the handler.
    void removeHandler(CameraProxyHandler* handler);

    // The host's callbacks; without a handler they do nothing.
    void deliverState(int32_t state);
    void deliverCaptureComplete(const std::string& path, bool success, const std::string& text);
    void deliverRegisterPhotoAlbumComplete(const std::string& path, int32_t result);

private:
    CameraProxy() = default;

    CameraProxyHandler* m_handler = nullptr;
};
