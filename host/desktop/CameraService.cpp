// The desktop camera's source choice, preview picture and file names; see CameraService.h.
#include "host/desktop/CameraService.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "host/desktop/CameraFeed.h"
#include "host/desktop/HostFiles.h"

namespace desktop_host {

namespace {

// Runs the camera behind the app's calls: it picks a source, keeps the current frame, draws it and
// saves photos of it. open() chooses between a webcam feed and the generated scene, and start()
// must follow before there is a picture. Both draw() and takePhoto() go through refresh(), which
// brings the shared frame up to date and marks it for upload, so the photo and the preview come
// from the same data. Photos are written on other threads and wait in a queue until dueReport()
// hands them out. The file name helpers turn text from the app into names inside a folder.
constexpr const char* kTag = "CameraProxy";
// Counted in bytes, not characters.
constexpr size_t kMaxAlbumName = 100;

// lstat does not follow links, so a link that points nowhere still counts as a taken name.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Whether any Video4Linux node is there, so the window's automatic choice stays quiet on a
// machine without one.
bool anyVideoDevice() {
    DIR* dir = ::opendir("/dev");
    if (!dir) return false;
    bool found = false;
    while (const dirent* e = ::readdir(dir)) {
        // Goes by the name alone; whether the device opens and streams is found out by
        // V4l2Grabber::open.
        if (std::string(e->d_name).rfind("video", 0) == 0) found = true;
    }
    ::closedir(dir);
    return found;
}

// A name the app gave for its photo, kept only when it is a plain file name.
bool plainFileName(const std::string& name) {
    // Refusing a leading dot rules out "." and ".." as well as hidden files.
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

}  // namespace

// Slashes are replaced before leading dots and spaces are stripped, so the result is one folder
// name and not a path: "../Trip" becomes ".._Trip" and then "_Trip".
std::string albumFolderName(const std::string& album) {
    std::string name;
    for (const char c : album) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text intact.
        name += (u < 0x20 || u == 0x7f || c == '/' || c == '\\') ? '_' : c;
    }
    // No hidden folder, no "." or "..", no name that is only spaces.
    const size_t first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.size() > kMaxAlbumName) {
        size_t cut = kMaxAlbumName;
        // Back to the start of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        // With a three-byte character at bytes 98 to 100, the cut steps back from 100 to 98, so
        // the character goes as a whole.
        name.resize(cut);
    }
    // Reached for names such as ".." or a few spaces, of which nothing is left.
    if (name.empty()) name = "Numbaroo";
    if (name != album)
        ENGINE_LOGW(kTag, "album \"%s\" is kept as the folder \"%s\"", album.c_str(), name.c_str());
    return name;
}

std::string freeAlbumPath(const std::string& folder, const std::string& localTime,
                          const std::string& ext) {
    const std::string base = joinPath(folder, "IMG_" + localTime);
    // The first try has no number, the next ones end in _2, _3 and so on. After 9999 taken names
    // the empty result tells the caller to give up.
    for (int n = 1; n < 10000; ++n) {
        const std::string path = base + (n == 1 ? std::string() : "_" + std::to_string(n)) + ext;
        if (!exists(path)) return path;
    }
    return std::string();
}

CameraService::CameraService() = default;
CameraService::~CameraService() = default;

