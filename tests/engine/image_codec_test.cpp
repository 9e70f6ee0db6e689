// Image decoding and encoding: every PNG colour type, premultiplied alpha, JPEG round trips,
// format detection, and the refusal of corrupt, truncated and oversized files.
#include "engine/image/Image.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <vector>

using engine::Color4B;
using engine::Image;
using engine::ImageFormat;

namespace {

// ---- Fixture writers (plain libpng / libjpeg, independent of the code under test) ----------

struct PngSpec {
    // The defaults describe a single 8-bit RGB pixel, so a fixture sets just what differs. rows
    // has no usable default: it needs one entry per picture row, each long enough for width pixels
    // at the chosen depth, because libpng reads that much through the row pointers.
    int width = 1;
    int height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    // Entry i is the alpha of palette colour i. The list may be shorter than the palette; colours
    // past its end are opaque.
    std::vector<png_byte> trnsAlpha;  // palette transparency
    bool trnsColor = false;           // grey / RGB transparency colour
    // Read only when trnsColor is set. A grey picture uses the gray member, an RGB picture uses
    // red, green and blue, and the numbers are on the scale of the file's own bit depth.
    png_color_16 trnsValue{};
    std::vector<std::vector<uint8_t>> rows;  // packed samples, big-endian for 16 bits
};

// The write callback that writePng gives to libpng. The io pointer is the output vector, and since
// libpng delivers a file in many small pieces, each call appends.
void appendBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

std::vector<uint8_t> writePng(const PngSpec& layout) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Built before setjmp, so that an error jump from libpng does not skip over its construction
    // or destruction. The pointers borrow the bytes in layout.rows, which must stay alive and
    // unmoved until the picture is written.
    std::vector<png_bytep> rows;
    for (const auto& r : layout.rows)
        rows.push_back(const_cast<png_bytep>(r.data()));
    // libpng reports an error by jumping back here, so this must come before the calls that can
    // fail. The branch frees both structs and returns an empty vector, with the test already
    // marked as failed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the fixture";
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(layout.width), png_uint_32(layout.height), layout.bitDepth,
                 layout.colorType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty()) {
        png_set_PLTE(png, info, layout.palette.data(), int(layout.palette.size()));
    }
    if (!layout.trnsAlpha.empty()) {
        png_set_tRNS(png, info, layout.trnsAlpha.data(), int(layout.trnsAlpha.size()), nullptr);
    }
    if (layout.trnsColor) png_set_tRNS(png, info, nullptr, 0, &layout.trnsValue);
    // This writes the chunks that come before the pixels, so the header, palette and transparency
    // have to be set by now.
    png_write_info(png, info);
    // For an interlaced picture this call makes the seven Adam7 passes itself, taking from the
    // same full rows each time. The caller never has to split the pixels.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Straight RGBA of a PNG as libpng itself reads it (to check what our encoder stored).
std::vector<uint8_t> readPngStraight(const std::vector<uint8_t>& bytes, int& w, int& h) {
    // The simplified libpng reader requires a zeroed struct with its version filled in. On failure
    // the function returns an empty vector and leaves w and h as they were.
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    // Set after the header is read, because that step fills in the file's own format. It must also
    // come before PNG_IMAGE_SIZE, which works out the buffer size from it: four bytes per pixel
    // here.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
    w = int(image.width);
    h = int(image.height);
    return px;
}

