// CameraProxy on the desktop: the preview drawn under the app's scene in the rectangle of
// initCamera (the app's frame picture lies over it), fed by a webcam or the generated scene;
// capture writes what the preview shows as a JPEG in the writable folder; registering copies
// a photo into the configured album. Reports go out as queued callbacks.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Classes/bridge/HostEntryPoints.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/renderer/GLObjects.h"
#include "engine/renderer/Renderer.h"
#include "host/desktop/CameraFeed.h"
#include "host/desktop/CameraPicture.h"
#include "host/desktop/CameraService.h"
#include "host/desktop/HostFiles.h"
#include "host/desktop/HostState.h"

namespace desktop_host {

using bridge::HostValue;

namespace {

// Answers the app's camera calls, which arrive by name through the method table, and links the
// camera to the frame loop. The handlers share one CameraService, made on first use and kept in
// the host state, and they answer through queued callbacks instead of their return value. The
// usual path is initCamera to place and open the camera, startCamera to run its clock, then
// drawCameraLayer for the picture. A capture is split in two: the handler starts the photo, and
// updateCamera later collects its result and queues the report. Registering a photo works on files
// alone and needs no camera.
constexpr const char* kClass = "CameraProxy";
// The shutter sounds at once; the photo is ready a moment later, as on a phone.
constexpr double kCaptureSeconds = 0.3;
// Photos larger than this are not a photo of ours.
constexpr long long kMaxPhotoBytes = 64LL * 1024 * 1024;

// stat follows symbolic links, so a link to a regular file counts, while a folder or device does
// not. The size is written only on success.
bool isFile(const std::string& path, long long* size = nullptr) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (size) *size = static_cast<long long>(st.st_size);
    return true;
}

// A dot before the last slash belongs to a folder, so "a.b/photo" gets ".jpg". "X.PNG" gives
// ".png", and an ending other than .png or .jpeg falls back to ".jpg".
std::string extensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ".jpg";
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png" || ext == ".jpeg" ? ext : ".jpg";
}

void queueState(DesktopHost::State& s, int32_t state) {
    s.queueCallback(kClass, "nativeNotifyOnCameraProxyState", {HostValue::ofInt(state)},
                    [state] { bridge::entry::CameraProxy_nativeNotifyOnCameraProxyState(state); });
}

// due is on the clock of s.now(). The strings are captured by value because the callback runs
// after the caller's own strings may be gone.
void queueCaptured(DesktopHost::State& s, const std::string& path, bool ok, const std::string& file,
                   double due) {
    s.queueCallback(
        kClass, "nativeNotifyOnCameraProxyCaptureComplete",
        {HostValue::ofText(path), HostValue::ofBool(ok), HostValue::ofText(file)},
        [path, ok, file] {
            bridge::entry::CameraProxy_nativeNotifyOnCameraProxyCaptureComplete(path, ok, file);
        },
        due);
}

// A result of 0 means the photo was registered and path is then the new copy; with other results
// path is the one the app passed in.
void queueRegistered(DesktopHost::State& s, const std::string& path, int32_t result) {
    s.queueCallback(
        kClass, "nativeNotifyOnCameraProxyRegisterPhotoAlbumComplete",
        {HostValue::ofText(path), HostValue::ofInt(result)}, [path, result] {
            bridge::entry::CameraProxy_nativeNotifyOnCameraProxyRegisterPhotoAlbumComplete(path,
                                                                                           result);
        });
}

CameraService& cameraOf(DesktopHost::State& s) {
    if (!s.camera) s.camera = std::make_shared<CameraService>();
    return *s.camera;
}

// A fraction of the screen, from outside input: NaN and values outside 0..1 are clamped.
float fraction(float v, float fallback) {
    // Infinities take the fallback too instead of being clamped: 0 for an edge, 1 for a size.
    if (!std::isfinite(v)) return fallback;
    return std::clamp(v, 0.f, 1.f);
}

