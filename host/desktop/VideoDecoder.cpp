// FFmpeg behind a small pull interface: demux, decode, convert to RGBA with swscale and resample
// the sound to the output's format; a pack's entry is read through a custom AVIOContext.
#include "host/desktop/VideoDecoder.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "engine/base/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace desktop_host {

namespace {

// Turns a movie into a stream of pictures and sound chunks, handed out one at a time by next().
// Each open builds a fresh Impl holding the FFmpeg state, and finishOpen does the shared work for
// plain paths, urls and pack ranges. next() asks the decoders for finished frames first and reads
// another packet only when they have none, so data runs from packet to decoder to frame to
// converted output. An open has to succeed before frames can be pulled, and seek() clears whatever
// the decoders and the resampler still hold.
std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The byte range of a pack that holds the movie.
struct RangeFile {
    FILE* file = nullptr;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t at = 0;
};

// Positions are relative to the range, so the demuxer sees byte 0 at the movie's start. With
// offset 1000, size 50 and at 40, a request for 32768 bytes is cut to 10 and read from file
// position 1040, so bytes of the next pack entry never leak in.
int readRange(void* opaque, uint8_t* buf, int size) {
    auto* r = static_cast<RangeFile*>(opaque);
    const uint64_t left = r->size - r->at;
    if (left == 0) return AVERROR_EOF;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, uint64_t(size)));
    // The file is positioned before each read because seekRange only changes the counter.
    if (fseeko(r->file, static_cast<off_t>(r->offset + r->at), SEEK_SET) != 0) return AVERROR(EIO);
    const size_t got = std::fread(buf, 1, want, r->file);
    if (got == 0) return AVERROR_EOF;
    // Advance by what was really read: a short read then continues from the right byte on the next
    // call.
    r->at += got;
    return static_cast<int>(got);
}

// Moves the logical position without touching the file. Landing exactly on size is allowed and
// makes the next read report the end; anything outside 0 to size is refused and leaves the
// position as it was.
int64_t seekRange(void* opaque, int64_t offset, int whence) {
    auto* r = static_cast<RangeFile*>(opaque);
    // FFmpeg asks for the total length through this flag instead of seeking, so the position must
    // stay unchanged.
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(r->size);
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = static_cast<int64_t>(r->at);
            break;
        case SEEK_END:
            base = static_cast<int64_t>(r->size);
            break;
        default:
            return AVERROR(EINVAL);
    }
    const int64_t to = base + offset;
    if (to < 0 || to > static_cast<int64_t>(r->size)) return AVERROR(EINVAL);
    r->at = static_cast<uint64_t>(to);
    return to;
}

// FFmpeg's own warnings and errors go to the engine's log instead of stderr.
void logFromFfmpeg(void*, int level, const char* format, va_list args) {
    // FFmpeg's levels grow as messages get less important, so larger values than the warning level
    // are dropped.
    if (level > AV_LOG_WARNING) return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::string text(line);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (level <= AV_LOG_ERROR) {
        ENGINE_LOGE("ffmpeg", "%s", text.c_str());
    } else {
        ENGINE_LOGW("ffmpeg", "%s", text.c_str());
    }
}

// The callback is one setting for the whole process, so it is installed once however many decoders
// are made, and from whichever thread comes first.
void routeFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logFromFfmpeg); });
}

}  // namespace