// stored: the colour space inside the file when it differs from the default for space.
std::vector<uint8_t> writeJpeg(int w, int h, J_COLOR_SPACE space, int components,
                               const std::vector<uint8_t>& samples, int quality = 95,
                               J_COLOR_SPACE stored = JCS_UNKNOWN, bool progressive = false) {
    // samples must hold w * h * components bytes. The standard error manager ends the process on a
    // fatal error, so there is no failure result to check.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // A null buffer makes jpeg_mem_dest allocate one with malloc and enlarge it as needed. It
    // belongs to this function, and buffer and size are final only after jpeg_finish_compress.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults depend on in_color_space, so that is set first. The quality, stored colour
    // space and progression come afterwards, or this call would overwrite them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (stored != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, stored);
    // The scan script is built for the components of the stored colour space, so it has to follow
    // jpeg_set_colorspace.
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // next_scanline moves on with each written row and gives the offset. With w = 8 and 4
        // components, row 3 starts at byte 3 * 32 = 96. The cast is needed because libjpeg's row
        // type is not const.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() +
                                            size_t(cinfo.next_scanline) * size_t(w * components));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The bytes are copied out before the buffer is freed; destroying the compressor does not free
    // it.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> smallRgbJpeg() {
    // 16 x 16 pixels with three samples each. The values climb by 7 and wrap at 256, so sample 37
    // is 259 - 256 = 3.
    std::vector<uint8_t> samples(16 * 16 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 7);
    return writeJpeg(16, 16, JCS_RGB, 3, samples);
}

// The CRC-32 that PNG chunks carry, worked out bit by bit with the lowest bit first. It starts
// from all ones and is inverted at the end, as the format requires.
uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only when a 1 is shifted out. For example c = 2 becomes 1, and c
        // = 1 becomes 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// PNG stores its integers with the highest byte first, whatever the byte order of the machine. p
// must have room for four bytes.
void putBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The IHDR chunk follows the 8-byte signature: length(4) "IHDR"(4) width(4) height(4) ...
void patchPngWidth(std::vector<uint8_t>& png, uint32_t width) {
    // The width sits at 8 + 4 + 4 = 16. The checksum covers the chunk name and its 13 data bytes,
    // 17 bytes from offset 12, and so is stored at 29. The width is written first because the
    // checksum includes it; with a stale checksum the file would count as corrupt instead of too
    // large.
    putBe32(&png[16], width);
    putBe32(&png[29], crc32(&png[12], 17));
}

void patchJpegWidth(std::vector<uint8_t>& jpeg, uint16_t width) {
    // The search starts behind the two-byte start marker and looks for a baseline (C0) or
    // progressive (C2) frame header. After the marker come a length of 2 bytes, the precision in 1
    // and the height in 2, which puts the width at i + 7. The loop bound keeps i + 8 inside the
    // file.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return;
        }
    }
    ADD_FAILURE() << "no SOF marker";
}

