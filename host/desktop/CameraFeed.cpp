// The webcam reader: libv4l2 streams memory-mapped RGB24 buffers, the reader thread turns each
// into RGBA and swaps it in as the latest frame under a lock the engine thread takes briefly.
#include "host/desktop/CameraFeed.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/Log.h"

namespace desktop_host {

namespace {

constexpr const char* kTag = "CameraProxy";

// Retries an ioctl the signal interrupted.
int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

}  // namespace

// Also cleans up after an open that failed halfway: streaming is stopped only if it had started,
// and only buffers with a mapping are unmapped. The descriptor is closed last because the other
// steps still need it.
V4l2Grabber::~V4l2Grabber() {
    if (fd_ < 0) return;
    if (streaming_) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    for (int i = 0; i < bufferCount_; ++i) {
        if (buffers_[i].start) v4l2_munmap(buffers_[i].start, buffers_[i].length);
    }
    v4l2_close(fd_);
}

std::unique_ptr<V4l2Grabber> V4l2Grabber::open(const std::string& device, std::string* error) {
    // Every failing step returns through here; the half-built grabber is then destroyed by its
    // unique_ptr, which releases what was acquired so far.
    auto fail = [&](const std::string& why) {
        if (error) *error = device + ": " + why;
        return nullptr;
    };
    std::unique_ptr<V4l2Grabber> g(new V4l2Grabber());
    // Non-blocking, so taking a buffer in grab never hangs; the waiting is done by select with a
    // time limit.
    g->fd_ = v4l2_open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (g->fd_ < 0) return fail(std::strerror(errno));
    v4l2_capability caps{};
    if (xioctl(g->fd_, VIDIOC_QUERYCAP, &caps) < 0) return fail("not a Video4Linux device");
    // A driver that fills device_caps describes this one node there, while capabilities covers the
    // whole device and could promise capture that another node provides.
    const uint32_t has =
        caps.capabilities & V4L2_CAP_DEVICE_CAPS ? caps.device_caps : caps.capabilities;
    if (!(has & V4L2_CAP_VIDEO_CAPTURE)) return fail("not a capture device");
    if (!(has & V4L2_CAP_STREAMING)) return fail("cannot stream");

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = kGeneratedWidth;
    fmt.fmt.pix.height = kGeneratedHeight;
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    if (xioctl(g->fd_, VIDIOC_S_FMT, &fmt) < 0) return fail("refuses the RGB format");
    // The driver may change the requested format and size and still report success, so everything
    // is read back from fmt rather than assumed.
    if (fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24) return fail("gives no RGB frames");
    g->width_ = int(fmt.fmt.pix.width);
    g->height_ = int(fmt.fmt.pix.height);
    // Rows may be padded: 638 pixels take 1914 bytes, but the driver may report 1916 per row. A
    // reported 0 is taken as rows without padding.
    g->stride_ = int(fmt.fmt.pix.bytesperline) > 0 ? int(fmt.fmt.pix.bytesperline) : g->width_ * 3;
    if (g->width_ <= 0 || g->height_ <= 0 || g->width_ > engine::kMaxImageSide ||
        g->height_ > engine::kMaxImageSide || g->stride_ < g->width_ * 3) {
        return fail("reports a frame size out of range");
    }

    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(g->fd_, VIDIOC_REQBUFS, &req) < 0 || req.count < 1) return fail("has no buffers");
    // The driver may grant another number than the four asked for; one is enough, and any beyond
    // four are left unused.
    g->bufferCount_ = int(std::min<uint32_t>(req.count, 4));
    for (int i = 0; i < g->bufferCount_; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = uint32_t(i);
        if (xioctl(g->fd_, VIDIOC_QUERYBUF, &buf) < 0) return fail("a buffer cannot be queried");
        void* start = v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, g->fd_,
                                buf.m.offset);
        if (start == MAP_FAILED) return fail("a buffer cannot be mapped");
        // Stored before the buffer is queued, so the destructor unmaps it if queueing fails.
        g->buffers_[i] = {start, buf.length};
        if (xioctl(g->fd_, VIDIOC_QBUF, &buf) < 0) return fail("a buffer cannot be queued");
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(g->fd_, VIDIOC_STREAMON, &type) < 0) return fail("will not start streaming");
    g->streaming_ = true;
    ENGINE_LOGI(kTag, "webcam %s streams %dx%d", device.c_str(), g->width_, g->height_);
    return g;
}

