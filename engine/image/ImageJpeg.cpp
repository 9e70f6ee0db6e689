// JPEG codec over libjpeg-turbo: greyscale, YCbCr/RGB and CMYK/YCCK files are read as opaque
// RGBA8; writing drops alpha, which for premultiplied pixels means composited over black.
//
// libjpeg reports errors through error_exit, which we replace with a longjmp. As with the PNG
// codec, each setjmp sits in a small function that holds only plain data, and the caller
// creates every C++ buffer before it. A truncated file is an error here (libjpeg itself only
// warns and pads the picture with grey), and a progress monitor caps the number of scans so a
// crafted progressive file cannot keep the decoder busy for minutes.
#include "engine/image/ImageCodecs.h"

#include "engine/base/Log.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace engine {

namespace {

// Real photos have a dozen scans at most; this only stops pathological files.
constexpr int kMaxJpegScans = 500;
constexpr size_t kJpegOutChunk = 16384;

struct JpegError {
    jpeg_error_mgr mgr;  // first, so libjpeg's pointer converts back to ours
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegFail(JpegError* err, const char* text) {
    std::snprintf(err->message, sizeof(err->message), "%s", text);
    longjmp(err->jump, 1);
}

[[noreturn]] void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void jpegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    ENGINE_LOGD(kImageTag, "JPEG warning: %s", text);
}

void jpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace output
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) jpegFail(err, "file is truncated");
    // Corrupt-data warnings can repeat for every block; the first few tell the story.
    if (cinfo->err->num_warnings++ < 3) jpegOutputMessage(cinfo);
}

struct JpegProgress {
    jpeg_progress_mgr pub;  // first, as above
    JpegError* err;
};

void jpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* progress = reinterpret_cast<JpegProgress*>(cinfo->progress);
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
        jpegFail(progress->err, "too many scans");
    }
}

void setUpErrors(JpegError& err) {
    jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.output_message = jpegOutputMessage;
    err.mgr.emit_message = jpegEmitMessage;
    err.message[0] = '\0';
}

struct JpegDest {
    jpeg_destination_mgr pub;  // first, as above
    std::vector<uint8_t>* out;
    JOCTET buffer[kJpegOutChunk];
};

void destInit(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDest*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegOutChunk;
}

boolean destEmpty(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDest*>(cinfo->dest);
    dest->out->insert(dest->out->end(), dest->buffer, dest->buffer + kJpegOutChunk);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegOutChunk;
    return TRUE;
}

void destTerm(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDest*>(cinfo->dest);
    const size_t used = kJpegOutChunk - dest->pub.free_in_buffer;
    dest->out->insert(dest->out->end(), dest->buffer, dest->buffer + used);
}

bool createDecoder(j_decompress_ptr cinfo, JpegError* err) {
    if (setjmp(err->jump)) return false;
    jpeg_create_decompress(cinfo);
    return true;
}

bool createEncoder(j_compress_ptr cinfo, JpegError* err) {
    if (setjmp(err->jump)) return false;
    jpeg_create_compress(cinfo);
    return true;
}

bool readHeader(j_decompress_ptr cinfo, JpegError* err, const uint8_t* data, size_t size,
                bool* cmyk) {
    if (setjmp(err->jump)) return false;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) jpegFail(err, "no image in file");
    switch (cinfo->jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_YCbCr:
        case JCS_RGB:
            cinfo->out_color_space = JCS_EXT_RGBA;
            *cmyk = false;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            cinfo->out_color_space = JCS_CMYK;
            *cmyk = true;
            break;
        default:
            jpegFail(err, "unsupported colour space");
    }
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

// CMYK to RGB in place; Adobe files store the inks inverted.
void cmykRowToRgba(uint8_t* row, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, row += 4) {
        unsigned c = row[0], m = row[1], y = row[2], k = row[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        row[0] = uint8_t((c * k + 127) / 255);
        row[1] = uint8_t((m * k + 127) / 255);
        row[2] = uint8_t((y * k + 127) / 255);
        row[3] = 255;
    }
}