bool warnedWithTag(const testing_support::LogCapture& log, const std::string& tag,
                   const std::string& fragment) {
    // A single line has to meet all three conditions. A warning with the wrong tag and an info
    // line with the right text do not add up to a match.
    for (const auto& line : log.lines()) {
        if (line.level >= engine::LogLevel::Warn && line.tag == tag &&
            line.text.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// to_string prints the channels as numbers, whereas a uint8_t sent straight to a stream would
// appear as a character.
std::string describe(const Color4B& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// ---- PNG colour types ----------------------------------------------------------------------

struct PngCase {
    const char* name;
    PngSpec layout;
    // What hasAlpha() must report: true for the cases with an alpha channel or a transparency
    // entry, false for the rest.
    bool expectAlpha;
    std::vector<Color4B> expected;  // row-major
};

std::vector<PngCase> pngCases() {
    std::vector<PngCase> cases;
    {
        // Each case starts from the one-pixel RGB defaults of PngSpec and overrides what it needs.
        PngCase c{"grey8", {}, false, {}};
        c.layout.width = 2;
        c.layout.colorType = PNG_COLOR_TYPE_GRAY;
        c.layout.rows = {{0x00, 0x80}};
        c.expected = {{0, 0, 0, 255}, {128, 128, 128, 255}};
        cases.push_back(c);
    }
    {
        PngCase c{"grey1", {}, false, {}};
        c.layout.width = 3;
        c.layout.colorType = PNG_COLOR_TYPE_GRAY;
        c.layout.bitDepth = 1;
        // 0xA0 is 1010 0000 in binary. The leftmost pixel is the highest bit, three bits are used
        // and the other five are padding. A 1 has to be widened to 255, not left as 1.
        c.layout.rows = {{0xA0}};  // 1 0 1
        c.expected = {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}};
        cases.push_back(c);
    }
    {
        PngCase c{"grey16", {}, false, {}};
        c.layout.width = 2;
        c.layout.colorType = PNG_COLOR_TYPE_GRAY;
        c.layout.bitDepth = 16;
        // 0x8080 is 128 * 257, so it comes out as exactly 128 whether the low byte is dropped or
        // the value is scaled down.
        c.layout.rows = {{0xFF, 0xFF, 0x80, 0x80}};
        c.expected = {{255, 255, 255, 255}, {128, 128, 128, 255}};
        cases.push_back(c);
    }
    {
        PngCase c{"grey8_alpha", {}, true, {}};
        c.layout.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        // Grey 200 at alpha 128 gives 200 * 128 / 255 = 100.4, stored as 100 in each colour
        // channel.
        c.layout.rows = {{200, 128}};
        c.expected = {{100, 100, 100, 128}};
        cases.push_back(c);
    }
    {
        PngCase c{"grey8_trns", {}, true, {}};
        c.layout.width = 2;
        c.layout.colorType = PNG_COLOR_TYPE_GRAY;
        c.layout.trnsColor = true;
        // A pixel equal to this grey becomes fully transparent, and premultiplying then clears its
        // colour as well. The neighbour with 9 stays opaque.
        c.layout.trnsValue.gray = 7;
        c.layout.rows = {{7, 9}};
        c.expected = {{0, 0, 0, 0}, {9, 9, 9, 255}};
        cases.push_back(c);
    }
    {
        PngCase c{"rgb8", {}, false, {}};
        c.layout.colorType = PNG_COLOR_TYPE_RGB;
        c.layout.rows = {{10, 20, 30}};
        c.expected = {{10, 20, 30, 255}};
        cases.push_back(c);
    }
    {
        PngCase c{"rgb16", {}, false, {}};
        c.layout.colorType = PNG_COLOR_TYPE_RGB;
        c.layout.bitDepth = 16;
        c.layout.rows = {{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80}};
        c.expected = {{255, 0, 128, 255}};
        cases.push_back(c);
    }
    {
        PngCase c{"rgb8_trns", {}, true, {}};
        c.layout.width = 2;
        c.layout.colorType = PNG_COLOR_TYPE_RGB;
        c.layout.trnsColor = true;
        c.layout.trnsValue.red = 1;
        c.layout.trnsValue.green = 2;
        c.layout.trnsValue.blue = 3;
        // The second pixel differs from the transparent colour in blue alone, so a match on red
        // and green is not enough to make it transparent.
        c.layout.rows = {{1, 2, 3, 1, 2, 4}};
        c.expected = {{0, 0, 0, 0}, {1, 2, 4, 255}};
        cases.push_back(c);
    }
    {
        // The half-transparent pixel: straight (255, 128, 0, 128) is stored premultiplied.
        PngCase c{"rgba8", {}, true, {}};
        c.layout.width = 3;
        c.layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        // Green 128 at alpha 128 is 64.25, stored as 64. The last pixel has alpha 0, which wipes
        // out its colour 50, 60, 70.
        c.layout.rows = {{255, 128, 0, 128, 9, 8, 7, 255, 50, 60, 70, 0}};
        c.expected = {{128, 64, 0, 128}, {9, 8, 7, 255}, {0, 0, 0, 0}};
        cases.push_back(c);
    }
    {
        PngCase c{"rgba16", {}, true, {}};
        c.layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        c.layout.bitDepth = 16;
        // The 16-bit alpha 0x8080 is reduced to 128, and full red premultiplied by it is 128 too.
        c.layout.rows = {{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x80, 0x80}};
        c.expected = {{128, 0, 0, 128}};
        cases.push_back(c);
    }
    {
        PngCase c{"palette8_trns", {}, true, {}};
        c.layout.width = 3;
        c.layout.colorType = PNG_COLOR_TYPE_PALETTE;
        c.layout.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        // Palette index 0 is transparent, 1 opaque and 2 half transparent, so blue 255 at index 2
        // becomes 128.
        c.layout.trnsAlpha = {0, 255, 128};
        c.layout.rows = {{0, 1, 2}};
        c.expected = {{0, 0, 0, 0}, {0, 255, 0, 255}, {0, 0, 128, 128}};
        cases.push_back(c);
    }
    {
        PngCase c{"palette2", {}, false, {}};
        c.layout.width = 4;
        c.layout.colorType = PNG_COLOR_TYPE_PALETTE;
        c.layout.bitDepth = 2;
        c.layout.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
        // 0x1B is 00 01 10 11 in binary, two bits per pixel with the leftmost pixel in the highest
        // bits.
        c.layout.rows = {{0x1B}};  // 0 1 2 3
        c.expected = {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}};
        cases.push_back(c);
    }
    return cases;
}

}  // namespace

TEST(ImagePng, DecodesEveryColourTypeToPremultipliedRgba) {
    for (const PngCase& c : pngCases()) {
        // The cases share the same assertion lines, so the trace is what names the failing one.
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = writePng(c.layout);
        Image img;
        ASSERT_TRUE(Image::decode(bytes.data(), bytes.size(), img));
        ASSERT_EQ(img.width(), c.layout.width);
        ASSERT_EQ(img.height(), c.layout.height);
        EXPECT_EQ(img.hasAlpha(), c.expectAlpha);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Color4B got = img.pixel(int(i) % img.width(), int(i) / img.width());
            EXPECT_EQ(got, c.expected[i]) << "pixel " << i << " is " << describe(got);
        }
    }
}

