// The desktop camera's own state, apart from the host methods that drive it: which source feeds
// it, the preview rectangle and face, the GL picture under the scene, and the naming of photo and
// album files. Engine thread only (the webcam's reader thread lives inside CameraFeed).
#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>

#include "engine/image/Image.h"
#include "host/desktop/FrameTexture.h"
#include "host/desktop/CameraPicture.h"
#include "host/desktop/DesktopHost.h"

namespace engine {
class Renderer;
}

namespace desktop_host {

class CameraFeed;

// The states the desktop camera reports through onCameraProxyState.
constexpr int32_t kCameraOpened = 1;
constexpr int32_t kCameraStarted = 2;
constexpr int32_t kCameraEnded = 3;
constexpr int32_t kCameraFaceSwitched = 4;
// The shutter: the app flashes the screen.
constexpr int32_t kCameraShutter = 5;
// No camera to open or start (CameraMode::None).
constexpr int32_t kCameraUnavailable = 6;

// The album argument as one folder name: never a path, never hidden, never empty. Separators,
// control characters and leading dots or spaces go; at most 100 bytes (whole UTF-8 characters);
// "Numbaroo" when nothing is left.
std::string albumFolderName(const std::string& album);
// "IMG_" + the fourteen-digit local time + ext in folder, with "_2", "_3" ... when taken; empty
// when no free name is found.
std::string freeAlbumPath(const std::string& folder, const std::string& localTime,
                          const std::string& ext);

class CameraService {
public:
    CameraService();
    ~CameraService();
    CameraService(const CameraService&) = delete;
    CameraService& operator=(const CameraService&) = delete;

    // Fractions of the screen from its top left, already checked.
    void setRect(float left, float top, float width, float height);
    // Chooses the source for the mode; false for CameraMode::None. A notice for a person (a
    // webcam that would not open) goes to *notice.
    bool open(CameraMode mode, const std::string& device, std::string* notice);
    bool opened() const { return opened_; }
    // The preview runs from hostSeconds (the generated scene's time 0); false without a source.
    bool start(double hostSeconds);
    bool running() const { return running_; }
    // Stops the preview, the webcam's thread and drops the GL picture.
    void close();
    void switchFace() { mirrored_ = !mirrored_; }

    // What the preview shows now, at the preview rectangle's size on a screen of the given
    // pixels (at least 1 x 1), scaled and written as a JPEG to file by a worker, so the engine
    // thread does not wait on the encoding; false (nothing started) without a picture.
    bool takePhoto(double hostSeconds, int screenWidth, int screenHeight, const std::string& file,
                   const std::string& asked, double due);
    // A photo whose report is due.
    struct Taken {
        std::string asked;
        std::string file;
        bool written = false;
    };
    // The oldest photo whose report is due by now, waiting for its worker; false when none is.
    bool dueReport(double now, Taken* out);
    // A new photo file in folder: the app's name when it gave a plain file name, else
    // "photo_NNNN.jpg", the first number not taken.
    std::string nextPhotoPath(const std::string& folder, const std::string& asked);

    // The preview in framebuffer pixels (origin bottom left, as GL draws).
    void draw(engine::Renderer& renderer, int pixelWidth, int pixelHeight, double hostSeconds);

    CameraPreview preview() const;

private:
    // Brings `frame_` up to date; false when there is no picture yet.
    bool refresh(double hostSeconds);

    bool opened_ = false;
    bool running_ = false;
    bool mirrored_ = false;
    bool generated_ = true;
    float left_ = 0.f, top_ = 0.f, width_ = 1.f, height_ = 1.f;
    double startSeconds_ = 0.0;
    std::unique_ptr<CameraFeed> feed_;

    CameraFrame frame_;
    // The generated scene's time of frame_, or the webcam frame's serial.
    double frameTime_ = -1.0;
    uint64_t feedSerial_ = 0;
    bool uploadPending_ = false;
    FrameTexture texture_;
    int lastPhoto_ = 0;

    struct Pending {
        std::string asked;
        std::string file;
        double due = 0.0;
        std::future<bool> written;
    };
    // Photos being written, oldest first; a worker touches only its own copy of the frame.
    std::deque<Pending> pending_;
};

}  // namespace desktop_host
