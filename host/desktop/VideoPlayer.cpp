// The movie player's clock, worker and video layer. The worker only decodes and converts; the
// engine thread owns the clock, the texture and every report, so the app hears of the movie
// only through the host's queued callbacks.
#include "host/desktop/VideoPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"

namespace desktop_host {

namespace {

// Plays one movie at a time by splitting it between a decode thread and the engine thread. load()
// starts the worker, which puts pictures in a short queue and sends sound straight to the output.
// update() then picks the picture due at positionMs(), moves the state on from Opening to Prepared
// and finally to Completed or Failed, and fires the events, while draw() uploads and shows the
// chosen picture. mutex_ guards the queue and the worker's flags, and cv_ wakes both sides.
// stopWorker() must finish before the shared state is reset for another movie.
constexpr const char* kTag = "MoviePlayerProxy";
// Frames decoded ahead of the clock.
constexpr size_t kQueuedFrames = 4;
// A movie whose frames stop this long before its stated length is cut off: broken, not done.
constexpr int64_t kShortBy = 500;

}  // namespace

// sound_ is what was asked for and soundOn_ is what was obtained. If no output opens, sound_ stays
// true, so update() still does not block for frames.
VideoPlayer::VideoPlayer(bool sound) : sound_(sound) {
    if (sound_) openAudio();
}

VideoPlayer::~VideoPlayer() {
    // The worker queues sound, so it is joined before the output closes.
    stopWorker();
    closeAudio();
}

void VideoPlayer::openAudio() {
    // SDL counts these calls: the success here is matched by one quit, either below when no output
    // is found or in closeAudio().
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ENGINE_LOGE(kTag, "no sound output (%s): movies follow the host clock", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = VideoDecoder::kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioSpec got{};
    // Allowing no changes makes SDL convert behind the scenes, so the queue holds 4-byte stereo
    // frames whatever the hardware uses. No callback is set because samples are pushed with
    // SDL_QueueAudio.
    audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (audioDevice_ != 0) {
        SDL_PauseAudioDevice(audioDevice_, 1);
        soundOn_ = true;
        return;
    }
    // An output that takes one client (a plain ALSA device, SDL's dummy) is the engine's
    // mixer's already: the movie's sound then takes the mixer's music slot while a movie is
    // loaded (the scenes that play movies stop their music).
    int freq = 0, channels = 0;
    Uint16 format = 0;
    // mixMusic copies samples without converting them, so the mixer has to run at the same rate,
    // format and channel count.
    if (Mix_QuerySpec(&freq, &format, &channels) != 0 && freq == VideoDecoder::kAudioRate &&
        format == AUDIO_S16SYS && channels == 2) {
        hooked_ = true;
        soundOn_ = true;
        return;
    }
    ENGINE_LOGE(kTag, "cannot open the sound output (%s): movies follow the host clock",
                SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void VideoPlayer::closeAudio() {
    if (hooked_) {
        // The mixer holds a pointer to this player, so the hook is removed before the player goes
        // away.
        Mix_HookMusic(nullptr, nullptr);
        hooked_ = false;
    }
    if (audioDevice_ != 0) SDL_CloseAudioDevice(audioDevice_);
    if (soundOn_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioDevice_ = 0;
    soundOn_ = false;
}

// Called by the mixer on SDL's audio thread. The buffer is filled with silence first, so a pause
// or a queue that runs short plays as quiet.
void VideoPlayer::mixMusic(void* self, Uint8* stream, int bytes) {
    auto* p = static_cast<VideoPlayer*>(self);
    std::memset(stream, 0, size_t(bytes));
    // Nothing is taken from the queue while paused, which also holds the sound clock still.
    if (p->soundPaused_) return;
    std::lock_guard<std::mutex> lock(p->mixMutex_);
    // Counted in single samples: 4096 bytes ask for 2048 values, that is 1024 stereo frames.
    const size_t n = std::min(p->mixSamples_.size(), size_t(bytes) / sizeof(int16_t));
    auto* out = reinterpret_cast<int16_t*>(stream);
    std::copy(p->mixSamples_.begin(), p->mixSamples_.begin() + std::ptrdiff_t(n), out);
    p->mixSamples_.erase(p->mixSamples_.begin(), p->mixSamples_.begin() + std::ptrdiff_t(n));
}

// The worker calls this while holding mutex_, so the lock order is mutex_ and then mixMutex_.
// Taking them the other way round could deadlock.
void VideoPlayer::soundQueue(const std::vector<int16_t>& samples) {
    if (audioDevice_ != 0) {
        SDL_QueueAudio(audioDevice_, samples.data(),
                       static_cast<Uint32>(samples.size() * sizeof(int16_t)));
    } else if (hooked_) {
        std::lock_guard<std::mutex> lock(mixMutex_);
        mixSamples_.insert(mixSamples_.end(), samples.begin(), samples.end());
    }
}

// A stereo frame is two 16-bit samples, so 4 bytes in SDL's queue or 2 entries in mixSamples_.
// 17640 queued bytes are 4410 frames, or 100 ms.
int64_t VideoPlayer::soundQueuedFrames() const {
    if (audioDevice_ != 0) return SDL_GetQueuedAudioSize(audioDevice_) / 4;
    std::lock_guard<std::mutex> lock(mixMutex_);
    return static_cast<int64_t>(mixSamples_.size() / 2);
}

void VideoPlayer::soundClear() {
    if (audioDevice_ != 0) SDL_ClearQueuedAudio(audioDevice_);
    std::lock_guard<std::mutex> lock(mixMutex_);
    mixSamples_.clear();
}

// The device is paused through SDL, while the mixer keeps calling its hook and relies on
// soundPaused_.
void VideoPlayer::soundPause(bool paused) {
    if (audioDevice_ != 0) SDL_PauseAudioDevice(audioDevice_, paused ? 1 : 0);
    soundPaused_ = paused;
}

// Leaves no worker and a blank shared state; it also works when none was running.
void VideoPlayer::stopWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so a worker about to wait cannot miss it. cancel_ covers the other
        // case, a worker stuck in a read.
        quit_ = true;
    }
    cancel_ = true;
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
    // Cleared only after the join; left set, it would make the next movie's open give up at once.
    cancel_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = false;
    frames_.clear();
    opened_ = ended_ = failed_ = seekPending_ = false;
    workerHasAudio_ = false;
    openedDuration_ = 0;
    if (soundOn_) {
        soundPause(true);
        soundClear();
    }
    audioQueuedEndMs_ = 0;
}

void VideoPlayer::load(const VideoSource& source, double now) {
    stopWorker();
    if (hooked_) Mix_HookMusic(&VideoPlayer::mixMusic, this);
    state_ = State::Opening;
    playing_ = false;
    basePos_ = 0;
    since_ = now;
    durationMs_ = 0;
    shown_ = VideoFrame();
    uploadPending_ = false;
    worker_ = std::thread(&VideoPlayer::work, this, source, ++seekSerial_);
}

void VideoPlayer::stop() {
    stopWorker();
    if (hooked_) Mix_HookMusic(nullptr, nullptr);
    state_ = State::Idle;
    playing_ = false;
    shown_ = VideoFrame();
}

void VideoPlayer::work(VideoSource source, uint64_t) {
    VideoDecoder decoder;
    decoder.setCancel(&cancel_);
    std::string error;
    // Opening happens on the worker, so a slow url does not hold up load().
    const bool ok = source.range
                        ? decoder.openRange(source.path, source.offset, source.size, &error)
                        : decoder.open(source.path, &error);
    if (!ok) {
        ENGINE_LOGE(kTag, "cannot play %s: %s", source.path.c_str(), error.c_str());
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        cv_.notify_all();
        return;
    }
    // Has to follow the open, which resets this setting.
    decoder.setDecodeAudio(soundOn_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_ = true;
        openedDuration_ = decoder.durationMs();
    }
    int64_t skipBefore = 0;
    VideoFrame frame;
    AudioChunk chunk;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Sleeps while four frames are waiting or the movie has ended. A seek or a quit wakes
            // it in either case, so a movie that has ended can still be wound back.
            cv_.wait(lock, [this] {
                return quit_ || seekPending_ || (!ended_ && frames_.size() < kQueuedFrames);
            });
            if (quit_) return;
            if (seekPending_) {
                seekPending_ = false;
                skipBefore = seekTarget_;
                // Seeking may read from disk or network, so the lock is released to keep the
                // engine thread from waiting on it.
                lock.unlock();
                if (!decoder.seek(skipBefore))
                    ENGINE_LOGW(kTag, "seek to %lld ms failed; playing on",
                                static_cast<long long>(skipBefore));
                continue;
            }
        }
        // Decoding runs without the lock; its result is checked against a newer seek once the lock
        // is taken again.
        const VideoDecoder::Next next = decoder.next(&frame, &chunk);
        std::lock_guard<std::mutex> lock(mutex_);
        if (seekPending_) continue;  // decoded before the seek: not wanted
        switch (next) {
            case VideoDecoder::Next::Video:
                // Before a seek's target only the newest frame is kept: the one on screen at
                // the target when no frame falls on it.
                if (frame.ptsMs < skipBefore) frames_.clear();
                // With a target of 1000 and frames at 940, 980 and 1020, 980 replaces 940 and 1020
                // queues behind it. update() can then show 980 until 1020 is due.
                frames_.push_back(std::move(frame));
                frame = VideoFrame();
                cv_.notify_all();
                break;
            case VideoDecoder::Next::Audio:
                if (soundOn_ && chunk.ptsMs >= skipBefore && !chunk.samples.empty()) {
                    soundQueue(chunk.samples);
                    // The movie time at which the queued sound ends. A chunk at 2000 ms with 1882
                    // samples has 941 frames, or 21 ms, which gives 2021.
                    audioQueuedEndMs_ =
                        chunk.ptsMs + static_cast<int64_t>(chunk.samples.size() / 2) * 1000 /
                                          VideoDecoder::kAudioRate;
                    workerHasAudio_ = true;
                }
                break;
            case VideoDecoder::Next::End:
                // The thread stays alive and goes back to waiting, unlike after an error.
                ended_ = true;
                cv_.notify_all();
                break;
            case VideoDecoder::Next::Error:
                ENGINE_LOGE(kTag, "%s: the movie broke off while decoding", source.path.c_str());
                failed_ = true;
                cv_.notify_all();
                return;
        }
    }
}

int VideoPlayer::positionMs(double now) const {
    int64_t pos = basePos_;
    if (state_ == State::Completed) {
        pos = durationMs_;
    } else if (state_ == State::Prepared) {
        if (workerHasAudio_ && soundOn_) {
            // The sound leads: the movie is where the output has got to.
            const int64_t queued = soundQueuedFrames();
            // The end of the queue minus what is still unplayed: 5000 ms with 4410 frames left is
            // 4900.
            pos = audioQueuedEndMs_ - queued * 1000 / VideoDecoder::kAudioRate;
            // Keeps the clock from falling behind the point where the last play, pause or seek set
            // it.
            pos = std::max(pos, basePos_);
        } else if (playing_) {
            pos += static_cast<int64_t>(std::floor((now - since_) * 1000.0 + 0.5));
        }
    }
    // An unknown length is 0 and sets no upper limit.
    if (durationMs_ > 0) pos = std::min(pos, durationMs_);
    return static_cast<int>(std::max<int64_t>(pos, 0));
}

// Before the movie is prepared this only records the wish; update() starts the clock with the
// first picture.
void VideoPlayer::play(double now) {
    if (state_ == State::Prepared && !playing_) {
        basePos_ = positionMs(now);
        since_ = now;
    }
    playing_ = true;
    if (soundOn_) soundPause(false);
}

void VideoPlayer::pause(double now) {
    // Freezes the time reached so the pause itself is not counted. On the host clock, playing from
    // 10.0 to 12.5 s stores 2500, and after resuming at 20.0 the position at 21.0 is 3500.
    if (state_ == State::Prepared && playing_) basePos_ = positionMs(now);
    playing_ = false;
    if (soundOn_) soundPause(true);
}

void VideoPlayer::seek(int ms, double now) {
    if (state_ != State::Prepared && state_ != State::Opening) return;
    const int64_t target = std::max(ms, 0);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Setting the request and emptying the queue under one lock means a frame decoded for the
        // old place cannot slip in afterwards: the worker sees seekPending_ and discards it.
        seekPending_ = true;
        seekTarget_ = target;
        ended_ = false;
        frames_.clear();
        if (soundOn_) soundClear();
        // With the sound queue empty, the sound clock now reads exactly the target.
        audioQueuedEndMs_ = target;
    }
    cv_.notify_all();
    // The reported position is the target even past the end, so such a seek completes.
    basePos_ = target;
    since_ = now;
}