HostValue initCamera(DesktopHost::State& s, const bridge::HostArgs& a) {
    CameraService& cam = cameraOf(s);
    const float raw[4] = {a[0].asFloat(), a[1].asFloat(), a[2].asFloat(), a[3].asFloat()};
    float left = fraction(raw[0], 0.f), top = fraction(raw[1], 0.f);
    // The size is cut to what is left beside the edge, so left 0.25 with width 0.9 gives a width
    // of 0.75.
    float width = std::min(fraction(raw[2], 1.f), 1.f - left);
    float height = std::min(fraction(raw[3], 1.f), 1.f - top);
    // An area of zero, such as left 1 which leaves no width, turns into the whole screen so that
    // there is a preview to see.
    if (width <= 0.f || height <= 0.f) {
        left = top = 0.f;
        width = height = 1.f;
    }
    // Values already in range pass through unchanged, so exact comparison is enough to find a
    // correction. NaN is unequal to everything and therefore warns as well.
    if (left != raw[0] || top != raw[1] || width != raw[2] || height != raw[3]) {
        ENGINE_LOGW(kClass,
                    "initCamera(%g, %g, %g, %g) is not a rectangle on the screen: the "
                    "preview takes (%g, %g, %g, %g)",
                    double(raw[0]), double(raw[1]), double(raw[2]), double(raw[3]), double(left),
                    double(top), double(width), double(height));
    }
    cam.setRect(left, top, width, height);
    std::string notice;
    // A webcam that cannot be used still counts as opened, because the generated scene takes its
    // place. False comes back only when the configuration says there is no camera.
    const bool ok = cam.open(s.config.camera, s.config.cameraDevice, &notice);
    if (!notice.empty()) s.showText(notice, false);
    queueState(s, ok ? kCameraOpened : kCameraUnavailable);
    return HostValue::none();
}

HostValue startCamera(DesktopHost::State& s, const bridge::HostArgs&) {
    CameraService& cam = cameraOf(s);
    // Closing clears the opened state, so a start after endCamera also comes through here and
    // loses the earlier rectangle.
    if (!cam.opened()) {
        // A start without initCamera: the whole screen, as the platform's default view.
        std::string notice;
        ENGINE_LOGW(kClass, "startCamera before initCamera: the preview fills the screen");
        cam.setRect(0.f, 0.f, 1.f, 1.f);
        cam.open(s.config.camera, s.config.cameraDevice, &notice);
        if (!notice.empty()) s.showText(notice, false);
    }
    // The result of open() above can be ignored: if it failed, the camera is still not opened and
    // start() refuses here.
    if (!cam.start(s.hostTime())) {
        queueState(s, kCameraUnavailable);
        return HostValue::none();
    }
    installUnderlay(s);
    queueState(s, kCameraStarted);
    return HostValue::none();
}

HostValue endCamera(DesktopHost::State& s, const bridge::HostArgs&) {
    // Ending a camera that is not open does nothing and sends no state, so a second endCamera is
    // silent.
    if (!s.camera || !s.camera->opened()) return HostValue::none();
    s.camera->close();
    queueState(s, kCameraEnded);
    return HostValue::none();
}

HostValue switchFace(DesktopHost::State& s, const bridge::HostArgs&) {
    // Goes through cameraOf, so the face can be switched before the camera is opened; the report
    // is sent in either case.
    CameraService& cam = cameraOf(s);
    cam.switchFace();
    queueState(s, kCameraFaceSwitched);
    return HostValue::none();
}

HostValue capture(DesktopHost::State& s, const bridge::HostArgs& a) {
    const std::string asked = a[0].text();
    CameraService& cam = cameraOf(s);
    // Taken once at the top so that success and failure are reported after the same delay: a call
    // at 12.0 is answered from 12.3 on.
    const double due = s.now() + kCaptureSeconds;
    if (!cam.running()) {
        ENGINE_LOGE(kClass, "capture without a running camera: nothing taken");
        queueCaptured(s, asked, false, "", due);
        return HostValue::none();
    }
    const std::string folder = joinPath(s.config.writableDir, "camera");
    std::string file;
    // On failure file stays empty, which leads into the shared failure report below.
    if (!makeFolders(folder)) {
        ENGINE_LOGE(kClass, "the photo folder %s cannot be made", folder.c_str());
    } else {
        file = cam.nextPhotoPath(folder, asked);
    }
    // Queued before the photo is tried, so the app gets the shutter state even when the capture
    // then fails.
    queueState(s, kCameraShutter);
    // An empty path stops before takePhoto. Success here means only that the picture was taken
    // over for writing; the final result, including a failed write, is reported by updateCamera.
    if (file.empty() || !cam.takePhoto(s.hostTime(), s.config.screenWidth, s.config.screenHeight,
                                       file, asked, due)) {
        ENGINE_LOGE(kClass, "no photo could be taken");
        queueCaptured(s, asked, false, "", due);
    }
    return HostValue::none();
}

