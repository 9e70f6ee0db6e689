// The desktop host's movie player: one decode worker per movie, frames handed to the engine
// thread through a small queue, shown at the player's clock (the sound's when it plays, else the
// host clock) and drawn as the layer under the app's scene.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/desktop/FrameTexture.h"
#include "host/desktop/VideoDecoder.h"

namespace engine {
class Renderer;
}

namespace desktop_host {

// What a load reads: a file or url, or a byte range of a pack.
struct VideoSource {
    std::string path;
    bool range = false;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// What the player reports; called on the engine thread from update().
struct VideoEvents {
    std::function<void(int positionMs, int durationMs)> prepared;
    std::function<void(int positionMs, int durationMs)> playingInfo;
    std::function<void()> complete;
    std::function<void()> error;
};

class VideoPlayer {
public:
    // With sound the movie's audio goes to SDL's output and its clock leads; without (the
    // simulator, tests) update() waits for the frame of the host clock's moment, so the same
    // script shows the same frames.
    explicit VideoPlayer(bool sound);
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Stops any movie and starts a worker on this one; it starts paused at 0.
    void load(const VideoSource& source, double now);
    // Ends the movie and drops its picture.
    void stop();
    void play(double now);
    void pause(double now);
    // Lands on the first frame at or after ms; past the end the movie completes.
    void seek(int ms, double now);
    // 0 fills the screen, 3 letter-boxes the picture with black bars.
    void setViewMode(int mode) { viewMode_ = mode; }

    // Once per frame on the engine thread with the host clock (seconds).
    void update(double now, const VideoEvents& events);
    // The video layer in framebuffer pixels; nothing without a movie.
    void draw(engine::Renderer& renderer, int pixelWidth, int pixelHeight);

    bool active() const { return state_ != State::Idle; }
    int positionMs(double now) const;
    int durationMs() const { return static_cast<int>(durationMs_); }
    // The picture shown now (empty before the first frame), for tests.
    const VideoFrame& shownFrame() const { return shown_; }

    // How often playing-info is reported, in seconds.
    static constexpr double kInfoInterval = 0.25;

private:
    enum class State { Idle, Opening, Prepared, Completed, Failed };

    void work(VideoSource source, uint64_t serial);
    void stopWorker();
    void openAudio();
    void closeAudio();
    // The sound output: SDL's queue on a device of its own, or the mixer's music slot.
    static void mixMusic(void* self, uint8_t* stream, int bytes);
    void soundQueue(const std::vector<int16_t>& samples);
    int64_t soundQueuedFrames() const;
    void soundClear();
    void soundPause(bool paused);

    const bool sound_;
    int viewMode_ = 0;

    // Shared with the worker under mutex_.
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<VideoFrame> frames_;
    bool quit_ = false;
    bool opened_ = false;
    bool ended_ = false;
    bool failed_ = false;
    int64_t openedDuration_ = 0;
    std::atomic<bool> workerHasAudio_{false};
    // Set while a worker is told to stop: its blocking reads give up.
    std::atomic<bool> cancel_{false};
    // A seek for the worker, and the serial of the seek its frames belong to.
    bool seekPending_ = false;
    int64_t seekTarget_ = 0;
    uint64_t seekSerial_ = 0;
    uint64_t frameSerial_ = 0;
    std::thread worker_;

    // Engine thread only.
    State state_ = State::Idle;
    bool playing_ = false;
    // The clock: position = base + (now − since) while playing.
    int64_t basePos_ = 0;
    double since_ = 0.0;
    int64_t durationMs_ = 0;
    double nextInfo_ = 0.0;
    VideoFrame shown_;
    bool uploadPending_ = false;
    FrameTexture texture_;

    // SDL's audio output (0: none) and the movie time its queue ends at.
    uint32_t audioDevice_ = 0;
    bool hooked_ = false;
    // Either output is open.
    bool soundOn_ = false;
    std::atomic<bool> soundPaused_{true};
    mutable std::mutex mixMutex_;
    std::deque<int16_t> mixSamples_;
    std::atomic<int64_t> audioQueuedEndMs_{0};
};

}  // namespace desktop_host