void VideoPlayer::update(double now, const VideoEvents& events) {
    if (state_ != State::Opening && state_ != State::Prepared) return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ == State::Opening) {
        // Without sound the call blocks until there is a first picture or a failure, so opening
        // takes no host frames. With sound it returns and tries again on the next update.
        if (!sound_) cv_.wait(lock, [this] { return failed_ || ended_ || !frames_.empty(); });
        if (!failed_ && frames_.empty() && ended_) {
            ENGINE_LOGE(kTag, "cannot play: the movie has no picture");
            failed_ = true;
        }
        if (failed_) {
            state_ = State::Failed;
            // Events are called without the lock because a handler may call load(), stop() or
            // seek(), which take it.
            lock.unlock();
            if (events.error) events.error();
            return;
        }
        if (frames_.empty()) return;
        shown_ = std::move(frames_.front());
        frames_.pop_front();
        cv_.notify_all();
        uploadPending_ = true;
        state_ = State::Prepared;
        durationMs_ = openedDuration_;
        basePos_ = 0;
        // The clock starts at the first picture, so the time spent opening is not played away.
        since_ = now;
        nextInfo_ = now + kInfoInterval;
        lock.unlock();
        if (events.prepared) events.prepared(0, durationMs());
        return;
    }

    // Read once, so the loop below compares each frame with the same moment.
    const int pos = positionMs(now);
    for (;;) {
        // Late pictures are passed over: at 100 ms a queue of 33, 67, 100 and 133 shows 100 and
        // leaves 133 waiting.
        while (!frames_.empty() && frames_.front().ptsMs <= pos) {
            shown_ = std::move(frames_.front());
            frames_.pop_front();
            uploadPending_ = true;
            cv_.notify_all();
        }
        // A frame left in front lies after this moment, which proves the right one is already
        // shown.
        if (failed_ || ended_ || !frames_.empty() || sound_) break;
        // Without sound the frame of this moment is waited for: the picture is deterministic.
        cv_.wait(lock);
    }
    // For a 60000 ms movie, a last picture at 59400 counts as broken, while one at 59600 is close
    // enough to complete.
    if (!failed_ && ended_ && frames_.empty() && durationMs_ > 0 &&
        shown_.ptsMs + kShortBy < durationMs_) {
        ENGINE_LOGE(kTag, "cannot play on: the movie breaks off at %lld ms of %lld",
                    static_cast<long long>(shown_.ptsMs), static_cast<long long>(durationMs_));
        failed_ = true;
    }
    if (failed_) {
        state_ = State::Failed;
        playing_ = false;
        lock.unlock();
        if (events.error) events.error();
        return;
    }
    const bool soundLeft = workerHasAudio_ && soundOn_ && soundQueuedFrames() > 0;
    // The end needs each picture taken and either the clock at the stated length or the sound
    // played out, since sound may stop short of that length. With an unknown length of 0 the first
    // test holds at once.
    const bool done = ended_ && frames_.empty() &&
                      (pos >= durationMs_ || (workerHasAudio_ && soundOn_ && !soundLeft));
    lock.unlock();
    // A paused movie does not complete by itself, but a seek to the end or beyond completes it
    // even while paused.
    if (done && (playing_ || basePos_ >= durationMs_)) {
        state_ = State::Completed;
        playing_ = false;
        if (events.complete) events.complete();
        return;
    }
    // Kept on a steady beat, whatever the frame times; a frame is a hair early on a summed clock.
    if (playing_ && now + 1e-6 >= nextInfo_) {
        // Steps from the planned time, not from now: due at 10.25 and reached at 10.27, the next
        // is 10.50. After a stall until 11.0 it restarts at 11.25, so missed reports do not come
        // in a burst.
        nextInfo_ += kInfoInterval;
        if (nextInfo_ <= now) nextInfo_ = now + kInfoInterval;
        if (events.playingInfo) events.playingInfo(pos, durationMs());
    }
}