bool readPixels(j_decompress_ptr cinfo, JpegError* err, uint8_t* pixels, bool cmyk) {
    if (setjmp(err->jump)) return false;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 4) jpegFail(err, "unexpected component count");
    const size_t stride = size_t(cinfo->output_width) * 4;
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW rows[8];
        const JDIMENSION first = cinfo->output_scanline;
        JDIMENSION count = cinfo->output_height - first;
        if (count > 8) count = 8;
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = pixels + (first + i) * stride;
        const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, count);
        if (got == 0) jpegFail(err, "decoder stalled");
        if (cmyk) {
            for (JDIMENSION i = 0; i < got; ++i) {
                cmykRowToRgba(rows[i], cinfo->output_width, cinfo->saw_Adobe_marker);
            }
        }
    }
    return true;
}

// Once every row is in, a damaged tail (missing end marker) costs only a debug line.
bool finish(j_decompress_ptr cinfo, JpegError* err) {
    if (setjmp(err->jump)) return false;
    jpeg_finish_decompress(cinfo);
    return true;
}

bool writeAll(j_compress_ptr cinfo, JpegError* err, JpegDest* dest, const uint8_t* pixels, int w,
              int h, int quality) {
    if (setjmp(err->jump)) return false;
    dest->pub.init_destination = destInit;
    dest->pub.empty_output_buffer = destEmpty;
    dest->pub.term_destination = destTerm;
    cinfo->dest = &dest->pub;
    cinfo->image_width = JDIMENSION(w);
    cinfo->image_height = JDIMENSION(h);
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_RGBX;  // the fourth byte (alpha) is skipped
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    const size_t stride = size_t(w) * 4;
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(cinfo->next_scanline) * stride);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

bool decodeJpeg(const uint8_t* data, size_t size, Image& out) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    setUpErrors(err);
    cinfo.err = &err.mgr;
    if (!createDecoder(&cinfo, &err)) {
        ENGINE_LOGE(kImageTag, "JPEG: cannot create decoder: %s", err.message);
        return false;
    }
    JpegProgress progress;
    progress.pub.progress_monitor = jpegProgress;
    progress.err = &err;
    cinfo.progress = &progress.pub;

    bool ok = false;
    bool cmyk = false;
    if (!readHeader(&cinfo, &err, data, size, &cmyk)) {
        ENGINE_LOGW(kImageTag, "corrupt JPEG header: %s", err.message);
    } else if (checkImageSize("JPEG", cinfo.output_width, cinfo.output_height)) {
        std::vector<uint8_t> pixels(size_t(cinfo.output_width) * cinfo.output_height * 4);
        if (readPixels(&cinfo, &err, pixels.data(), cmyk)) {
            if (!finish(&cinfo, &err)) ENGINE_LOGD(kImageTag, "JPEG tail ignored: %s", err.message);
            ImageAccess::assign(out, int(cinfo.output_width), int(cinfo.output_height), false,
                                std::move(pixels));
            ok = true;
        } else {
            ENGINE_LOGW(kImageTag, "corrupt JPEG data: %s", err.message);
        }
    }
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

bool encodeJpegImpl(const Image& img, std::vector<uint8_t>& out, int quality) {
    if (quality < 1) quality = 1;
    if (quality > 100) quality = 100;
    jpeg_compress_struct cinfo;
    JpegError err;
    setUpErrors(err);
    cinfo.err = &err.mgr;
    if (!createEncoder(&cinfo, &err)) {
        ENGINE_LOGE(kImageTag, "JPEG: cannot create encoder: %s", err.message);
        return false;
    }
    auto dest = std::make_unique<JpegDest>();
    dest->out = &out;
    const bool ok =
        writeAll(&cinfo, &err, dest.get(), img.data().data(), img.width(), img.height(), quality);
    jpeg_destroy_compress(&cinfo);
    if (!ok) {
        out.clear();
        ENGINE_LOGW(kImageTag, "JPEG encoding failed: %s", err.message);
    }
    return ok;
}

}  // namespace engine