HostValue registerToPhotoAlbum(DesktopHost::State& s, const bridge::HostArgs& a) {
    const std::string path = a[0].text();
    const std::string folder = joinPath(s.config.albumDir, albumFolderName(a[1].text()));
    const int configured = s.config.albumResult;
    // A non-zero configured result is answered before the file is looked at, so that outcome can
    // be had with a path that does not exist.
    if (configured != 0) {
        ENGINE_LOGI(kClass, "registering %s answered %d as configured", path.c_str(), configured);
        queueRegistered(s, path, configured);
        return HostValue::none();
    }
    long long size = 0;
    std::string bytes;
    // The order matters: isFile fills in size, and the size limit is checked before the file is
    // read into memory. The format is then judged by the content, not by the file name.
    if (!isFile(path, &size) || size > kMaxPhotoBytes || !readWholeFile(path, &bytes) ||
        engine::Image::detectFormat(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ==
            engine::ImageFormat::Unknown) {
        ENGINE_LOGE(kClass, "%s is not a photo that can be registered", path.c_str());
        queueRegistered(s, path, 2);
        return HostValue::none();
    }
    if (!makeFolders(folder)) {
        ENGINE_LOGE(kClass, "the album folder %s cannot be made", folder.c_str());
        queueRegistered(s, path, 2);
        return HostValue::none();
    }
    // The copy is named after the local time, not after the source, and an empty path means that
    // no free name was found.
    const std::string copy = freeAlbumPath(folder, s.localText(s.now()), extensionOf(path));
    if (copy.empty() || !writeFileAtomically(copy, bytes)) {
        ENGINE_LOGE(kClass, "the photo could not be copied into %s", folder.c_str());
        queueRegistered(s, path, 2);
        return HostValue::none();
    }
    ENGINE_LOGI(kClass, "photo registered in the album: %s", copy.c_str());
    // Cuts off the album root and the one separator behind it: with root "album",
    // "album/Trip/x.jpg" is shown as "Trip/x.jpg".
    s.showText("Saved to the album: " + copy.substr(s.config.albumDir.size() + 1), false);
    queueRegistered(s, copy, 0);
    return HostValue::none();
}

}  // namespace

// The keys are the class and method names the app calls by, so renaming one here cuts that call
// off from its handler.
void addCameraMethods(MethodTable& t) {
    t["CameraProxy.initCamera"] = initCamera;
    t["CameraProxy.startCamera"] = startCamera;
    t["CameraProxy.endCamera"] = endCamera;
    t["CameraProxy.switchFace"] = switchFace;
    t["CameraProxy.capture"] = capture;
    t["CameraProxy.registerToPhotoAlbum"] = registerToPhotoAlbum;
}

void drawCameraLayer(DesktopHost::State& s, engine::Renderer& renderer) {
    if (!s.camera || !s.camera->running()) return;
    int w = renderer.defaultFramebufferWidth(), h = renderer.defaultFramebufferHeight();
    // Without a known framebuffer size the director's frame size stands in.
    if (w <= 0 || h <= 0) {
        const engine::Size frame = engine::Director::getInstance()->getFrameSize();
        w = int(frame.width);
        h = int(frame.height);
    }
    s.camera->draw(renderer, w, h, s.hostTime());
}

void updateCamera(DesktopHost::State& s) {
    if (!s.camera) return;
    // A photo's report goes out once it is due and written, in the order they were taken.
    CameraService::Taken taken;
    // Several photos can come due in one update, hence the loop. dueReport waits for a photo still
    // being written, so this call can block for that long.
    while (s.camera->dueReport(s.now(), &taken)) {
        // The delay has already passed, so the report is queued with no further one. A failed
        // write gives an empty file name, like a failure in capture.
        queueCaptured(s, taken.asked, taken.written, taken.written ? taken.file : "", 0.0);
    }
}

// Unlike endCamera this sends no state to the app. Photos already taken stay queued in the
// service.
void stopCamera(DesktopHost::State& s) {
    if (s.camera) s.camera->close();
}

CameraPreview DesktopHost::cameraPreview() const {
    CameraPreview p;
    // With no camera made yet, the caller gets the default values of CameraPreview.
    if (state_->camera) p = state_->camera->preview();
    return p;
}

}  // namespace desktop_host