void VideoPlayer::draw(engine::Renderer& renderer, int pixelWidth, int pixelHeight) {
    if (state_ == State::Idle || state_ == State::Failed || shown_.rgba.empty()) return;
    if (pixelWidth <= 0 || pixelHeight <= 0) return;
    // The texture is refreshed only when update() has picked a new picture; other draws reuse it.
    if (uploadPending_) {
        texture_.upload(renderer, shown_.width, shown_.height, shown_.rgba.data());
        uploadPending_ = false;
    }
    const float W = float(pixelWidth), H = float(pixelHeight);
    float x0 = 0.f, y0 = 0.f, x1 = W, y1 = H;
    if (viewMode_ == 3) {
        // Letter-boxed: the whole picture at its own aspect, centred; the bars stay black.
        const float scale = std::min(W / float(texture_.width()), H / float(texture_.height()));
        // A 1280 × 720 picture on 1920 × 1200 is scaled by 1.5 to 1920 × 1080, leaving bars of 60
        // pixels above and below.
        const float w = float(texture_.width()) * scale, h = float(texture_.height()) * scale;
        x0 = std::floor((W - w) * 0.5f);
        y0 = std::floor((H - h) * 0.5f);
        x1 = x0 + std::round(w);
        y1 = y0 + std::round(h);
    }
    const engine::Size pixels{W, H};
    renderer.pushRenderTarget(renderer.defaultFramebuffer(), pixels, pixels);
    const engine::Color4B black(0, 0, 0, 255), white(255, 255, 255, 255);
    // The black quad covers the whole target and is queued before the picture, which then lies on
    // top of it.
    if (viewMode_ == 3) {
        engine::DrawKey bars;
        bars.program = renderer.program(engine::BuiltinProgram::Color);
        engine::Quad* q = renderer.allocQuads(bars, 1);
        q->bl = {0.f, 0.f, black, 0.f, 0.f};
        q->br = {W, 0.f, black, 0.f, 0.f};
        q->tl = {0.f, H, black, 0.f, 0.f};
        q->tr = {W, H, black, 0.f, 0.f};
    }
    engine::DrawKey key;
    key.texture = texture_.get();
    engine::Quad* q = renderer.allocQuads(key, 1);
    // Row 0 of the picture is its top.
    q->bl = {x0, y0, white, 0.f, 1.f};
    q->br = {x1, y0, white, 1.f, 1.f};
    q->tl = {x0, y1, white, 0.f, 0.f};
    q->tr = {x1, y1, white, 1.f, 0.f};
    // Flushed while this target is still pushed, so the quads land in it and not in the one
    // restored next.
    renderer.flush();
    renderer.popRenderTarget();
}

}  // namespace desktop_host