// Fractions of the screen, stored unchecked: the caller has to keep them in range. They outlast
// close().
void CameraService::setRect(float left, float top, float width, float height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

bool CameraService::open(CameraMode mode, const std::string& device, std::string* notice) {
    // Opening again ends the old feed first and leaves the camera stopped until the next start().
    if (opened_) close();
    feed_.reset();
    generated_ = true;
    // opened_ stays false here, so a later start() fails too.
    if (mode == CameraMode::None) {
        ENGINE_LOGI(kTag, "this device has no camera");
        return false;
    }
    if (mode == CameraMode::Webcam || (mode == CameraMode::Auto && anyVideoDevice())) {
        std::string why;
        auto grabber = V4l2Grabber::open(device, &why);
        if (grabber) {
            feed_ = std::make_unique<CameraFeed>(std::move(grabber));
            generated_ = false;
        } else {
            ENGINE_LOGW(kTag, "no webcam (%s): showing the generated camera", why.c_str());
            // The user is told only if a webcam was asked for by configuration; the automatic
            // choice just logs it.
            if (mode == CameraMode::Webcam && notice)
                *notice = "No webcam: showing the generated camera";
        }
    }
    opened_ = true;
    // Scene times count up from 0, so -1 makes the first refresh draw. Serial 0 stands for no
    // webcam frame taken yet.
    frameTime_ = -1.0;
    feedSerial_ = 0;
    return true;
}

bool CameraService::start(double hostSeconds) {
    if (!opened_) return false;
    // A second start while running keeps the first start time, so the scene does not jump back to
    // its beginning.
    if (!running_) startSeconds_ = hostSeconds;
    running_ = true;
    return true;
}

void CameraService::close() {
    running_ = false;
    opened_ = false;
    // Destroying the feed stops its thread and waits for it. Clearing the frame afterwards keeps
    // an old picture from showing when the camera is opened again.
    feed_.reset();
    frame_ = CameraFrame();
    frameTime_ = -1.0;
    feedSerial_ = 0;
}

bool CameraService::refresh(double hostSeconds) {
    if (!running_) return false;
    if (feed_) {
        // With nothing newer the previous frame stays in use; the result is false only until the
        // first frame has come.
        if (feed_->latest(&frame_, &feedSerial_)) uploadPending_ = true;
        return !frame_.empty();
    }
    const double t = hostSeconds - startSeconds_;
    // Calls with the same time share one drawing, such as a preview and a photo within one frame.
    if (t != frameTime_) {
        drawGeneratedScene(t, &frame_);
        frameTime_ = t;
        uploadPending_ = true;
    }
    return true;
}

bool CameraService::takePhoto(double hostSeconds, int screenWidth, int screenHeight,
                              const std::string& file, const std::string& asked, double due) {
    if (!refresh(hostSeconds)) return false;
    // Sized like the preview on the screen: half of a width of 1080 gives 540. A tiny rectangle
    // still gives one pixel.
    const int w = std::max(1, int(std::lround(width_ * float(screenWidth))));
    const int h = std::max(1, int(std::lround(height_ * float(screenHeight))));
    Pending p;
    p.asked = asked;
    p.file = file;
    p.due = due;
    // The task gets its own copies of the frame, the mirroring and the path and does not touch the
    // service, so the camera can move on or close while the JPEG is written.
    p.written = std::async(std::launch::async, [frame = frame_, w, h, mirrored = mirrored_, file] {
        const engine::Image photo = previewPicture(frame, w, h, mirrored);
        if (photo.empty() || !photo.saveJpeg(file, 92)) {
            ENGINE_LOGE(kTag, "the photo could not be written to %s", file.c_str());
            return false;
        }
        ENGINE_LOGI(kTag, "photo %dx%d taken: %s", photo.width(), photo.height(), file.c_str());
        return true;
    });
    pending_.push_back(std::move(p));
    return true;
}

bool CameraService::dueReport(double now, Taken* out) {
    // Looks at the oldest photo only, so a later one cannot be reported ahead of it.
    if (pending_.empty() || pending_.front().due > now) return false;
    Pending p = std::move(pending_.front());
    pending_.pop_front();
    out->asked = p.asked;
    out->file = p.file;
    // get() waits until the writing thread is done and gives its result.
    out->written = p.written.get();
    return true;
}

std::string CameraService::nextPhotoPath(const std::string& folder, const std::string& asked) {
    if (!asked.empty()) {
        if (plainFileName(asked)) return joinPath(folder, asked);
        ENGINE_LOGW(kTag, "capture path \"%s\" is not a plain file name: the host names the photo",
                    asked.c_str());
    }
    // Counts on from the last number handed out, as that photo may still be in writing and not yet
    // visible to exists(). After 7 the first try is photo_0008.jpg.
    for (int n = lastPhoto_ + 1; n < 1000000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "photo_%04d.jpg", n);
        const std::string path = joinPath(folder, name);
        if (!exists(path)) {
            lastPhoto_ = n;
            return path;
        }
    }
    return std::string();
}

void CameraService::draw(engine::Renderer& renderer, int pixelWidth, int pixelHeight,
                         double hostSeconds) {
    if (pixelWidth <= 0 || pixelHeight <= 0 || !refresh(hostSeconds)) return;
    // The texture is filled again only for a new frame or when there is none yet.
    if (uploadPending_ || !texture_.exists()) {
        texture_.upload(renderer, frame_.width, frame_.height, frame_.rgba.data());
        uploadPending_ = false;
    }
    const float W = float(pixelWidth), H = float(pixelHeight);
    // The rectangle is given from the screen's top left; GL counts rows from the bottom.
    const float x0 = std::round(left_ * W), x1 = std::round((left_ + width_) * W);
    const float y1 = std::round(H - top_ * H), y0 = std::round(H - (top_ + height_) * H);
    if (x1 <= x0 || y1 <= y0) return;
    const CropRect crop = previewCrop(frame_.width, frame_.height, int(x1 - x0), int(y1 - y0));
    float u0 = crop.x / float(frame_.width), u1 = (crop.x + crop.width) / float(frame_.width);
    // Frame rows start at the top, so the smaller v belongs to the upper corners of the quad.
    const float vTop = crop.y / float(frame_.height);
    const float vBottom = (crop.y + crop.height) / float(frame_.height);
    // Swapping the two u values flips the picture without touching the frame.
    if (mirrored_) std::swap(u0, u1);
    const engine::Size pixels{W, H};
    // Both sizes are the pixel size, so the quad's corners can be given in framebuffer pixels.
    renderer.pushRenderTarget(renderer.defaultFramebuffer(), pixels, pixels);
    const engine::Color4B white(255, 255, 255, 255);
    engine::DrawKey key;
    key.texture = texture_.get();
    engine::Quad* q = renderer.allocQuads(key, 1);
    q->bl = {x0, y0, white, u0, vBottom};
    q->br = {x1, y0, white, u1, vBottom};
    q->tl = {x0, y1, white, u0, vTop};
    q->tr = {x1, y1, white, u1, vTop};
    // The quad has to be drawn before the target is popped, or it would not go to this one.
    renderer.flush();
    renderer.popRenderTarget();
}

CameraPreview CameraService::preview() const {
    CameraPreview p;
    p.running = running_;
    p.mirrored = mirrored_;
    // Tells that a webcam feed is in use, even before the camera is started or a frame has come.
    p.webcam = feed_ != nullptr;
    p.left = left_;
    p.top = top_;
    p.width = width_;
    p.height = height_;
    return p;
}

}  // namespace desktop_host