TEST(ImagePng, ReassemblesInterlacedPassesPremultipliedOnce) {
    // Every pass delivers its own pixels: each must be premultiplied once, not per pass.
    auto alphaAt = [](int x, int y) { return uint8_t(x == 0 ? 255 : (x * 53 + y * 31) % 256); };
    PngSpec layout;
    // 11 x 9 is not a multiple of the 8 x 8 Adam7 pattern, so the passes also have to cope with
    // incomplete blocks at the right and bottom edges.
    layout.width = 11;
    layout.height = 9;
    layout.interlaced = true;
    layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < layout.height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < layout.width; ++x) {
            // The colours stay at 200 or below and do not wrap. Alpha is 255 in column 0 and mixed
            // elsewhere; at (1, 2) it is 53 + 62 = 115.
            row.insert(row.end(), {uint8_t(x * 20), uint8_t(y * 25), 255, alphaAt(x, y)});
        }
        layout.rows.push_back(row);
    }
    const std::vector<uint8_t> bytes = writePng(layout);
    Image img;
    ASSERT_TRUE(Image::decode(bytes.data(), bytes.size(), img));
    // Rounds to the nearest value. Green 50 at alpha 115 is 22.5, and (5750 + 127) / 255 gives 23
    // where plain division would give 22. Premultiplied a second time it would drop to 10, which
    // is how the test notices a repeated pass.
    auto premultiplied = [](int v, int a) { return uint8_t((v * a + 127) / 255); };
    for (int y = 0; y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) {
            const int a = alphaAt(x, y);
            // Blue is 255 in the file, so its premultiplied value is the alpha itself.
            ASSERT_EQ(img.pixel(x, y), Color4B(premultiplied(x * 20, a), premultiplied(y * 25, a),
                                               uint8_t(a), uint8_t(a)))
                << x << "," << y << " is " << describe(img.pixel(x, y));
        }
    }
}

