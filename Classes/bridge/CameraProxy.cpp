// The camera's host calls and the routing of its callbacks to the one handler.
// Each host call is a single static call of the host class of the same name.
#include "Classes/bridge/CameraProxy.h"

#include "Classes/bridge/HostChannel.h"

using bridge::HostValue;

namespace {
// Carries camera requests out to the host and its results back in. Outgoing methods wrap their
// arguments as HostValues and go through callHostVoid, so a caller gets no sign of a call that
// failed. Results enter by the deliver methods, which pass them to whatever handler is in the slot
// at that moment.
constexpr const char* kClass = "CameraProxy";
}

CameraProxyHandler::~CameraProxyHandler() {
    CameraProxy::sharedInstance()->removeHandler(this);
}

CameraProxy* CameraProxy::sharedInstance() {
    // Never deleted, so a handler destroyed late in the process can still reach it.
    static auto* instance = new CameraProxy();
    return instance;
}

void CameraProxy::initCamera(const CameraProxyInitParam& param) {
    // The values must follow the order and types of the signature, four floats and then a boolean;
    // callHost drops a call that does not match.
    bridge::callHostVoid(kClass, "initCamera", "(FFFFZ)V",
                         {HostValue::ofFloat(param.left), HostValue::ofFloat(param.top),
                          HostValue::ofFloat(param.width), HostValue::ofFloat(param.height),
                          HostValue::ofBool(param.flag)});
}

void CameraProxy::startCamera() {
    bridge::callHostVoid(kClass, "startCamera", "()V", {});
}

void CameraProxy::endCamera() {
    bridge::callHostVoid(kClass, "endCamera", "()V", {});
}

void CameraProxy::switchFace() {
    bridge::callHostVoid(kClass, "switchFace", "()V", {});
}

void CameraProxy::capture(const char* path) {
    // Building a std::string from a null pointer is undefined, hence the substitution.
    bridge::callHostVoid(kClass, "capture", "(Ljava/lang/String;)V",
                         {HostValue::ofText(path ? path : "")});
}

void CameraProxy::registerToPhotoAlbum(const bridge::TextArg& path,
                                       const bridge::TextArg& albumName) {
    bridge::callHostVoid(
        kClass, "registerToPhotoAlbum", "(Ljava/lang/String;Ljava/lang/String;)V",
        {HostValue::ofText(path.text(kClass, "registerToPhotoAlbum", "path")),
         HostValue::ofText(albumName.text(kClass, "registerToPhotoAlbum", "album name"))});
}

void CameraProxy::removeHandler(CameraProxyHandler* handler) {
    // If a new scene has already set itself as handler, the old scene's destructor leaves that
    // newer entry alone.
    if (m_handler == handler) m_handler = nullptr;
}

void CameraProxy::deliverState(int32_t state) {
    if (m_handler) m_handler->onCameraProxyState(state);
}

void CameraProxy::deliverCaptureComplete(const std::string& path, bool success,
                                         const std::string& text) {
    if (m_handler) m_handler->onCameraProxyCaptureComplete(path, success, text);
}

void CameraProxy::deliverRegisterPhotoAlbumComplete(const std::string& path, int32_t result) {
    if (m_handler) m_handler->onCameraProxyRegisterPhotoAlbumComplete(path, result);
}