struct VideoDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    RangeFile range;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    bool decodeAudio = true;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool flushing = false;
    bool videoDone = false;

    // Also cleans up after an open that stopped halfway, since these FFmpeg free calls accept
    // null. The order matters: the format context reads through io, and io reads through
    // range.file, so they go in that sequence.
    ~Impl() {
        sws_freeContext(sws);
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        if (io) {
            // avio_context_free does not release the buffer. It is taken from io because
            // libavformat may have replaced the one given at creation.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (range.file) std::fclose(range.file);
    }

    // On failure *ctx may stay allocated; the caller or the destructor frees it. error may be null
    // when the caller does not care for the reason.
    bool openCodec(int stream, AVCodecContext** ctx, std::string* error) {
        const AVCodecParameters* par = format->streams[stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) {
            if (error) *error = std::string("no decoder for ") + avcodec_get_name(par->codec_id);
            return false;
        }
        *ctx = avcodec_alloc_context3(codec);
        if (!*ctx || avcodec_parameters_to_context(*ctx, par) < 0) return false;
        // One decode thread: the player's worker is the movie's one core.
        (*ctx)->thread_count = 1;
        const int rc = avcodec_open2(*ctx, codec, nullptr);
        if (rc < 0) {
            if (error) *error = "cannot open the decoder: " + averror(rc);
            return false;
        }
        return true;
    }

    // Shared second half of both opens. open() arrives with no format context and a url;
    // openRange() arrives with a context whose pb is already set and a null url.
    bool finishOpen(const char* url, const std::atomic<bool>* cancel, std::string* error) {
        // Allocated ahead of avformat_open_input so the interrupt callback already covers the
        // connection itself.
        if (!format) format = avformat_alloc_context();
        if (!format) return false;
        if (cancel) {
            // FFmpeg polls this during blocking work and gives up on a nonzero result. The flag is
            // kept by pointer, so it has to outlive the open movie.
            format->interrupt_callback.callback = [](void* flag) {
                return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
            };
            format->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(cancel);
        }
        AVDictionary* options = nullptr;
        // A stream that stops answering fails after 10 s instead of hanging the movie.
        av_dict_set(&options, "rw_timeout", "10000000", 0);
        int rc = avformat_open_input(&format, url, nullptr, &options);
        // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
        // on success and failure alike. A failed open also frees format and sets it to null.
        av_dict_free(&options);
        if (rc < 0) {
            if (error) *error = "cannot open: " + averror(rc);
            return false;
        }
        rc = avformat_find_stream_info(format, nullptr);
        if (rc < 0) {
            if (error) *error = "no stream information: " + averror(rc);
            return false;
        }
        videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoStream < 0) {
            if (error) *error = "no video stream";
            return false;
        }
        if (!openCodec(videoStream, &video, error)) return false;
        if (video->width <= 0 || video->height <= 0) {
            if (error) *error = "video without a size";
            return false;
        }
        // Passing the video stream makes FFmpeg prefer sound that belongs with that picture. A
        // negative result simply means a silent movie.
        audioStream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoStream, nullptr, 0);
        // A song whose sound cannot be decoded still plays its picture.
        if (audioStream >= 0 && !openCodec(audioStream, &audio, nullptr)) {
            avcodec_free_context(&audio);
            audioStream = -1;
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet && frame;
    }

    // Counts from the stream's own start, so movies begin near 0. With a time base of 1/90000, a
    // start of 126000 and a pts of 216000, the difference of 90000 gives 1000 ms. A frame without
    // a timestamp counts as 0.
    int64_t msOf(int64_t pts, int stream) const {
        if (pts == AV_NOPTS_VALUE) return 0;
        AVRational tb = format->streams[stream]->time_base;
        int64_t start = format->streams[stream]->start_time;
        if (start == AV_NOPTS_VALUE) start = 0;
        return av_rescale_q(pts - start, tb, AVRational{1, 1000});
    }

    bool convertVideo(VideoFrame* out) {
        const int w = frame->width, h = frame->height;
        // The cached context is reused while size and pixel format stay the same and rebuilt when
        // a frame differs, so a change in mid-stream is followed.
        sws = sws_getCachedContext(sws, w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                   AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) return false;
        out->width = w;
        out->height = h;
        out->rgba.resize(size_t(w) * size_t(h) * 4);
        uint8_t* dst[4] = {out->rgba.data(), nullptr, nullptr, nullptr};
        // Rows are packed without padding: a 640 × 360 picture has 2560 bytes per row and 921600
        // in all.
        int lines[4] = {w * 4, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, h, dst, lines);
        out->ptsMs = msOf(frame->best_effort_timestamp, videoStream);
        return true;
    }

    // The resampler is built at the first sound frame and kept, since it carries samples over from
    // one call to the next. seek() frees it, and the next call here builds a new one.
    bool convertAudio(AudioChunk* out) {
        if (!swr) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &audio->ch_layout,
                                    audio->sample_fmt, audio->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr) < 0) {
                swr_free(&swr);
                return false;
            }
        }
        // An upper bound that includes samples still held inside the resampler; the vector is cut
        // to the real count after the conversion.
        const int room = swr_get_out_samples(swr, frame->nb_samples);
        out->samples.resize(size_t(room) * 2);
        uint8_t* dst = reinterpret_cast<uint8_t*>(out->samples.data());
        const int got = swr_convert(
            swr, &dst, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0) return false;
        out->samples.resize(size_t(got) * 2);
        out->ptsMs = msOf(frame->best_effort_timestamp, audioStream);
        return true;
    }
};

VideoDecoder::VideoDecoder() : impl_(std::make_unique<Impl>()) {
    routeFfmpegLog();
}
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::open(const std::string& pathOrUrl, std::string* error) {
    impl_ = std::make_unique<Impl>();
    return impl_->finishOpen(pathOrUrl.c_str(), cancel_, error);
}