TEST(ImagePng, PremultipliesEveryColourAndAlphaPairExactly) {
    // 257 columns: rows are premultiplied several pixels at a time with a one-pixel rest.
    PngSpec layout;
    layout.width = 257;
    layout.height = 256;
    layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    auto straight = [&](int x, int y) {
        // i counts 257 * 256 = 65792 pixels. Its low byte is red and the next byte is alpha, so
        // the first 65536 pixels hold every pair of the two. Green runs backwards through the same
        // values, and 7 is odd, so blue also takes all 256 values for each alpha. The last 256
        // pixels wrap round to alpha 0.
        const int i = y * layout.width + x;
        return Color4B(uint8_t(i), uint8_t(255 - (i & 255)), uint8_t(i * 7), uint8_t(i >> 8));
    };
    for (int y = 0; y < layout.height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < layout.width; ++x) {
            const Color4B c = straight(x, y);
            row.insert(row.end(), {c.r, c.g, c.b, c.a});
        }
        layout.rows.push_back(row);
    }
    const std::vector<uint8_t> bytes = writePng(layout);
    Image img;
    ASSERT_TRUE(Image::decode(bytes.data(), bytes.size(), img));
    auto premultiplied = [](int v, int a) { return uint8_t((v * a + 127) / 255); };
    for (int y = 0; y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) {
            const Color4B c = straight(x, y);
            // The expected colour uses the same rounding as the interlace test, and alpha itself
            // passes through unchanged.
            const Color4B want(premultiplied(c.r, c.a), premultiplied(c.g, c.a),
                               premultiplied(c.b, c.a), c.a);
            ASSERT_EQ(img.pixel(x, y), want) << x << "," << y << " from " << describe(c);
        }
    }
}

TEST(ImagePng, RoundTripKeepsPremultipliedPixelsAndStoresStraightAlpha) {
    // Every valid premultiplied value (colour <= alpha) survives unpremultiply + premultiply.
    std::vector<uint8_t> px;
    // Alpha takes every fifth value from 0 to 255. Red is v and green a - v, so neither exceeds
    // the alpha and the pixels are valid premultiplied ones.
    for (int a = 0; a < 256; a += 5) {
        for (int v = 0; v <= a; v += 3)
            px.insert(px.end(), {uint8_t(v), uint8_t(a - v), 0, uint8_t(a)});
    }
    // Transparent pixels fill up the last row of 16 pixels, 64 bytes, so that the height below
    // divides without a rest and the buffer fits the size exactly.
    while (px.size() % (16 * 4) != 0)
        px.insert(px.end(), {0, 0, 0, 0});
    const int w = 16;
    const int h = int(px.size() / (16 * 4));
    const Image original = Image::fromPixels(w, h, px);
    ASSERT_FALSE(original.empty());

    std::vector<uint8_t> encoded;
    ASSERT_TRUE(original.encodePng(encoded));
    Image decoded;
    ASSERT_TRUE(Image::decode(encoded.data(), encoded.size(), decoded));
    EXPECT_TRUE(decoded.hasAlpha());
    EXPECT_EQ(decoded.data(), original.data());

    // The file holds straight alpha: premultiplied (128, 64, 0, 128) is (255, 128, 0, 128).
    const Image half = Image::fromPixels(1, 1, {128, 64, 0, 128});
    // encoded still holds the larger picture from above. Getting four bytes back below shows that
    // the encoder replaces the buffer's content instead of appending to it.
    ASSERT_TRUE(half.encodePng(encoded));
    int sw = 0, sh = 0;
    // libpng reads the file here because Image::decode would premultiply again and hide what was
    // stored. Green is restored as 64 * 255 / 128 = 127.5, rounded up to 128.
    const std::vector<uint8_t> straight = readPngStraight(encoded, sw, sh);
    ASSERT_EQ(straight.size(), 4u);
    EXPECT_EQ(straight, (std::vector<uint8_t>{255, 128, 0, 128}));
}

TEST(ImagePng, OpaqueImageIsWrittenWithoutAlpha) {
    // The last argument marks the picture as having no alpha. The decoded pixels must still carry
    // 255 in the fourth byte to equal the original.
    const Image opaque = Image::fromPixels(2, 1, {1, 2, 3, 255, 4, 5, 6, 255}, false);
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(opaque.encodePng(encoded));
    Image decoded;
    ASSERT_TRUE(Image::decode(encoded.data(), encoded.size(), decoded));
    EXPECT_FALSE(decoded.hasAlpha());
    EXPECT_EQ(decoded.data(), opaque.data());
}

// ---- JPEG ------------------------------------------------------------------------------------

