// PNG codec over libpng: every colour type, bit depth, transparency chunk and interlacing is
// read as RGBA8 and premultiplied; writing unpremultiplies, since PNG stores straight alpha.
// The premultiply runs as libpng's last transform on each row while the row is still in cache.
//
// libpng reports errors by longjmp. Each setjmp sits in a small function that holds only plain
// data, and every C++ buffer it touches is created by its caller beforehand, so a longjmp never
// skips a destructor. Reading is split in phases (header, then pixels) so the pixel buffer can
// be sized from the checked header between them.
#include "engine/image/ImageCodecs.h"

#include "engine/base/Log.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace engine {

namespace {

// zlib level 3 writes a full-screen picture almost three times as fast as the default 6, for
// files about a tenth larger (measured by bench/image_decode_bench).
constexpr int kPngCompressionLevel = 3;

struct PngContext {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    std::vector<uint8_t>* out = nullptr;  // writing only
    char error[256] = {0};
};

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    bool hasTrns = false;
};

void pngError(png_structp png, png_const_charp msg) {
    auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
    if (ctx) std::snprintf(ctx->error, sizeof(ctx->error), "%s", msg ? msg : "unknown error");
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp msg) {
    ENGINE_LOGD(kImageTag, "PNG warning: %s", msg ? msg : "");
}

void pngRead(png_structp png, png_bytep dest, png_size_t length) {
    auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    if (length > ctx->size - ctx->pos) png_error(png, "file is truncated");
    std::memcpy(dest, ctx->data + ctx->pos, length);
    ctx->pos += length;
}

void pngWrite(png_structp png, png_bytep src, png_size_t length) {
    auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    ctx->out->insert(ctx->out->end(), src, src + length);
}

void pngFlush(png_structp) {}

bool readHeader(png_structp png, png_infop info, PngContext* ctx, PngHeader* hdr) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, ctx, pngRead);
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &hdr->width, &hdr->height, &hdr->bitDepth, &hdr->colorType, &interlace,
                 nullptr, nullptr);
    hdr->hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    return true;
}

// libpng hands every row (every pass's part of a row, when interlaced) to this after its own
// transforms, before placing it in the picture: each pixel goes through here exactly once.
void premultiplyRow(png_structp png, png_row_infop row, png_bytep data) {
    if (row->channels != 4 || row->bit_depth != 8) png_error(png, "unexpected row layout");
    premultiplyRgba(data, row->width);
}

bool readPixels(png_structp png, png_infop info, const PngHeader* hdr, bool alpha,
                png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int ct = hdr->colorType;
    if (ct == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (ct == PNG_COLOR_TYPE_GRAY && hdr->bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (hdr->hasTrns) png_set_tRNS_to_alpha(png);
    if (hdr->bitDepth == 16) png_set_scale_16(png);
    if (ct == PNG_COLOR_TYPE_GRAY || ct == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(ct & PNG_COLOR_MASK_ALPHA) && !hdr->hasTrns) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    if (alpha) png_set_read_user_transform_fn(png, premultiplyRow);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(hdr->width) * 4) {
        png_error(png, "unexpected row layout after conversion");
    }
    png_read_image(png, rows);
    return true;
}

// The chunks after the pixels carry nothing we use; a damaged tail only costs a debug line.
bool readEnd(png_structp png) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_end(png, nullptr);
    return true;
}

bool writeAll(png_structp png, png_infop info, PngContext* ctx, png_uint_32 w, png_uint_32 h,
              int colorType, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, ctx, pngWrite, pngFlush);
    png_set_compression_level(png, kPngCompressionLevel);
    png_set_IHDR(png, info, w, h, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool decodePng(const uint8_t* data, size_t size, Image& out) {
    PngContext ctx;
    ctx.data = data;
    ctx.size = size;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        if (png) png_destroy_read_struct(&png, nullptr, nullptr);
        ENGINE_LOGE(kImageTag, "PNG: out of memory");
        return false;
    }
    PngHeader hdr;
    bool ok = readHeader(png, info, &ctx, &hdr);
    if (!ok) {
        ENGINE_LOGW(kImageTag, "corrupt PNG header: %s", ctx.error);
    } else if (checkImageSize("PNG", hdr.width, hdr.height)) {
        std::vector<uint8_t> pixels(size_t(hdr.width) * hdr.height * 4);
        std::vector<png_bytep> rows(hdr.height);
        for (png_uint_32 y = 0; y < hdr.height; ++y) {
            rows[y] = pixels.data() + size_t(y) * hdr.width * 4;
        }
        const bool alpha = (hdr.colorType & PNG_COLOR_MASK_ALPHA) || hdr.hasTrns;
        ok = readPixels(png, info, &hdr, alpha, rows.data());
        if (ok) {
            if (!readEnd(png)) ENGINE_LOGD(kImageTag, "PNG tail ignored: %s", ctx.error);
            ImageAccess::assign(out, int(hdr.width), int(hdr.height), alpha, std::move(pixels));
        } else {
            ENGINE_LOGW(kImageTag, "corrupt PNG data: %s", ctx.error);
        }
    } else {
        ok = false;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

bool encodePngImpl(const Image& img, std::vector<uint8_t>& out) {
    const int w = img.width();
    const int h = img.height();
    const bool alpha = img.hasAlpha();
    const size_t channels = alpha ? 4 : 3;
    std::vector<uint8_t> straight(size_t(w) * size_t(h) * channels);
    const uint8_t* src = img.data().data();
    uint8_t* dst = straight.data();
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i, src += 4, dst += channels) {
        const unsigned a = src[3];
        if (!alpha || a == 255) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        } else if (a == 0) {
            dst[0] = dst[1] = dst[2] = 0;
        } else {
            for (int c = 0; c < 3; ++c) {
                const unsigned v = (src[c] * 255u + a / 2) / a;
                dst[c] = uint8_t(v > 255 ? 255 : v);
            }
        }
        if (alpha) dst[3] = uint8_t(a);
    }
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[size_t(y)] = straight.data() + size_t(y) * size_t(w) * channels;

    PngContext ctx;
    ctx.out = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        if (png) png_destroy_write_struct(&png, nullptr);
        ENGINE_LOGE(kImageTag, "PNG: out of memory");
        return false;
    }
    const bool ok = writeAll(png, info, &ctx, png_uint_32(w), png_uint_32(h),
                             alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        out.clear();
        ENGINE_LOGW(kImageTag, "PNG encoding failed: %s", ctx.error);
    }
    return ok;
}

}  // namespace engine