bool VideoDecoder::openRange(const std::string& path, uint64_t offset, uint64_t size,
                             std::string* error) {
    // Replacing Impl closes the previous movie and resets each setting in it, decodeAudio
    // included.
    impl_ = std::make_unique<Impl>();
    Impl& d = *impl_;
    d.range.file = std::fopen(path.c_str(), "rb");
    if (!d.range.file) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    d.range.offset = offset;
    d.range.size = size;
    constexpr int kBuffer = 64 * 1024;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
    // The callbacks get a pointer into Impl, which stays at one heap address until the next open
    // or destruction. From here io owns the buffer; only when this fails is it freed by hand.
    d.io = avio_alloc_context(buffer, kBuffer, 0, &d.range, readRange, nullptr, seekRange);
    if (!d.io) {
        av_free(buffer);
        return false;
    }
    d.format = avformat_alloc_context();
    if (!d.format) return false;
    d.format->pb = d.io;
    // Tells libavformat that pb belongs to the caller, so closing the format leaves it for Impl's
    // destructor.
    d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return d.finishOpen(nullptr, cancel_, error);
}

// The video stream's own length is preferred and the container's is the fallback. The latter is in
// microseconds: 12345678 becomes 12345 ms. 0 means the length is unknown.
int64_t VideoDecoder::durationMs() const {
    if (!impl_->format) return 0;
    const AVStream* v = impl_->format->streams[impl_->videoStream];
    if (v->duration != AV_NOPTS_VALUE && v->duration > 0)
        return av_rescale_q(v->duration, v->time_base, AVRational{1, 1000});
    if (impl_->format->duration != AV_NOPTS_VALUE && impl_->format->duration > 0)
        return impl_->format->duration / 1000;
    return 0;
}

int VideoDecoder::width() const {
    return impl_->video ? impl_->video->width : 0;
}

int VideoDecoder::height() const {
    return impl_->video ? impl_->video->height : 0;
}

// Applies to the movie open now, so call it after open() or openRange(), which start again with
// sound on.
void VideoDecoder::setDecodeAudio(bool on) {
    impl_->decodeAudio = on;
}

VideoDecoder::Next VideoDecoder::next(VideoFrame* out, AudioChunk* sound) {
    Impl& d = *impl_;
    if (!d.format) return Next::Error;
    for (;;) {
        // Drain what the decoders hold before reading more.
        if (avcodec_receive_frame(d.video, d.frame) == 0) {
            const bool ok = d.convertVideo(out);
            av_frame_unref(d.frame);
            return ok ? Next::Video : Next::Error;
        }
        // Sound that cannot be converted is dropped and the loop goes on, whereas a picture that
        // cannot be converted ends in Error.
        if (d.audio && d.decodeAudio && avcodec_receive_frame(d.audio, d.frame) == 0) {
            const bool ok = d.convertAudio(sound);
            av_frame_unref(d.frame);
            if (ok) return Next::Audio;
            continue;
        }
        // Reached only when the decoders gave nothing more, so after the flush this is the true
        // end.
        if (d.flushing) return Next::End;
        const int rc = av_read_frame(d.format, d.packet);
        // Some demuxers return another error code when the data runs out, so the end of the input
        // is checked as well.
        if (rc == AVERROR_EOF || (rc < 0 && avio_feof(d.format->pb))) {
            d.flushing = true;
            // A null packet starts draining: frames held back for reordering come out on the
            // following rounds before End is returned.
            avcodec_send_packet(d.video, nullptr);
            if (d.audio && d.decodeAudio) avcodec_send_packet(d.audio, nullptr);
            continue;
        }
        if (rc < 0) return Next::Error;
        int sent = 0;
        if (d.packet->stream_index == d.videoStream) {
            sent = avcodec_send_packet(d.video, d.packet);
        } else if (d.packet->stream_index == d.audioStream && d.decodeAudio) {
            sent = avcodec_send_packet(d.audio, d.packet);
        }
        // Released whether it was sent or belongs to a stream nobody decodes; the decoder keeps
        // its own reference.
        av_packet_unref(d.packet);
        // A damaged packet is skipped; the decoder resynchronises at the next.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) return Next::Error;
    }
}

bool VideoDecoder::seek(int64_t ms) {
    Impl& d = *impl_;
    if (!d.format) return false;
    const AVStream* v = d.format->streams[d.videoStream];
    int64_t start = v->start_time == AV_NOPTS_VALUE ? 0 : v->start_time;
    // The reverse of msOf. At 1/90000 with a start of 126000, 1500 ms becomes 135000 + 126000 =
    // 261000.
    const int64_t target =
        start + av_rescale_q(std::max<int64_t>(ms, 0), AVRational{1, 1000}, v->time_base);
    if (av_seek_frame(d.format, d.videoStream, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // Drops frames from the old position and takes a drained decoder back to accepting packets. A
    // failed seek returns earlier, so its decoders keep what they hold.
    avcodec_flush_buffers(d.video);
    if (d.audio) avcodec_flush_buffers(d.audio);
    if (d.swr) swr_free(&d.swr);
    // Lets next() read packets again after the end had been reached.
    d.flushing = false;
    return true;
}

}  // namespace desktop_host