TEST(ImageJpeg, RoundTripWithinToleranceAndWithoutAlpha) {
    const int w = 64, h = 48;
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y) {
        // The gradients end at 252 and 235 without wrapping. A jump from 255 to 0 would be a hard
        // edge, which JPEG cannot keep within the tolerance.
        for (int x = 0; x < w; ++x)
            px.insert(px.end(), {uint8_t(x * 4), uint8_t(y * 5), 128, 255});
    }
    const Image original = Image::fromPixels(w, h, px, false);
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(original.encodeJpeg(encoded, 95));
    EXPECT_EQ(Image::detectFormat(encoded.data(), encoded.size()), ImageFormat::Jpeg);
    Image decoded;
    ASSERT_TRUE(Image::decode(encoded.data(), encoded.size(), decoded));
    ASSERT_EQ(decoded.width(), w);
    ASSERT_EQ(decoded.height(), h);
    EXPECT_FALSE(decoded.hasAlpha());
    int worst = 0;
    for (size_t i = 0; i < px.size(); ++i) {
        // JPEG stores no alpha, so every fourth byte is filled in by the decoder and must be
        // exactly 255. It is kept out of the tolerance for the lossy channels.
        if (i % 4 == 3) {
            ASSERT_EQ(decoded.data()[i], 255);
            continue;
        }
        worst = std::max(worst, std::abs(int(decoded.data()[i]) - int(px[i])));
    }
    EXPECT_LE(worst, 8);
}

TEST(ImageJpeg, TransparentPixelsAreCompositedOverBlack) {
    // Premultiplied half-transparent orange and a fully transparent pixel, 8 x 8 each half.
    std::vector<uint8_t> px;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Each half is one 8 x 8 block wide, the unit JPEG compresses. The samples at x = 3
            // and x = 12 lie away from the edge between them, where colour can bleed.
            if (x < 8) {
                px.insert(px.end(), {128, 64, 0, 128});
            } else {
                px.insert(px.end(), {0, 0, 0, 0});
            }
        }
    }
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(Image::fromPixels(16, 8, px).encodeJpeg(encoded, 100));
    Image decoded;
    ASSERT_TRUE(Image::decode(encoded.data(), encoded.size(), decoded));
    const Color4B inside = decoded.pixel(3, 3);
    // Over black nothing is added to a premultiplied colour, so the stored 128, 64, 0 is already
    // the result. Dividing by the alpha first would give about 255, 128, 0 and fail here.
    EXPECT_NEAR(inside.r, 128, 6);
    EXPECT_NEAR(inside.g, 64, 6);
    EXPECT_NEAR(inside.b, 0, 6);
    EXPECT_EQ(inside.a, 255);
    const Color4B clear = decoded.pixel(12, 3);
    EXPECT_LE(clear.r + clear.g + clear.b, 12);
    EXPECT_EQ(clear.a, 255);
}

TEST(ImageJpeg, DecodesGreyAndAdobeCmyk) {
    const std::vector<uint8_t> grey =
        writeJpeg(8, 8, JCS_GRAYSCALE, 1, std::vector<uint8_t>(64, 90));
    Image img;
    ASSERT_TRUE(Image::decode(grey.data(), grey.size(), img));
    const Color4B g = img.pixel(4, 4);
    EXPECT_NEAR(g.r, 90, 2);
    // The file has one channel, which is copied into all three, so they must be equal even though
    // the value itself may be slightly off.
    EXPECT_EQ(g.r, g.g);
    EXPECT_EQ(g.g, g.b);
    EXPECT_EQ(g.a, 255);

    // libjpeg writes CMYK with an Adobe marker, whose convention stores the inks inverted:
    // (255, 0, 0, 255) is no cyan, full magenta and yellow, no black: red.
    // YCCK is CMYK with the colour part stored as YCbCr; libjpeg turns it back into CMYK.
    std::vector<uint8_t> cmyk;
    for (int i = 0; i < 64; ++i)
        cmyk.insert(cmyk.end(), {255, 0, 0, 255});
    // Both rounds feed the same ink samples to libjpeg; only the form stored in the file changes,
    // so the decoded red must be the same within the limits.
    for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(stored == JCS_CMYK ? "CMYK" : "YCCK");
        const std::vector<uint8_t> red = writeJpeg(8, 8, JCS_CMYK, 4, cmyk, 95, stored);
        ASSERT_TRUE(Image::decode(red.data(), red.size(), img));
        const Color4B r = img.pixel(4, 4);
        EXPECT_GE(r.r, 240);
        EXPECT_LE(r.g, 15);
        EXPECT_LE(r.b, 15);
        EXPECT_FALSE(img.hasAlpha());
    }
}

