// Decoding speed of a full-screen-sized picture (1024 x 1024) as PNG with alpha and as JPEG,
// plus the encoders the photo and thumbnail saving uses. The PNG decode is timed beside plain
// libpng reading the same file to straight RGBA, in the same iterations.
#include "engine/base/Log.h"
#include "engine/image/Image.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Smooth gradients with some texture, so neither codec sees a trivially compressible picture.
engine::Image makePicture(bool alpha) {
    const int n = 1024;
    std::vector<uint8_t> px(size_t(n) * n * 4);
    // A fixed seed gives the same picture, and so the same work for the codecs, on every run.
    uint32_t noise = 12345;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            noise = noise * 1103515245u + 12345u;
            // x + y reaches at most 2046, and 2046 / 8 is 255, so alpha rises once from 0 in the
            // top left corner to 255 in the bottom right.
            const unsigned a = alpha ? (x + y) / 8 % 256 : 255;
            uint8_t* p = px.data() + (size_t(y) * n + size_t(x)) * 4;
            // The top four bits add 0 to 15 of noise. The mask wraps the sum: at x = 1020 with
            // noise 15, 255 + 15 = 270 becomes 14.
            const unsigned r = (x / 4 + (noise >> 28)) & 255;
            const unsigned g = (y / 4) & 255;
            const unsigned b = ((x ^ y) / 8) & 255;
            // Colours are stored premultiplied, so none exceeds its alpha: 200 at alpha 128
            // becomes 200 * 128 / 255 = 100. In the opaque picture a is 255 and they stay
            // unchanged.
            p[0] = uint8_t(r * a / 255);
            p[1] = uint8_t(g * a / 255);
            p[2] = uint8_t(b * a / 255);
            p[3] = uint8_t(a);
        }
    }
    return engine::Image::fromPixels(n, n, std::move(px), alpha);
}

const std::vector<uint8_t>& pngBytes() {
    // Encoded once, on the first call. The benchmark makes that call before its loop, so neither
    // drawing nor encoding enters the decode time.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        makePicture(true).encodePng(out);
        return out;
    }();
    return bytes;
}

const std::vector<uint8_t>& jpegBytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        makePicture(false).encodeJpeg(out, 90);
        return out;
    }();
    return bytes;
}

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    // Never passes size, which keeps the subtraction in readFromMemory from wrapping below zero.
    size_t pos;
};

void readFromMemory(png_structp png, png_bytep dest, png_size_t length) {
    auto* in = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp of the phase that is running, so the copy
    // below is not reached when too few bytes remain.
    if (length > in->size - in->pos) png_error(png, "truncated");
    std::memcpy(dest, in->data + in->pos, length);
    in->pos += length;
}

// libpng reports errors by longjmp: each phase holds only plain data, buffers come from outside.
bool readInfo(png_structp png, png_infop info, MemoryReader* in, png_uint_32* w, png_uint_32* h) {
    // A jump target is valid only while the function that set it is still running, so readRows has
    // to set its own.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, in, readFromMemory);
    png_read_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    // Transformations must be requested before png_read_update_info, which works out the row size
    // they lead to.
    if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Accepts only four bytes per pixel, the layout the caller's buffer is sized for. A width of
    // 1024 must give 4096 bytes a row; plain RGB would give 3072 and be refused.
    return png_get_rowbytes(png, info) == size_t(*w) * 4;
}

bool readRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// The anchor: libpng's own row reading of the RGBA file into a fresh buffer, no premultiply.
bool decodeWithLibpng(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& pixels) {
    MemoryReader in{bytes.data(), bytes.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_uint_32 w = 0, h = 0;
    bool ok = readInfo(png, info, &in, &w, &h);
    if (ok) {
        // The size is known only after readInfo. Both vectors belong to this function, so a jump
        // inside readRows skips none of their destructors.
        pixels.resize(size_t(w) * h * 4);
        std::vector<png_bytep> rows(h);
        for (png_uint_32 y = 0; y < h; ++y)
            rows[y] = pixels.data() + size_t(y) * w * 4;
        ok = readRows(png, rows.data());
    }
    // Reached after success and failure alike, so the libpng structures are freed on both paths.
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DecodePng1024(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = pngBytes();
    double seconds = 0.0;
    double libpngSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            // The image lives in its own block, so freeing its pixels falls inside the measured
            // time; the libpng half is built the same way to keep the comparison even.
            engine::Image img;
            if (!engine::Image::decode(bytes.data(), bytes.size(), img)) {
                state.SkipWithError("decode");
            }
            benchmark::DoNotOptimize(img.data().data());
        }
        const double decode = secondsSince(start);
        seconds += decode;
        // Only the engine's decode is handed to the library as the iteration's time. The libpng
        // time is summed separately and appears just in the counters.
        state.SetIterationTime(decode);

        const auto libpngStart = std::chrono::steady_clock::now();
        {
            std::vector<uint8_t> pixels;
            if (!decodeWithLibpng(bytes, pixels)) state.SkipWithError("libpng");
            benchmark::DoNotOptimize(pixels.data());
        }
        libpngSeconds += secondsSince(libpngStart);
    }
    // Counts decoded RGBA bytes, 4 MiB a picture, and not the size of the compressed file.
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 4);
    state.counters["file_kb"] = double(bytes.size()) / 1024.0;
    if (state.iterations() > 0) {
        state.counters["libpng_ms"] = libpngSeconds * 1e3 / double(state.iterations());
        // Above 1 means the engine is slower: 12 ms against 10 ms gives 1.2.
        if (libpngSeconds > 0) state.counters["vs_libpng"] = seconds / libpngSeconds;
    }
}
BENCHMARK(BM_DecodePng1024)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg1024(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = jpegBytes();
    for (auto _ : state) {
        // A new image each round, so no round can reuse the pixel buffer of the one before.
        engine::Image img;
        if (!engine::Image::decode(bytes.data(), bytes.size(), img)) state.SkipWithError("decode");
        benchmark::DoNotOptimize(img.data().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 4);
    state.counters["file_kb"] = double(bytes.size()) / 1024.0;
}
BENCHMARK(BM_DecodeJpeg1024)->Unit(benchmark::kMillisecond);

void BM_EncodePng1024(benchmark::State& state) {
    // Drawn before the loop, so only the encoding is timed.
    const engine::Image img = makePicture(true);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        img.encodePng(out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EncodePng1024)->Unit(benchmark::kMillisecond);

void BM_EncodeJpeg1024(benchmark::State& state) {
    const engine::Image img = makePicture(false);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        // The same quality as in jpegBytes, so this measures the cost of producing the very kind
        // of file that the JPEG decode benchmark reads.
        img.encodeJpeg(out, 90);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EncodeJpeg1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
