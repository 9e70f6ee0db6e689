// Decodes a song or intro movie with FFmpeg's libraries: RGBA video frames and 16-bit stereo
// sound, from a file, a url or a byte range of a pack. Used from one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace desktop_host {

struct VideoFrame {
    int64_t ptsMs = 0;
    int width = 0;
    int height = 0;
    // width × height × 4 bytes, top row first.
    std::vector<uint8_t> rgba;
};

struct AudioChunk {
    int64_t ptsMs = 0;
    // Interleaved stereo at VideoDecoder::kAudioRate.
    std::vector<int16_t> samples;
};

class VideoDecoder {
public:
    static constexpr int kAudioRate = 44100;

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // While *cancel is set every blocking read gives up (a stalled stream must not hold the
    // engine thread that ends the movie). Set before open.
    void setCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    // A file path or an http(s) url. False (error says why) when it cannot be opened or has
    // no video stream.
    bool open(const std::string& pathOrUrl, std::string* error);
    // `size` bytes of `path` from `offset`: a movie stored inside a pack.
    bool openRange(const std::string& path, uint64_t offset, uint64_t size, std::string* error);

    int64_t durationMs() const;
    int width() const;
    int height() const;
    // Without sound output the audio stream is skipped.
    void setDecodeAudio(bool on);

    enum class Next { Video, Audio, End, Error };
    // Decodes until a video frame or an audio chunk is ready.
    Next next(VideoFrame* frame, AudioChunk* audio);
    // Jumps to the key frame at or before ms; the caller skips frames before ms.
    bool seek(int64_t ms);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    const std::atomic<bool>* cancel_ = nullptr;
};

}  // namespace desktop_host