TEST(ImageJpeg, DecodesProgressiveFiles) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 40; ++x)
            rgb.insert(rgb.end(), {uint8_t(x * 6), uint8_t(y * 10), 60});
    }
    const std::vector<uint8_t> bytes =
        writeJpeg(40, 24, JCS_RGB, 3, rgb, 95, JCS_UNKNOWN, /*progressive=*/true);
    Image img;
    ASSERT_TRUE(Image::decode(bytes.data(), bytes.size(), img));
    ASSERT_EQ(img.width(), 40);
    ASSERT_EQ(img.height(), 24);
    // The gradients give 20 * 6 = 120 and 12 * 10 = 120 at this point, with blue constant at 60.
    const Color4B p = img.pixel(20, 12);
    EXPECT_NEAR(p.r, 120, 8);
    EXPECT_NEAR(p.g, 120, 8);
    EXPECT_NEAR(p.b, 60, 8);
    // Cut inside the later scans: still refused rather than shown half-refined.
    testing_support::LogCapture log;
    EXPECT_FALSE(Image::decode(bytes.data(), bytes.size() * 2 / 3, img));
    EXPECT_TRUE(log.contains("truncated"));
}

// ---- Detection and bad input ------------------------------------------------------------

TEST(ImageFormatDetection, RecognisesSignatures) {
    // One row of three samples is enough, since the other PngSpec defaults already describe a
    // single RGB pixel.
    const std::vector<uint8_t> png = writePng([] {
        PngSpec s;
        s.rows = {{1, 2, 3}};
        return s;
    }());
    const std::vector<uint8_t> jpeg = smallRgbJpeg();
    const struct {
        std::vector<uint8_t> bytes;
        ImageFormat format;
    } cases[] = {
        {png, ImageFormat::Png},
        {jpeg, ImageFormat::Jpeg},
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0}, ImageFormat::Unknown},
        {{'B', 'M', 0, 0, 0, 0}, ImageFormat::Unknown},
        {{0xFF, 0xD8}, ImageFormat::Unknown},
        {{0x89, 'P', 'N', 'G'}, ImageFormat::Unknown},
        {{}, ImageFormat::Unknown},
    };
    // The two-byte JPEG start and the four-byte PNG start are too short to be recognised. The
    // empty vector may pass a null pointer with size 0, so the size has to be checked before any
    // byte is read.
    for (const auto& c : cases) {
        EXPECT_EQ(Image::detectFormat(c.bytes.data(), c.bytes.size()), c.format);
    }

    testing_support::LogCapture log;
    // Starts with a pixel in it, so that finding it empty afterwards proves the failed decode
    // cleared it.
    Image img = Image::fromPixels(1, 1, {1, 1, 1, 255});
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    EXPECT_FALSE(Image::decode(gif, sizeof(gif), img));
    EXPECT_TRUE(img.empty());
    EXPECT_TRUE(warnedWithTag(log, "image", "unknown format"));
}