FrameGrabber::Result V4l2Grabber::grab(CameraFrame* out) {
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd_, &fds);
    // Waits at most 100 ms, so the reader thread gets back to its stop flag even when the camera
    // delivers nothing.
    timeval timeout{0, 100000};
    const int ready = select(fd_ + 1, &fds, nullptr, nullptr, &timeout);
    if (ready < 0) return errno == EINTR ? Result::Nothing : Result::Failed;
    if (ready == 0) return Result::Nothing;
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_DQBUF, &buf) < 0)
        return errno == EAGAIN ? Result::Nothing : Result::Failed;
    Result result = Result::Nothing;
    // The last row needs no padding: 638x480 with a stride of 1916 needs 1916 * 479 + 1914 =
    // 919678 bytes, two less than 480 full strides.
    const size_t need = size_t(stride_) * size_t(height_ - 1) + size_t(width_) * 3;
    // A short or unexpected buffer is not copied and counts as no frame, but it still goes back to
    // the driver below.
    if (buf.index < uint32_t(bufferCount_) && buf.bytesused >= need &&
        buffers_[buf.index].length >= need) {
        const auto* src = static_cast<const uint8_t*>(buffers_[buf.index].start);
        out->width = width_;
        out->height = height_;
        out->rgba.resize(size_t(width_) * size_t(height_) * 4);
        for (int y = 0; y < height_; ++y) {
            const uint8_t* s = src + size_t(y) * size_t(stride_);
            uint8_t* d = &out->rgba[size_t(y) * size_t(width_) * 4];
            for (int x = 0; x < width_; ++x, s += 3, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
            }
        }
        result = Result::Frame;
    }
    // Queued again only after the copy, since the driver may then overwrite it. Skipping this for
    // bad frames would leave the driver without buffers.
    if (xioctl(fd_, VIDIOC_QBUF, &buf) < 0) return Result::Failed;
    return result;
}

CameraFeed::CameraFeed(std::unique_ptr<FrameGrabber> grabber) : grabber_(std::move(grabber)) {
    // Started in the body, when all members are constructed, because run uses them at once.
    thread_ = std::thread([this] { run(); });
}

CameraFeed::~CameraFeed() {
    // The join lets a grab in progress finish, so the grabber and the mutex are destroyed only
    // after the thread has stopped using them.
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
}

void CameraFeed::run() {
    // Filled outside the lock, so a slow grab never holds up latest.
    CameraFrame next;
    while (!stop_.load(std::memory_order_acquire)) {
        const FrameGrabber::Result r = grabber_->grab(&next);
        if (r == FrameGrabber::Result::Failed) {
            ENGINE_LOGE(kTag, "the webcam stopped delivering frames");
            // The thread ends for good here, but the last good frame stays available to latest.
            failed_.store(true, std::memory_order_release);
            return;
        }
        if (r != FrameGrabber::Result::Frame) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        // The swap hands the previous frame's memory back to the reader, whose next resize can
        // reuse it.
        std::swap(frame_, next);
        ++serial_;
    }
}

// The caller keeps the serial between calls. With 5 in hand and the feed at 8, it gets frame 8 and
// its serial becomes 8; frames 6 and 7 are skipped. Asking again before a new frame answers false
// and leaves both outputs alone.
bool CameraFeed::latest(CameraFrame* out, uint64_t* serial) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (serial_ == *serial || frame_.empty()) return false;
    *out = frame_;
    *serial = serial_;
    return true;
}

// Counts the frames swapped in, including those latest never handed out.
uint64_t CameraFeed::framesRead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return serial_;
}

}  // namespace desktop_host
