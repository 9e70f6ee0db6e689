// Decoding speed of a full-screen-sized picture (1024 x 1024) as PNG with alpha and as JPEG,
// plus the encoders the photo and thumbnail saving uses.
#include "engine/base/Log.h"
#include "engine/image/Image.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Smooth gradients with some texture, so neither codec sees a trivially compressible picture.
engine::Image makePicture(bool alpha) {
    const int n = 1024;
    std::vector<uint8_t> px(size_t(n) * n * 4);
    uint32_t noise = 12345;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            noise = noise * 1103515245u + 12345u;
            const unsigned a = alpha ? (x + y) / 8 % 256 : 255;
            uint8_t* p = px.data() + (size_t(y) * n + size_t(x)) * 4;
            const unsigned r = (x / 4 + (noise >> 28)) & 255;
            const unsigned g = (y / 4) & 255;
            const unsigned b = ((x ^ y) / 8) & 255;
            p[0] = uint8_t(r * a / 255);
            p[1] = uint8_t(g * a / 255);
            p[2] = uint8_t(b * a / 255);
            p[3] = uint8_t(a);
        }
    }
    return engine::Image::fromPixels(n, n, std::move(px), alpha);
}

const std::vector<uint8_t>& pngBytes() {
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

void BM_DecodePng1024(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = pngBytes();
    for (auto _ : state) {
        engine::Image img;
        if (!engine::Image::decode(bytes.data(), bytes.size(), img)) state.SkipWithError("decode");
        benchmark::DoNotOptimize(img.data().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 4);
    state.counters["file_kb"] = double(bytes.size()) / 1024.0;
}
BENCHMARK(BM_DecodePng1024)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg1024(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = jpegBytes();
    for (auto _ : state) {
        engine::Image img;
        if (!engine::Image::decode(bytes.data(), bytes.size(), img)) state.SkipWithError("decode");
        benchmark::DoNotOptimize(img.data().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 4);
    state.counters["file_kb"] = double(bytes.size()) / 1024.0;
}
BENCHMARK(BM_DecodeJpeg1024)->Unit(benchmark::kMillisecond);

void BM_EncodePng1024(benchmark::State& state) {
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
        img.encodeJpeg(out, 90);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EncodeJpeg1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