TEST(ImageDecodeFailure, CorruptTruncatedAndOversizedFilesFailWithALogLine) {
    PngSpec layout;
    layout.width = 32;
    layout.height = 32;
    layout.colorType = PNG_COLOR_TYPE_RGB;
    // Each row has 32 pixels of three samples, which makes the 96 values of the inner loop.
    for (int y = 0; y < 32; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 96; ++x)
            row.push_back(uint8_t(x * y + x));
        layout.rows.push_back(row);
    }
    const std::vector<uint8_t> png = writePng(layout);
    std::vector<uint8_t> jpeg =
        writeJpeg(32, 32, JCS_RGB, 3, std::vector<uint8_t>(32 * 32 * 3, 77));

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* fragment;
    };
    std::vector<Case> cases;
    cases.push_back({"png truncated in the pixels",
                     {png.begin(), png.begin() + long(png.size() / 2)},
                     "truncated"});
    // 20 bytes hold the signature, the chunk length, the chunk name and the width; the header
    // breaks off before the height.
    cases.push_back({"png truncated in the header", {png.begin(), png.begin() + 20}, "truncated"});
    {
        std::vector<uint8_t> bad = png;
        bad[bad.size() / 2] ^= 0x55;  // inside the compressed data: the CRC no longer matches
        cases.push_back({"png corrupt data", bad, "corrupt PNG"});
    }
    {
        std::vector<uint8_t> bad = png;
        // Byte 14 is the D of IHDR, and flipping its lowest bit turns it into E.
        bad[14] ^= 0x01;  // inside the IHDR chunk name
        cases.push_back({"png corrupt header", bad, "corrupt PNG"});
    }
    {
        std::vector<uint8_t> big = png;
        // One more than the limit, with a matching checksum, so it is the size that gets refused.
        // The pixel data still belongs to 32 columns, so the check has to come before the pixels
        // are read.
        patchPngWidth(big, uint32_t(engine::kMaxImageSide) + 1);
        cases.push_back({"png oversized", big, "too large"});
    }
    cases.push_back(
        {"jpeg truncated", {jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)}, "truncated"});
    // The expected text is looser here: any image warning that mentions JPEG passes.
    cases.push_back({"jpeg only the start marker", {0xFF, 0xD8, 0xFF}, "JPEG"});
    {
        // FF E0 opens an application segment, and the next two bytes, 0 and 37, are read as its
        // length. Behind that segment the next byte is 37 * 37 modulo 256 = 89, not the FF that
        // begins a marker.
        std::vector<uint8_t> bad = {0xFF, 0xD8, 0xFF, 0xE0};
        for (int i = 0; i < 200; ++i)
            bad.push_back(uint8_t(i * 37));
        cases.push_back({"jpeg garbage after the start marker", bad, "corrupt JPEG"});
    }
    {
        std::vector<uint8_t> big = jpeg;
        // A JPEG width has 16 bits, so the limit plus one must stay below 65536 for this case to
        // work.
        patchJpegWidth(big, uint16_t(engine::kMaxImageSide + 1));
        cases.push_back({"jpeg oversized", big, "too large"});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so that a warning from an earlier file cannot satisfy the
        // check for this one.
        testing_support::LogCapture log;
        Image img = Image::fromPixels(1, 1, {1, 1, 1, 255});
        EXPECT_FALSE(Image::decode(c.bytes.data(), c.bytes.size(), img));
        EXPECT_TRUE(img.empty());
        EXPECT_TRUE(warnedWithTag(log, "image", c.fragment)) << testing::PrintToString(log.texts());
    }
}

TEST(ImagePixels, FromPixelsChecksSizeAndFlipTurnsRows) {
    testing_support::LogCapture log;
    // 2 x 2 pixels need 16 bytes, and this buffer is one short.
    EXPECT_TRUE(Image::fromPixels(2, 2, std::vector<uint8_t>(15)).empty());
    EXPECT_TRUE(Image::fromPixels(0, 2, {}).empty());
    // The buffer has the right length for this size, which leaves the side limit as the reason for
    // the refusal.
    EXPECT_TRUE(Image::fromPixels(engine::kMaxImageSide + 1, 1,
                                  std::vector<uint8_t>(size_t(engine::kMaxImageSide + 1) * 4))
                    .empty());
    // The three refusals above write one log line each.
    EXPECT_EQ(log.count(""), 3u);

    // With an odd number of rows the outer two change places and the middle one stays.
    Image img = Image::fromPixels(1, 3, {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255});
    img.flipVertical();
    EXPECT_EQ(img.pixel(0, 0).r, 3);
    EXPECT_EQ(img.pixel(0, 1).r, 2);
    EXPECT_EQ(img.pixel(0, 2).r, 1);
    // A position outside the picture reads as transparent black, not as memory past the end.
    EXPECT_EQ(img.pixel(5, 5), Color4B(0, 0, 0, 0));
}
