// The webcam behind the desktop camera: a reader thread that keeps the latest frame of a frame
// grabber (Video4Linux through libv4l2, which converts every camera format to RGB), so the engine
// thread only copies a finished frame and never waits on the device.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/desktop/CameraPicture.h"

namespace desktop_host {

// Where frames come from; grab() runs on the feed's thread only.
class FrameGrabber {
public:
    enum class Result { Frame, Nothing, Failed };
    virtual ~FrameGrabber() = default;
    // Waits a short while (about 0.1 s at most) for the next frame. Nothing: none came yet;
    // Failed: the device is gone and the feed ends.
    virtual Result grab(CameraFrame* out) = 0;
};

// A Video4Linux capture device, asked for RGB at about 640 x 480 through libv4l2.
class V4l2Grabber : public FrameGrabber {
public:
    ~V4l2Grabber() override;
    // Null (error says why) when the device cannot be opened or will not stream.
    static std::unique_ptr<V4l2Grabber> open(const std::string& device, std::string* error);
    Result grab(CameraFrame* out) override;

private:
    V4l2Grabber() = default;
    struct Buffer {
        void* start = nullptr;
        size_t length = 0;
    };
    int fd_ = -1;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    Buffer buffers_[4];
    int bufferCount_ = 0;
    bool streaming_ = false;
};

class CameraFeed {
public:
    explicit CameraFeed(std::unique_ptr<FrameGrabber> grabber);
    // Stops the thread and waits for it.
    ~CameraFeed();
    CameraFeed(const CameraFeed&) = delete;
    CameraFeed& operator=(const CameraFeed&) = delete;

    // Copies the latest frame into out when it is newer than *serial (which it then updates);
    // false when nothing newer has come.
    bool latest(CameraFrame* out, uint64_t* serial) const;
    // The grabber failed and the thread ended.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    uint64_t framesRead() const;

private:
    void run();

    std::unique_ptr<FrameGrabber> grabber_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    mutable std::mutex mutex_;
    CameraFrame frame_;
    uint64_t serial_ = 0;
    std::thread thread_;
};

}  // namespace desktop_host
